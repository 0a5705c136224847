// The location fields of the Phrases page, worked out from the settings
// without widgets: what the clients get, as the clients' configuration file
// gives it to them.

#include "ClientConfigFile.h"
#include "FTLanguage.h"
#include "LocationFields.h"
#include "SqlUtils.h"
#include "ZubDbTypes.h"

#include <QColor>
#include <QTest>

namespace {

// Computer and Address stand for this machine in every row: rows whose location has no host part
// expect Computer as the server text, and driver 1 rows whose host cannot be handed on expect
// Address as the Mac server.
const QString Computer = QStringLiteral("OFFICEPC");
const QString Address = QStringLiteral("192.168.7.20");

} // namespace

// Both data-driven tests share one table, so every row is checked once against its expected fields
// and once against what ClientConfigFile writes for the same settings.
class TestLocationFields : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any test, so the language table is in place before the first call to
    // compute().
    void initTestCase();
    void locationFields_data();
    void locationFields();
    // Reuses the same rows, so a row added to locationFields_data is also compared with the
    // clients' file.
    void fieldsMatchTheClientsFile_data() { locationFields_data(); }
    void fieldsMatchTheClientsFile();
    // Has no data table and builds its Input by hand, because input() can only be called while a
    // row is current.
    void serverAnswerCountsOnlyWhileConnected();

private:
    // Reads the current row with QFETCH, so it may only be called from a data-driven test.
    static LocationFields::Input input();
};

void TestLocationFields::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

// The row's settings (not connected unless the row says so).
LocationFields::Input TestLocationFields::input()
{
    QFETCH(int, driver);
    QFETCH(bool, enabled);
    QFETCH(QString, phrases);
    QFETCH(QString, license);
    QFETCH(QString, stats);
    // serverAnswer keeps its default, so the Mac fields come only from the locations and from
    // Computer and Address.
    LocationFields::Input in;
    in.driver = driver;
    in.phrasesLocation = phrases;
    in.licenseLocation = license;
    in.statsLocation = stats;
    // The row's enabled column decides the colours and whether a server answer is used at all.
    in.uiEnabled = enabled;
    in.computerName = Computer;
    in.localAddress = Address;
    return in;
}

void TestLocationFields::locationFields_data()
{
    // The first five columns feed input(); the rest are the values compute() must give for them.
    QTest::addColumn<int>("driver");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("phrases");
    QTest::addColumn<QString>("license");
    QTest::addColumn<QString>("stats");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("phrasesDb");
    QTest::addColumn<QString>("licenseDb");
    QTest::addColumn<bool>("generate");
    // The Mac group: server, port (none: the group is hidden).
    QTest::addColumn<QString>("macServer");
    QTest::addColumn<QString>("macPort");

    // What every field shows when no location is set, as in the last row.
    const QString none = QStringLiteral("Not available");
    // The location is split at the colon: the server field gets "fbsrv" and the database fields
    // keep the path; stats is empty, so the statistics field is hidden.
    QTest::newRow("Firebird server, connected")
        << 0 << true << "fbsrv:/data/zubphrases.fdb" << "fbsrv:/data/zublicense.fdb" << "" << "fbsrv"
        << "/data/zubphrases.fdb" << "/data/zublicense.fdb" << true << "" << "";
    // A database of this computer: the clients reach it by the computer's name.
    QTest::newRow("Firebird files of this computer")
        << 0 << true << "/var/lib/zub/zubphrases.fdb" << "/var/lib/zub/zublicense.fdb" << "" << Computer
        << "/var/lib/zub/zubphrases.fdb" << "/var/lib/zub/zublicense.fdb" << true << "" << "";
    // A bare database name has no server part: the server text is Computer, the Mac server is
    // Address, and the port falls back to 1433; the stats location makes statsVisible true.
    QTest::newRow("local SQL Server") << 1 << false << "zubphrases" << "zublicense" << "zubstats" << Computer
                                      << "zubphrases" << "zublicense" << true << Address << "1433";
    // The server text keeps "localhost\SQLEXPRESS", while the Mac server is Address rather than
    // localhost.
    QTest::newRow("local SQL Server instance")
        << 1 << false << "localhost\\SQLEXPRESS:zubphrases" << "localhost\\SQLEXPRESS:zublicense" << ""
        << "localhost\\SQLEXPRESS" << "zubphrases" << "zublicense" << true << Address << "1433";
    // An address before the colon is handed on unchanged, as the server text and as the Mac
    // server.
    QTest::newRow("SQL Server by address") << 1 << false << "10.1.2.3:zubphrases" << "10.1.2.3:zublicense" << ""
                                           << "10.1.2.3" << "zubphrases" << "zublicense" << true << "10.1.2.3"
                                           << "1433";
    // A plain name on SQL Server: the Mac clients get this computer's address.
    QTest::newRow("SQL Server by plain name") << 1 << false << "SRV:zubphrases" << "SRV:zublicense" << ""
                                              << "SRV" << "zubphrases" << "zublicense" << true << Address << "1433";
    // Locations that name files or a folder still give plain database names:
    // "D:\dbs\zublicense.mdf" is expected as "zublicense", and the folder "D:\dbs\" as
    // "zubphrases".
    QTest::newRow("SQL Server data files")
        << 1 << false << "sql1.example.com\\SQLEXPRESS:D:\\dbs\\" << "sql1.example.com\\SQLEXPRESS:D:\\dbs\\zublicense.mdf"
        << "sql1.example.com\\SQLEXPRESS:zubstats" << "sql1.example.com\\SQLEXPRESS" << "zubphrases" << "zublicense"
        << true << "sql1.example.com\\SQLEXPRESS" << "1433";
    // The "/3307" after the host stays in the server text; driver 3 shows no Mac group, so both
    // Mac fields stay empty.
    QTest::newRow("MariaDB with port") << 3 << true << "db1/3307:zubphrases" << "db1/3307:zublicense" << ""
                                       << "db1/3307" << "zubphrases" << "zublicense" << true << "" << "";
    // All three fields show the "Not available" text, and generating a clients' file is turned
    // off.
    QTest::newRow("nothing configured") << 3 << false << "" << "" << "" << none << none << none << false << ""
                                        << "";
}

void TestLocationFields::locationFields()
{
    QFETCH(int, driver);
    QFETCH(bool, enabled);
    QFETCH(QString, license);
    QFETCH(QString, stats);
    QFETCH(QString, server);
    QFETCH(QString, phrasesDb);
    QFETCH(QString, licenseDb);
    QFETCH(bool, generate);
    QFETCH(QString, macServer);
    QFETCH(QString, macPort);
    const LocationFields f = LocationFields::compute(input());
    QCOMPARE(f.text[LocationFields::Server], server);
    QCOMPARE(f.text[LocationFields::PhrasesDb], phrasesDb);
    QCOMPARE(f.text[LocationFields::LicenseDb], licenseDb);
    QCOMPARE(f.generateEnabled, generate);
    // The statistics field is shown exactly when the row has a stats location.
    QCOMPARE(f.statsVisible, !stats.isEmpty());
    // One flag decides both groups and the license label; rows with driver 0 or 3 expect both
    // groups hidden and label 73.
    const bool mssql = driver == dtMSSQL;
    QCOMPARE(f.windowsGroup, mssql);
    QCOMPARE(f.macGroup, mssql);
    QCOMPARE(f.licenseLabel, mssql ? 142 : 73);
    QCOMPARE(f.macServer, macServer);
    QCOMPARE(f.macPort, macPort);
    // The Mac database names are compared only where the Mac group is shown, and then equal the
    // names on the page.
    if (mssql) {
        QCOMPARE(f.macPhrasesDb, phrasesDb);
        QCOMPARE(f.macLicenseDb, licenseDb);
    }
    // Green needs both a connection and a location: the "local SQL Server" row has enabled false,
    // so both colours are red although its locations are set.
    const QColor green(0, 128, 0), red(192, 0, 0);
    QCOMPARE(f.colour(LocationFields::LicenseDb), enabled && !license.isEmpty() ? green : red);
    QCOMPARE(f.colour(LocationFields::StatsDb), enabled && !stats.isEmpty() ? green : red);
}

void TestLocationFields::fieldsMatchTheClientsFile()
{
    // What the page shows is what "Generate a configuration file for the
    // clients" writes for the same settings.
    QFETCH(QString, license);
    // Only the "nothing configured" row has an empty license location, and the clients' file has
    // nothing to compare with there.
    if (license.isEmpty())
        QSKIP("nothing to write");
    LocationFields::Input in = input();
    in.uiEnabled = false; // the file asks a connected server; nothing is connected here
    const LocationFields f = LocationFields::compute(in);
    // The clients' file is produced from the same Input through addressInput(), with no connection
    // given.
    const ClientConfigFile::Content c = ClientConfigFile::contentFor(nullptr, LocationFields::addressInput(in));
    // The server text is taken from the registry (license) location of the file, not from its
    // phrases location.
    QCOMPARE(f.text[LocationFields::Server], serverPartWithDefault(c.registryLocation, QString()));
    // For driver dtMSSQL the names come from the file's address block; for the other drivers they
    // are the database part of the location strings.
    QCOMPARE(f.text[LocationFields::LicenseDb], in.driver == dtMSSQL ? c.address.registryName
                                                                      : databasePart(c.registryLocation));
    QCOMPARE(f.text[LocationFields::PhrasesDb], in.driver == dtMSSQL ? c.address.phrasesName
                                                                      : databasePart(c.phrasesLocation));
    if (in.driver == dtMSSQL) {
        QCOMPARE(f.macServer, c.address.server);
        QCOMPARE(f.macPort, c.address.port);
        QCOMPARE(f.macPhrasesDb, c.address.phrasesName);
        QCOMPARE(f.macLicenseDb, c.address.registryName);
    }
}

void TestLocationFields::serverAnswerCountsOnlyWhileConnected()
{
    LocationFields::Input in;
    in.driver = dtMSSQL;
    in.phrasesLocation = QStringLiteral("zubphrases");
    in.licenseLocation = QStringLiteral("zublicense");
    in.computerName = Computer;
    in.localAddress = Address;
    // A connected server named itself and its port; while uiEnabled is true, these values win over
    // the ones taken from the locations.
    in.serverAnswer = {QStringLiteral("SQLHOST"), QStringLiteral("49172")};
    in.uiEnabled = true;
    LocationFields f = LocationFields::compute(in);
    QCOMPARE(f.macServer, QStringLiteral("SQLHOST"));
    QCOMPARE(f.macPort, QStringLiteral("49172"));
    // The server named itself but not its port: the default port.
    in.serverAnswer.port.clear();
    // An empty port in the answer gives the default 1433, while the server name from the answer
    // still counts.
    QCOMPARE(LocationFields::compute(in).macPort, QStringLiteral("1433"));
    // Not connected: the answer of an earlier connection does not count.
    in.serverAnswer.port = QStringLiteral("49172");
    in.uiEnabled = false;
    f = LocationFields::compute(in);
    // With uiEnabled false the answer is ignored, so the Mac server falls back to Address, as for
    // the bare database names of the "local SQL Server" row.
    QCOMPARE(f.macServer, Address);
    QCOMPARE(f.macPort, QStringLiteral("1433"));
}

QTEST_GUILESS_MAIN(TestLocationFields)
#include "tst_locationfields.moc"
