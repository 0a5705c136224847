#include "DbScriptsResource.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

// The schema scripts are reachable as resources by their names, and the
// Firebird ones survive the one formatter pass that fills their placeholders.
class TestDbScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initDbScripts(); }

    void resource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("firebird");
        const char *names[] = {"CREATEDB0", "CREATEDB1", "CREATEDB2", "CREATEDB3",
                               "CREATELICDB0", "CREATELICDB1", "CREATELICDB3",
                               "CREATESTATSDB0", "CREATESTATSDB1", "CREATESTATSDB2"};
        for (const char *name : names)
            QTest::newRow(name) << QString::fromLatin1(name) << QByteArray(name).endsWith('0');
    }

    void resource()
    {
        QFETCH(QString, name);
        QFETCH(bool, firebird);
        QFile file(QStringLiteral(":/scripts/") + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QLatin1String("CREATE TABLE")));
        if (!firebird)
            return;
        QVERIFY(text.startsWith(QLatin1String("SET SQL DIALECT 3;\nSET NAMES UTF8;\n")));
        QVERIFY(text.contains(QLatin1String(
            "CREATE DATABASE '%s'\nUSER '%s' PASSWORD '%s'\nDEFAULT CHARACTER SET UTF8;")));
        // exactly three placeholders; any other percent sign is doubled
        const QString rest = QString(text).remove(QLatin1String("%%"));
        QCOMPARE(rest.count(QLatin1String("%s")), 3);
        QCOMPARE(rest.count(QLatin1Char('%')), 3);
    }
};

QTEST_GUILESS_MAIN(TestDbScripts)
#include "tst_dbscripts.moc"
