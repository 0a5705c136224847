// The ODBC driver look-ups, against unixODBC's list of installed drivers on
// this machine (FreeTDS and MariaDB's driver are installed by the project's
// package script) and against given lists for the order rules.
#include "OdbcDrivers.h"

#include <QFileInfo>
#include <QtTest>

// initTestCase reads the driver list once, and the tests that need real drivers skip when either
// driver is missing.
class TestOdbcDrivers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installed_data();
    void installed();
    void findInstalled();
    void library();
    void prefixes();
    void findIn_data();
    void findIn();

private:
    // The drivers registered on this machine, as read in initTestCase.
    QStringList m_drivers;
    // True only when both FreeTDS and "MariaDB Unicode" appear in m_drivers under those exact
    // names.
    bool m_haveDrivers = false;
};

// The tests of the real list need both drivers registered.
#define REQUIRE_DRIVERS()                                                                        \
    if (!m_haveDrivers)                                                                          \
    QSKIP("the FreeTDS and MariaDB ODBC drivers are not registered with unixODBC")

void TestOdbcDrivers::initTestCase()
{
    m_drivers = installedOdbcDrivers();
    m_haveDrivers = m_drivers.contains(QStringLiteral("FreeTDS"))
        && m_drivers.contains(QStringLiteral("MariaDB Unicode"));
}

void TestOdbcDrivers::installed_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("result");
    // A driver counts as installed when the given text starts its name, ignoring case.
    QTest::newRow("FreeTDS") << "FreeTDS" << true;
    QTest::newRow("case ignored") << "freetds" << true;
    QTest::newRow("prefix of a name") << "MariaDB" << true;
    QTest::newRow("whole name") << "MariaDB Unicode" << true;
    // The prefix runs past the end of "FreeTDS", so it cannot match that name.
    QTest::newRow("longer than the name") << "FreeTDS 2" << false;
    // "TDS" occurs inside "FreeTDS" but not at its start, so it does not match.
    QTest::newRow("not a prefix") << "TDS" << false;
    QTest::newRow("absent") << "No Such ODBC Driver" << false;
    // The row name says this is the name of unixODBC's own section, which must not count as a
    // driver.
    QTest::newRow("the unixODBC section") << "ODBC" << false;
}

void TestOdbcDrivers::installed()
{
    REQUIRE_DRIVERS();
    QFETCH(QString, prefix);
    QFETCH(bool, result);
    QCOMPARE(odbcDriverInstalled(prefix), result);
}

void TestOdbcDrivers::findInstalled()
{
    REQUIRE_DRIVERS();
    // No Microsoft driver here: the SQL Server choice falls to FreeTDS.
    QStringList microsoft = msSqlDriverPrefixes();
    // The last prefix is FreeTDS (see prefixes), so what remains are the Microsoft prefixes alone.
    microsoft.removeLast();
    // The expectations below assume no Microsoft driver matches, so a machine that has one skips
    // this test.
    if (!findOdbcDriverIn(m_drivers, microsoft, QString()).isEmpty())
        QSKIP("a Microsoft SQL Server driver is installed");
    // No Microsoft prefix matches here, so the search falls to the last prefix, FreeTDS.
    QCOMPARE(findOdbcDriver(msSqlDriverPrefixes(), msSqlDefaultDriver()), QStringLiteral("FreeTDS"));
    // Without FreeTDS among the prefixes nothing matches, and the given default comes back.
    QCOMPARE(findOdbcDriver(microsoft, msSqlDefaultDriver()), msSqlDefaultDriver());
    // Prefixes are tried in order, and "mariadb" matches "MariaDB Unicode" despite the case,
    // before FreeTDS is tried.
    QCOMPARE(findOdbcDriver({QStringLiteral("mariadb"), QStringLiteral("FreeTDS")}, QString()),
             QStringLiteral("MariaDB Unicode"));
    // An empty prefix list returns the default unchanged.
    QCOMPARE(findOdbcDriver({}, QStringLiteral("none")), QStringLiteral("none"));
}

void TestOdbcDrivers::library()
{
    REQUIRE_DRIVERS();
    const QString tds = odbcDriverLibrary(QStringLiteral("FreeTDS"));
    QVERIFY(!tds.isEmpty());
    // Only the file name is checked, since the library's directory differs from one system to
    // another; the path is printed when the check fails.
    QVERIFY2(QFileInfo(tds).fileName().startsWith(QLatin1String("libtdsodbc")), qPrintable(tds));
    const QString maria = odbcDriverLibrary(QStringLiteral("MariaDB Unicode"));
    QVERIFY2(QFileInfo(maria).fileName().startsWith(QLatin1String("libmaodbc")), qPrintable(maria));
    QCOMPARE(odbcDriverLibrary(QStringLiteral("No Such ODBC Driver")), QString());
    // Both an unknown name and an empty name give an empty path.
    QCOMPARE(odbcDriverLibrary(QString()), QString());
}

void TestOdbcDrivers::prefixes()
{
    // findOdbcDriverIn tries these prefixes in this order, so the order is part of what is tested.
    QCOMPARE(msSqlDriverPrefixes(),
             QStringList({"SQL Server Native Client", "ODBC Driver 17", "ODBC Driver 13",
                          "ODBC Driver", "FreeTDS"}));
    QCOMPARE(msSqlDefaultDriver(), QStringLiteral("SQL Server Native Client"));
}

void TestOdbcDrivers::findIn_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("driver");
    // Prefixes are tried before list entries: "ODBC Driver 17" is the second prefix and matches,
    // while "ODBC Driver 18" only matches the fourth prefix, so 17 wins even though 18 is listed
    // first.
    QTest::newRow("prefix order beats list order")
        << QStringList{"FreeTDS", "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server"}
        << "ODBC Driver 17 for SQL Server";
    QTest::newRow("native client first")
        << QStringList{"ODBC Driver 17 for SQL Server", "SQL Server Native Client 11.0"}
        << "SQL Server Native Client 11.0";
    // Neither name matches "ODBC Driver 17" or "ODBC Driver 13", and both match "ODBC Driver", so
    // the one listed first is chosen.
    QTest::newRow("list order within a prefix")
        << QStringList{"ODBC Driver 18 for SQL Server", "ODBC Driver 11 for SQL Server"}
        << "ODBC Driver 18 for SQL Server";
    QTest::newRow("case ignored") << QStringList{"odbc driver 13 for sql server"}
                                  << "odbc driver 13 for sql server";
    // "MariaDB Unicode" matches no prefix, so FreeTDS, the last prefix, is chosen.
    QTest::newRow("FreeTDS last") << QStringList{"MariaDB Unicode", "FreeTDS"} << "FreeTDS";
    // With no match, findOdbcDriverIn returns the default given as its third argument.
    QTest::newRow("none") << QStringList{"MariaDB Unicode", "PostgreSQL"} << "SQL Server Native Client";
    QTest::newRow("empty list") << QStringList{} << "SQL Server Native Client";
}

void TestOdbcDrivers::findIn()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, driver);
    QCOMPARE(findOdbcDriverIn(installed, msSqlDriverPrefixes(), msSqlDefaultDriver()), driver);
}

QTEST_GUILESS_MAIN(TestOdbcDrivers)
#include "tst_odbcdrivers.moc"
