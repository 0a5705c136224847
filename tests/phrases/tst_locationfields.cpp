// The location fields of the Phrases page, worked out from the settings
// without widgets.

#include "FTLanguage.h"
#include "LocationFields.h"

#include <QColor>
#include <QTest>

class TestLocationFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void locationFields_data();
    void locationFields();
};

void TestLocationFields::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestLocationFields::locationFields_data()
{
    QTest::addColumn<int>("driver");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("license");
    QTest::addColumn<QString>("stats");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("licenseDb");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<bool>("mac");
    QTest::newRow("Firebird connected") << 0 << true << "fbsrv:/data/zublicense.fdb" << "" << "fbsrv"
                                        << "/data/zublicense.fdb" << true << false;
    QTest::newRow("SQL Server with stats") << 1 << false << "sql1\\SQLEXPRESS:D:\\dbs\\zublicense.mdf"
                                           << "sql1\\SQLEXPRESS:zubstats" << "sql1\\SQLEXPRESS" << "zublicense"
                                           << true << true;
    QTest::newRow("nothing configured") << 3 << false << "" << "" << "Not available" << "Not available" << false
                                        << false;
}

void TestLocationFields::locationFields()
{
    QFETCH(int, driver);
    QFETCH(bool, enabled);
    QFETCH(QString, license);
    QFETCH(QString, stats);
    QFETCH(QString, server);
    QFETCH(QString, licenseDb);
    QFETCH(bool, generate);
    QFETCH(bool, mac);
    LocationFields::Input in;
    in.driver = driver;
    in.licenseLocation = license;
    in.phrasesLocation = license.isEmpty() ? QString() : license.section(u':', 0, 0) + QStringLiteral(":zubphrases");
    in.statsLocation = stats;
    in.uiEnabled = enabled;
    const LocationFields f = LocationFields::compute(in);
    QCOMPARE(f.text[LocationFields::Server], server);
    QCOMPARE(f.text[LocationFields::LicenseDb], licenseDb);
    QCOMPARE(f.generateEnabled, generate);
    QCOMPARE(f.macGroup, mac);
    QCOMPARE(f.statsVisible, !stats.isEmpty());
    QCOMPARE(f.licenseLabel, driver == 1 ? 142 : 73);
    const QColor green(0, 128, 0), red(192, 0, 0);
    QCOMPARE(f.colour(LocationFields::LicenseDb), enabled && !license.isEmpty() ? green : red);
}

QTEST_GUILESS_MAIN(TestLocationFields)
#include "tst_locationfields.moc"
