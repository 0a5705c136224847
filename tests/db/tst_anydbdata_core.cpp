// The data module without a server: the error text numbers, the parameter
// lists per database and back-end, the SQL Server driver choice, and the SQL
// Server paths captured through the recording connection.

#include "AnyDBDataProbe.h"
#include "AnyDBDataU.h"
#include "DbErrorTexts.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "OdbcDrivers.h"
#include "RecordingBackend.h"
#include "Secrets.h"
#include "SqlUtils.h"
#include "ZubExceptions.h"

#include <QCoreApplication>
#include <QtTest>

// The three enums are registered as metatypes so that data-driven rows can carry them through
// QTest::addColumn and QFETCH; without this the test data columns would not compile.
Q_DECLARE_METATYPE(TDBErrorKind)
Q_DECLARE_METATYPE(TZubDbKind)
Q_DECLARE_METATYPE(TDriverType)

namespace {

// Gathers what one data module sends out while under test. The recording log (opens, statements,
// trace, commits, canned answers) is held by shared pointer because the back-end factory gets its
// own copy of the pointer, and the test reads what those back-ends recorded through the same log.
// logLines keeps each OnLog line prefixed "E " for errors and "I " otherwise.
struct Captured {
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    QStringList logLines;
};

// Replaces the module's back-end with the recording one so no server is needed, and records its
// log lines into c. The lambda captures c by reference, so c must stay alive for as long as dm can
// emit OnLog, which is why the tests declare Captured next to or before the module.
void attach(TAnyDBData &dm, Captured &c)
{
    dm.setBackendFactory(RecordingBackend::factory(c.log));
    // dm is the context object, so the connection is dropped with dm; the prefix lets tests match
    // a whole line such as "E [zublicense] SQL Error: ...".
    QObject::connect(&dm, &TAnyDBData::OnLog, &dm, [&c](QObject *, const QString &line, bool isError) {
        c.logLines << (isError ? QStringLiteral("E ") : QStringLiteral("I ")) + line;
    });
}

// One row of the options table: oid 1 and the given version, both as qint64. The open reads the
// version from this row and compares it with the one the caller requires.
QList<QList<QVariant>> optionsRow(int version)
{
    return {{QVariant(qint64(1)), QVariant(qint64(version))}};
}

// Column names for the canned answer, in the order the open selects them ("SELECT oid, version
// FROM options").
const QStringList OptionsColumns{QStringLiteral("oid"), QStringLiteral("version")};

// What a SQL Server session asks after connecting: may it read in snapshot isolation.
const QString SnapshotQuery = QStringLiteral("SELECT snapshot_isolation_state FROM sys.databases WHERE name = DB_NAME()");

// Opens a registry at the current version through the recording backend:
// "srv:zublicense" on SQL Server, "srv:/db/lic.fdb" with the admin role on
// Firebird. Returns the open result.
int openRegistry(TAnyDBData &dm, Captured &c, TDriverType type, const QString &password = QStringLiteral("p"))
{
    // The options answer carries the same version the call requires, so the version check passes
    // and the open returns 0 without an upgrade.
    c.log->answer("FROM options", OptionsColumns, optionsRow(17000018));
    // Firebird takes a file path after the colon and the admin role.
    if (type == dtFirebird)
        return dm.OpenLicenseDatabase("srv:/db/lic.fdb", 17000018, "u", password, FirebirdAdminRole, false, dtFirebird,
                                      false, false);
    // Every other back-end gets the database name after the colon and no role.
    return dm.OpenLicenseDatabase("srv:zublicense", 17000018, "u", password, "", false, type, false, false);
}

} // namespace

// The test slots run by QTest in declaration order, each _data slot feeding the rows of the slot
// that follows it. Most tests build a fresh module with the recording back-end through attach, so
// each starts from an empty log.
class TestAnyDBDataCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorTextNumber_data();
    void errorTextNumber();
    void mainParams_data();
    void mainParams();
    void mssqlDriverChoice_data();
    void mssqlDriverChoice();
    void driverChoiceIsLogged();
    void forcedDriverReplacesTheChoice();
    void mssqlTlsSettingReachesEveryConnection();
    void sessionIsolation_data();
    void sessionIsolation();
    void overlongLocationIsRefused_data();
    void overlongLocationIsRefused();

    void registryOpenOnMSSQL();
    void phrasesOpenOnMSSQL();
    void loginFailureRoutesToCreation_data();
    void loginFailureRoutesToCreation();
    void swallowedConnectFailureStillFails();
    void schemaVersions_data();
    void schemaVersions();
    void registryStatements();
    void registryStatementFailureRaisesAndLogs();
    void statementErrorsWithoutNumberAreNotSwallowed();
    void dbErrorHandlerMaySwallow();
    void lockTransactionCommitNote();
    void execOnDB();
    void checkMSServerConnection_data();
    void checkMSServerConnection();
    void eventAlerterOnlyWhenHandled();
    void fetchOptions_data();
    void fetchOptions();
    void destroyProbesAndCommits();
};

// The text number comes from the native code when it is one the mapping knows, whatever the kind
// (the first two rows differ only in kind and give the same number); otherwise the kind decides.
// Unique and foreign key violations share one text, invalid and expired passwords share another,
// and a password that will expire, a missing object and any other error fall to a common one.
void TestAnyDBDataCore::errorTextNumber_data()
{
    QTest::addColumn<TDBErrorKind>("kind");
    QTest::addColumn<int>("nativeCode");
    QTest::addColumn<int>("text");
    QTest::newRow("335545029 whatever the kind") << TDBErrorKind::ekRecordLocked << 335545029 << 471;
    QTest::newRow("335545029 other") << TDBErrorKind::ekOther << 335545029 << 471;
    QTest::newRow("record locked") << TDBErrorKind::ekRecordLocked << 335544345 << 453;
    QTest::newRow("unique") << TDBErrorKind::ekUKViolated << 1062 << 454;
    QTest::newRow("foreign key") << TDBErrorKind::ekFKViolated << 1452 << 454;
    QTest::newRow("password invalid") << TDBErrorKind::ekUserPwdInvalid << 1045 << 455;
    QTest::newRow("password expired") << TDBErrorKind::ekUserPwdExpired << 0 << 455;
    QTest::newRow("password will expire") << TDBErrorKind::ekUserPwdWillExpire << 0 << 452;
    QTest::newRow("server gone") << TDBErrorKind::ekServerGone << 2003 << 456;
    QTest::newRow("object missing") << TDBErrorKind::ekObjNotExists << 1146 << 452;
    QTest::newRow("other") << TDBErrorKind::ekOther << 0 << 452;
}

// Calls the mapping directly, without a module or back-end.
void TestAnyDBDataCore::errorTextNumber()
{
    QFETCH(TDBErrorKind, kind);
    QFETCH(int, nativeCode);
    QFETCH(int, text);
    QCOMPARE(DbErrorTexts::kindTextNumber(kind, nativeCode), text);
}

// Expected connection parameter lines for each database kind and back-end, compared as an ordered
// list, so the order of the lines is part of the rule. OS authentication replaces User_Name and
// Password with OSAuthent=Yes. Only the phrases database on SQL Server carries MARS=No and
// ExtendedMetadata=False, and only the phrases database on SQLite carries the encryption key. An
// empty list marks a combination that has no database and must throw.
void TestAnyDBDataCore::mainParams_data()
{
    QTest::addColumn<TZubDbKind>("kind");
    QTest::addColumn<TDriverType>("driver");
    QTest::addColumn<bool>("osAuth");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("expected");

    // The key is read from Secrets here as the production code does, so the expected line matches
    // without the test spelling out the key.
    const QString sqliteKey = Secrets::value(Secrets::SQLiteFilePassword);
    // The SQLite settings line is the same for the phrases and the statistics database.
    const QString adv = QStringLiteral("SQLiteAdvanced=page_size=4096;cache_size=20000;soft_heap_limit=1073741824;temp_store=FILE");

    // On Firebird the database is the path as given and the role goes into RoleName; on SQL Server
    // (next rows) the same path "/db/p.fdb" becomes Database=p, its file name without directory or
    // extension.
    QTest::newRow("phrases FB") << TZubDbKind::Phrases << dtFirebird << false << false
        << QStringList{"DriverID=FB", "Server=srv", "Database=/db/p.fdb", "RoleName=R", "User_Name=u", "Password=pwd9"};
    QTest::newRow("phrases MSSQL") << TZubDbKind::Phrases << dtMSSQL << false << false
        << QStringList{"DriverID=MSSQL", "Server=srv", "Database=p", "MARS=No", "ExtendedMetadata=False",
                       "Encrypt=yes", "TrustServerCertificate=no", "User_Name=u", "Password=pwd9", "LoginTimeout=3", "ODBCDriver=Drv"};
    QTest::newRow("phrases MSSQL os") << TZubDbKind::Phrases << dtMSSQL << true << false
        << QStringList{"DriverID=MSSQL", "Server=srv", "Database=p", "MARS=No", "ExtendedMetadata=False",
                       "Encrypt=yes", "TrustServerCertificate=no", "OSAuthent=Yes", "LoginTimeout=3", "ODBCDriver=Drv"};
    QTest::newRow("phrases SQLite") << TZubDbKind::Phrases << dtSQLite << false << false
        << QStringList{"DriverID=SQLite", "Database=/db/p.fdb", "OpenMode=CreateUTF8", "LockingMode=EXCLUSIVE",
                       "LoginPrompt=False", adv, "Encrypt=aes-ecb-256", "Password=" + sqliteKey};
    // Read-only changes only OpenMode, from CreateUTF8 to ReadOnly; every other line stays as in
    // the row above.
    QTest::newRow("phrases SQLite read-only") << TZubDbKind::Phrases << dtSQLite << false << true
        << QStringList{"DriverID=SQLite", "Database=/db/p.fdb", "OpenMode=ReadOnly", "LockingMode=EXCLUSIVE",
                       "LoginPrompt=False", adv, "Encrypt=aes-ecb-256", "Password=" + sqliteKey};
    QTest::newRow("phrases MySQL") << TZubDbKind::Phrases << dtMySQL << false << false
        << QStringList{"DriverID=MySQL", "Server=srv", "Database=/db/p.fdb", "User_Name=u", "Password=pwd9"};
    QTest::newRow("registry MSSQL") << TZubDbKind::License << dtMSSQL << false << false
        << QStringList{"DriverID=MSSQL", "Server=srv", "Database=p", "Encrypt=yes", "TrustServerCertificate=no", "User_Name=u", "Password=pwd9",
                       "LoginTimeout=3", "ODBCDriver=Drv"};
    // On Firebird the registry gains LoginTimeout=3 where the phrases database has none; the role
    // line stays.
    QTest::newRow("registry FB") << TZubDbKind::License << dtFirebird << false << false
        << QStringList{"DriverID=FB", "Server=srv", "Database=/db/p.fdb", "RoleName=R", "User_Name=u",
                       "Password=pwd9", "LoginTimeout=3"};
    QTest::newRow("registry FB os") << TZubDbKind::License << dtFirebird << true << false
        << QStringList{"DriverID=FB", "Server=srv", "Database=/db/p.fdb", "RoleName=R", "OSAuthent=Yes",
                       "LoginTimeout=3"};
    QTest::newRow("registry MySQL") << TZubDbKind::License << dtMySQL << false << false
        << QStringList{"DriverID=MySQL", "Server=srv", "Database=/db/p.fdb", "RoleName=R", "User_Name=u",
                       "Password=pwd9", "LoginTimeout=3"};
    QTest::newRow("stats MSSQL") << TZubDbKind::Stats << dtMSSQL << false << false
        << QStringList{"DriverID=MSSQL", "Server=srv", "Database=p", "Encrypt=yes", "TrustServerCertificate=no", "User_Name=u", "Password=pwd9",
                       "LoginTimeout=3", "ODBCDriver=Drv"};
    QTest::newRow("stats FB") << TZubDbKind::Stats << dtFirebird << false << false
        << QStringList{"DriverID=FB", "Server=srv", "Database=/db/p.fdb", "RoleName=R", "User_Name=u",
                       "Password=pwd9", "LoginTimeout=3"};
    QTest::newRow("stats SQLite") << TZubDbKind::Stats << dtSQLite << false << true
        << QStringList{"DriverID=SQLite", "Database=/db/p.fdb", "OpenMode=CreateUTF8", "LockingMode=EXCLUSIVE",
                       "LoginPrompt=False", adv};
    // These two combinations have no expected lines: mainParams checks that BuildMainParams throws
    // EZubException for them.
    QTest::newRow("registry SQLite does not exist") << TZubDbKind::License << dtSQLite << false << false
        << QStringList();
    QTest::newRow("stats MySQL does not exist") << TZubDbKind::Stats << dtMySQL << false << false << QStringList();
}

// Builds the parameters from the row's kind, back-end and flags, always with server "srv", role
// "R", user "u" and the same test password, so every row differs only in what the data column
// sets.
void TestAnyDBDataCore::mainParams()
{
    QFETCH(TZubDbKind, kind);
    QFETCH(TDriverType, driver);
    QFETCH(bool, osAuth);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, expected);
    const QString database = QStringLiteral("/db/p.fdb");
    // An empty expected list means the combination is refused; the return skips the line
    // comparison, which would otherwise run on a throwing call.
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(EZubException,
                                 TAnyDBData::BuildMainParams(kind, driver, "srv", database, "R", osAuth, "u", "pwd9",
                                                             readOnly, "Drv"));
        return;
    }
    const ConnectionParams p =
        TAnyDBData::BuildMainParams(kind, driver, "srv", database, "R", osAuth, "u", "pwd9", readOnly, "Drv");
    // toLines gives the full lines, secrets included; toLogLines, checked next, is the form
    // written to logs.
    QCOMPARE(p.toLines(), expected);
    // Passwords never appear in the lines meant for logs.
    for (const QString &line : p.toLogLines())
        QVERIFY2(!line.contains("pwd9") && !line.contains(Secrets::value(Secrets::SQLiteFilePassword)), qPrintable(line));
}

// From these rows: a native client name wins over any "ODBC Driver N" and is matched in any case;
// among numbered drivers the higher number wins whatever the list order (17 over 13); FreeTDS is
// taken only when no other SQL Server driver is installed; with no suitable driver at all the name
// "SQL Server Native Client" is returned.
void TestAnyDBDataCore::mssqlDriverChoice_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("none") << QStringList() << "SQL Server Native Client";
    QTest::newRow("only others") << QStringList{"MariaDB Unicode", "PostgreSQL"} << "SQL Server Native Client";
    QTest::newRow("FreeTDS last") << QStringList{"FreeTDS", "ODBC Driver 18 for SQL Server"}
                                  << "ODBC Driver 18 for SQL Server";
    QTest::newRow("17 before 13") << QStringList{"ODBC Driver 13 for SQL Server", "ODBC Driver 17 for SQL Server"}
                                  << "ODBC Driver 17 for SQL Server";
    QTest::newRow("native client first, any case")
        << QStringList{"ODBC Driver 17 for SQL Server", "sql server native client 11.0"} << "sql server native client 11.0";
    QTest::newRow("FreeTDS") << QStringList{"MariaDB Unicode", "FreeTDS"} << "FreeTDS";
}

// chooseMSSQLDriver is a pure function of the installed list, so no module is built.
void TestAnyDBDataCore::mssqlDriverChoice()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, chosen);
    QCOMPARE(TAnyDBData::chooseMSSQLDriver(installed), chosen);
}

// The handler is connected after the module is constructed and still receives the driver line once
// events are processed, so the module posts that line to the event loop rather than emitting it in
// the constructor. The source must be the module and the line is not an error. A new module also
// defaults to the SQL Server back-end.
void TestAnyDBDataCore::driverChoiceIsLogged()
{
    TAnyDBData dm;
    QStringList lines;
    connect(&dm, &TAnyDBData::OnLog, this, [&](QObject *source, const QString &line, bool isError) {
        QCOMPARE(source, &dm);
        QVERIFY(!isError);
        lines << line;
    });
    // Without this the queued log line is not delivered and lines stays empty.
    QCoreApplication::processEvents();
    QCOMPARE(lines, QStringList{"MS SQL Driver: " + dm.MSSQLDriverName()});
    QVERIFY(!dm.MSSQLDriverName().isEmpty());
    QCOMPARE(dm.DBDriverType(), dtMSSQL);
}

// The driver named in the settings reaches every data module made afterwards
// and its connections; empty restores the automatic choice.
void TestAnyDBDataCore::forcedDriverReplacesTheChoice()
{
    // The forced driver is set through a static call and so is shared by every module made
    // afterwards; the guard resets it even when a QCOMPARE returns early, so later tests see the
    // automatic choice again.
    const auto restore = qScopeGuard([] { TAnyDBData::setForcedMSSQLDriver(QString()); });
    TAnyDBData::setForcedMSSQLDriver(QStringLiteral("ODBC Driver 18 for SQL Server"));
    {
        TAnyDBData dm;
        Captured c;
        attach(dm, c);
        // The forced name is reported at once, before any open.
        QCOMPARE(dm.MSSQLDriverName(), QStringLiteral("ODBC Driver 18 for SQL Server"));
        QCOMPARE(openRegistry(dm, c, dtMSSQL), 0);
        // The first open's parameters carry the forced name in ODBCDriver, so the setting reaches
        // the connection, not only the name the module reports.
        QCOMPARE(c.log->opens.first().value(QStringLiteral("ODBCDriver")), QStringLiteral("ODBC Driver 18 for SQL Server"));
        // Delivers the queued driver line so logLines can be checked.
        QCoreApplication::processEvents();
        QVERIFY(c.logLines.contains(QStringLiteral("I MS SQL Driver: ODBC Driver 18 for SQL Server")));
    }
    // Cleared by hand here because the guard runs only when the function ends, and the next module
    // must be made under the automatic choice.
    TAnyDBData::setForcedMSSQLDriver(QString());
    TAnyDBData automatic;
    QCOMPARE(automatic.MSSQLDriverName(), TAnyDBData::chooseMSSQLDriver(installedOdbcDrivers()));
}

// The administrator's choice for the certificate check (a CA file of the
// site, or trusting the server's certificate) goes into every SQL Server
// connection the module makes: the opens, the probe and the second
// connection of the grants; encryption itself is never switched off.
void TestAnyDBDataCore::mssqlTlsSettingReachesEveryConnection()
{
    // The TLS setting is also static and shared by all modules; the guard puts back the
    // default-constructed setting.
    const auto restore = qScopeGuard([] { TAnyDBData::setMSSQLTls({}); });
    // The CA path is given with surrounding spaces and expected back trimmed in CAFile; false
    // keeps the server's certificate checked.
    TAnyDBData::setMSSQLTls({QStringLiteral(" /etc/site/ca.pem "), false});
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    QCOMPARE(openRegistry(dm, c, dtMSSQL), 0);
    QCOMPARE(c.log->opens.last().value(QStringLiteral("Encrypt")), QStringLiteral("yes"));
    QCOMPARE(c.log->opens.last().value(QStringLiteral("TrustServerCertificate")), QStringLiteral("no"));
    QCOMPARE(c.log->opens.last().value(QStringLiteral("CAFile")), QStringLiteral("/etc/site/ca.pem"));

    // The setting is changed on a module that already exists, and the next connections follow it,
    // so the module reads the setting at each connection rather than once at construction. An
    // empty CA path leaves the CAFile line out entirely.
    TAnyDBData::setMSSQLTls({QString(), true});
    // The probe connection is checked through the last recorded open.
    dm.CheckMSServerConnection(QStringLiteral("srv"));
    QCOMPARE(c.log->opens.last().value(QStringLiteral("Encrypt")), QStringLiteral("yes"));
    QCOMPARE(c.log->opens.last().value(QStringLiteral("TrustServerCertificate")), QStringLiteral("yes"));
    QVERIFY(!c.log->opens.last().contains(QStringLiteral("CAFile")));

    // The grant opens its second connection on the registry database named in the location; it
    // gets the same Encrypt and trust lines as the others.
    dm.GrantAccessToUser(QStringLiteral("srv:zublicense"), QStringLiteral("sa"), QStringLiteral("pw"),
                         QStringLiteral("DOM\\u"), false, false, dtMSSQL);
    QCOMPARE(c.log->opens.last().value(QStringLiteral("Database")), QStringLiteral("zublicense"));
    QCOMPARE(c.log->opens.last().value(QStringLiteral("Encrypt")), QStringLiteral("yes"));
    QCOMPARE(c.log->opens.last().value(QStringLiteral("TrustServerCertificate")), QStringLiteral("yes"));
}

// A SQL Server session reads in snapshot isolation where the database allows
// it, else in read committed (a snapshot transaction would fail there).
void TestAnyDBDataCore::sessionIsolation_data()
{
    // state is the answer to the snapshot query: a row with 1 gives ISOLATION SNAPSHOT, a row with
    // 0 or no row at all gives ISOLATION READ COMMITTED.
    QTest::addColumn<QList<QList<QVariant>>>("state");
    QTest::addColumn<QString>("isolation");
    QTest::newRow("allowed") << QList<QList<QVariant>>{{QVariant(qint64(1))}} << "ISOLATION SNAPSHOT";
    QTest::newRow("not allowed") << QList<QList<QVariant>>{{QVariant(qint64(0))}} << "ISOLATION READ COMMITTED";
    QTest::newRow("no answer") << QList<QList<QVariant>>{} << "ISOLATION READ COMMITTED";
}

// Exactly one isolation entry must appear in the trace, and it must be the last trace entry, so
// nothing recorded in the trace follows the choice during the open.
void TestAnyDBDataCore::sessionIsolation()
{
    QFETCH(QList<QList<QVariant>>, state);
    QFETCH(QString, isolation);
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    // The canned answer is picked by the substring "snapshot_isolation_state" in the statement
    // text.
    c.log->answer(QStringLiteral("snapshot_isolation_state"), {QStringLiteral("snapshot_isolation_state")}, state);
    QCOMPARE(openRegistry(dm, c, dtMSSQL), 0);
    QCOMPARE(c.log->trace.filter(QStringLiteral("ISOLATION")), QStringList{isolation});
    // Chosen before the client list reads anything.
    QCOMPARE(c.log->trace.last(), isolation);
}

// A location longer than any back-end accepts is refused before anything is
// sent, with a message that says why (and does not repeat the location).
void TestAnyDBDataCore::overlongLocationIsRefused_data()
{
    // One row per operation, the row name doubling as the key of the call table in the test.
    QTest::addColumn<QString>("operation");
    for (const char *op : {"open phrases", "open registry", "open statistics", "create phrases", "create registry",
                           "create statistics"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

// Each open and creation refuses a location that is too long before any connection is tried, on
// several back-ends, and gives a short message instead.
void TestAnyDBDataCore::overlongLocationIsRefused()
{
    QFETCH(QString, operation);
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    // "srv:" plus MaxLocationLength characters, so the string is over the limit whether the limit
    // counts the whole location or only the part after the colon.
    const QString location = QStringLiteral("srv:") + QString(TAnyDBData::MaxLocationLength, QLatin1Char('x'));
    // Maps each row name to its call; the kinds are spread over SQL Server, MySQL and Firebird so
    // the refusal is shown before any back-end-specific handling.
    const QHash<QString, std::function<int()>> run{
        {"open phrases", [&] { return dm.OpenPhrasesDatabase(location, ZubUserRole, false, dtMSSQL, true, true); }},
        {"open registry",
         [&] { return dm.OpenLicenseDatabase(location, 17000018, "u", "p", "", false, dtMySQL, true, true); }},
        {"open statistics",
         [&] { return dm.OpenStatsDatabase(location, 16000086, "u", "p", "", false, dtFirebird, true, true); }},
        {"create phrases", [&] { return dm.CreatePhrasesDatabase(location, 18000003, "u", "p", false, dtMSSQL, true); }},
        {"create registry", [&] { return dm.CreateLicenseDatabase(location, 17000018, "u", "p", false, dtMSSQL); }},
        {"create statistics", [&] { return dm.CreateStatsDatabase(location, 16000086, "u", "p", false, dtMSSQL); }},
    };
    QCOMPARE(run.value(operation)(), int(TAnyDBData::orFailed));
    // An empty trace shows that nothing reached the recording back-end.
    QVERIFY(c.log->trace.isEmpty());
    // The message must name the reason; its length bound keeps it short.
    QVERIFY2(dm.LastDBError().contains(QLatin1String("too long")), qPrintable(dm.LastDBError()));
    QVERIFY(dm.LastDBError().size() < 200);
}

// The location "server\instance:path" is split at the first colon after the instance, giving
// Server=srv\SQLEXPRESS, and the database name is the file's base name, "zublicense". The Firebird
// admin role passed in produces no RoleName line on SQL Server.
void TestAnyDBDataCore::registryOpenOnMSSQL()
{
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    c.log->answer("FROM options", OptionsColumns, optionsRow(17000018));
    const int r = dm.OpenLicenseDatabase("srv\\SQLEXPRESS:D:\\x\\zublicense.mdf", 17000018, "admin", "secret",
                                         FirebirdAdminRole, false, dtMSSQL, false, false);
    QCOMPARE(r, 0);
    // Exactly one connection is made for the open.
    QCOMPARE(c.log->opens.size(), 1);
    QCOMPARE(c.log->opens[0].toLines(),
             (QStringList{"DriverID=MSSQL", "Server=srv\\SQLEXPRESS", "Database=zublicense", "Encrypt=yes", "TrustServerCertificate=no",
                          "User_Name=admin", "Password=secret", "LoginTimeout=3",
                          "ODBCDriver=" + dm.MSSQLDriverName()}));
    // The registry open sets the session after the schema check.
    QCOMPARE(c.log->statementTexts(),
             (QStringList{"SELECT oid, version FROM options", "SET LOCK_TIMEOUT 200", "SET DATEFORMAT ymd", SnapshotQuery}));
    // The version reported is the one read from the options answer.
    QCOMPARE(dm.DBVersion(), 17000018);
    QCOMPARE(dm.DBDriverType(), dtMSSQL);
    // No events on SQL Server, whether or not a handler listens.
    QVERIFY(!c.log->trace.join('\n').contains("EVENTS"));
}

// The phrases database is opened with the shared client user and the password from Secrets, not
// credentials given by the caller, and it sets the session (lock timeout, date format, isolation
// query) before reading options, the opposite order to the registry.
void TestAnyDBDataCore::phrasesOpenOnMSSQL()
{
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    c.log->answer("FROM options", OptionsColumns, optionsRow(18000003));
    QCOMPARE(dm.OpenPhrasesDatabase("srv:D:\\x\\zubphrases.mdf", ZubUserRole, false, dtMSSQL, false, false), 0);
    QCOMPARE(c.log->opens[0].toLines(),
             (QStringList{"DriverID=MSSQL", "Server=srv", "Database=zubphrases", "MARS=No", "ExtendedMetadata=False",
                          "Encrypt=yes", "TrustServerCertificate=no", "User_Name=zubclient_WordlarkSQL",
                          "Password=" + Secrets::value(Secrets::SharedClientPassword), "LoginTimeout=3",
                          "ODBCDriver=" + dm.MSSQLDriverName()}));
    QCOMPARE(c.log->statementTexts(),
             (QStringList{"SET LOCK_TIMEOUT 200", "SET DATEFORMAT ymd", SnapshotQuery, "SELECT oid, version FROM options"}));
    QVERIFY(!dm.IsReadOnly());
}

void TestAnyDBDataCore::loginFailureRoutesToCreation_data()
{
    // With creation allowed, the open returns whatever the creation returned; without it the open
    // fails with 2 and keeps the login error.
    QTest::addColumn<bool>("canCreate");
    QTest::addColumn<int>("createResult");
    QTest::addColumn<int>("expected");
    QTest::newRow("creation allowed, created") << true << 0 << 0;
    QTest::newRow("creation allowed, failed") << true << 2 << 2;
    QTest::newRow("creation not allowed") << false << 0 << 2;
}

void TestAnyDBDataCore::loginFailureRoutesToCreation()
{
    QFETCH(bool, canCreate);
    QFETCH(int, createResult);
    QFETCH(int, expected);
    // The probe's createResult is what its creation call returns, and calls records which creation
    // was asked for with which arguments.
    AnyDBDataProbe dm;
    Captured c;
    attach(dm, c);
    dm.createResult = createResult;
    dm.reconnectAfterCreate = true;
    // Only the first open fails, with native code 18456 and the invalid-password kind, which is
    // what routes the open to creation.
    c.log->failNextOpen(DbException(dtMSSQL, "Login failed for user 'admin'.", TDBErrorKind::ekUserPwdInvalid, 18456));
    const int r = dm.OpenLicenseDatabase("srv:zublicense", 17000018, "admin", "pw", FirebirdAdminRole, false, dtMSSQL,
                                         canCreate, false);
    QCOMPARE(r, expected);
    // The recorded creation names the location, the version and a trailing 1; with creation not
    // allowed nothing is recorded.
    QCOMPARE(dm.calls, canCreate ? QStringList{"CreateLicenseDatabase srv:zublicense 17000018 1"} : QStringList());
    if (!canCreate) {
        QCOMPARE(dm.LastDBErrorCode(), 18456);
        QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
        QCOMPARE(dm.LastDBError(), QString("Login failed for user 'admin'."));
    }
    // The connection error handler logged the failure with the database name.
    QVERIFY(c.logLines.contains("E [zublicense] SQL Error: Login failed for user 'admin'."));
}

void TestAnyDBDataCore::swallowedConnectFailureStillFails()
{
    // SQL Server errors without a number are swallowed by the connection error
    // handler; the open must still report the failure.
    TAnyDBData dm;
    // The failure has native code 0, which the connection error handler swallows while connecting.
    Captured c;
    attach(dm, c);
    c.log->failNextOpen(DbException(dtMSSQL, "Server does not exist", TDBErrorKind::ekServerGone, 0));
    // The open still returns 2, and the error kind and text stay readable through LastDBErrorKind
    // and LastDBError.
    QCOMPARE(dm.OpenStatsDatabase("srv:zubstats", 16000086, "u", "p", "", false, dtMSSQL, true, false), 2);
    QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekServerGone);
    QCOMPARE(dm.LastDBError(), QString("Server does not exist"));
}

void TestAnyDBDataCore::schemaVersions_data()
{
    // Columns: the database kind, the version the options table reports, whether an upgrade is
    // allowed, whether the probe's upgrade fails, the open result, the expected error text (empty:
    // not checked) and whether an upgrade was attempted. The required versions are 17000018 for
    // the registry, 18000003 for phrases and 16000086 for statistics.
    QTest::addColumn<TZubDbKind>("kind");
    QTest::addColumn<int>("dbVersion");
    QTest::addColumn<bool>("canUpdate");
    QTest::addColumn<bool>("upgradeFails");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("upgraded");

    QTest::newRow("registry equal") << TZubDbKind::License << 17000018 << false << false << 0 << "" << false;
    // A database newer than the client gives 5 even when an upgrade is allowed, and no upgrade is
    // attempted.
    QTest::newRow("registry newer") << TZubDbKind::License << 17000019 << true << false << 5
                                    << "License Databse: SQL Client is outdated!" << false;
    QTest::newRow("registry older, not allowed") << TZubDbKind::License << 17000017 << false << false << 6
                                                 << "License Database is outdated!" << false;
    QTest::newRow("registry older, allowed") << TZubDbKind::License << 17000017 << true << false << 0 << "" << true;
    // A failed upgrade gives 2 and the version stays at what options reported.
    QTest::newRow("registry older, upgrade fails") << TZubDbKind::License << 17000017 << true << true << 2
                                                   << "Schema upgrade from version 17000017 failed" << true;
    // For this registry version an allowed upgrade is not attempted and the result is 8; without
    // permission it is 6 as for any older registry.
    QTest::newRow("registry 9000000, allowed") << TZubDbKind::License << 9000000 << true << false << 8
                                               << "License Database is outdated!" << false;
    QTest::newRow("registry 9000000, not allowed") << TZubDbKind::License << 9000000 << false << false << 6
                                                   << "License Database is outdated!" << false;
    QTest::newRow("phrases newer") << TZubDbKind::Phrases << 18000004 << false << false << 5
                                   << "SQL Client is outdated!" << false;
    QTest::newRow("phrases older") << TZubDbKind::Phrases << 17000000 << false << false << 6
                                   << "Database is outdated!" << false;
    // This phrases version is upgraded without permission and ends at 0, while the older version
    // in the next row asks for permission and gives 6.
    QTest::newRow("phrases 16000084 upgraded unasked") << TZubDbKind::Phrases << 16000084 << false << false << 0
                                                       << "" << true;
    QTest::newRow("phrases 16000007 asks") << TZubDbKind::Phrases << 16000007 << false << false << 6
                                           << "Database is outdated!" << false;
    QTest::newRow("stats equal") << TZubDbKind::Stats << 16000086 << false << false << 0 << "" << false;
    QTest::newRow("stats older, not allowed") << TZubDbKind::Stats << 16000000 << false << false << 6
                                              << "Database is outdated!" << false;
}

// Opens the kind named in the row, then checks the result, the error text when one is given,
// whether the probe's upgrade ran, and the version: the current one after a successful upgrade,
// otherwise the one options reported.
void TestAnyDBDataCore::schemaVersions()
{
    QFETCH(TZubDbKind, kind);
    QFETCH(int, dbVersion);
    QFETCH(bool, canUpdate);
    QFETCH(bool, upgradeFails);
    QFETCH(int, expected);
    QFETCH(QString, error);
    QFETCH(bool, upgraded);

    AnyDBDataProbe dm;
    Captured c;
    attach(dm, c);
    dm.upgradeFails = upgradeFails;
    c.log->answer("FROM options", OptionsColumns, optionsRow(dbVersion));
    // Starts at -1 so a kind the switch does not handle fails the comparison instead of passing by
    // chance.
    int r = -1;
    switch (kind) {
    case TZubDbKind::Phrases:
        r = dm.OpenPhrasesDatabase("srv:zubphrases", ZubUserRole, false, dtMSSQL, false, canUpdate);
        break;
    case TZubDbKind::License:
        r = dm.OpenLicenseDatabase("srv:zublicense", 17000018, "u", "p", "", false, dtMSSQL, false, canUpdate);
        break;
    case TZubDbKind::Stats:
        r = dm.OpenStatsDatabase("srv:zubstats", 16000086, "u", "p", "", false, dtMSSQL, false, canUpdate);
        break;
    }
    QCOMPARE(r, expected);
    if (!error.isEmpty())
        QCOMPARE(dm.LastDBError(), error);
    QCOMPARE(dm.calls.size(), upgraded ? 1 : 0);
    if (r == 0 && upgraded)
        QCOMPARE(dm.DBVersion(), kind == TZubDbKind::Phrases ? 18000003 : 17000018);
    else
        QCOMPARE(dm.DBVersion(), dbVersion);
}

// Each registry operation must send the shown statements, in this order, and commit once.
void TestAnyDBDataCore::registryStatements()
{
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    QCOMPARE(openRegistry(dm, c, dtMSSQL), 0);
    // The counts are taken after the open so that only the operations' own statements and commits
    // are compared.
    const int before = c.log->statements.size();
    const int commitsBefore = c.log->commits;

    dm.BlockUser(7);
    dm.UnBlockUser(7);
    dm.DeleteUser(7);
    dm.SetRootUser(7);
    dm.ResetRootUser();
    dm.SetMasterUser(7, true);
    dm.SetMasterUser(7, false);
    dm.SetUserWriteAccess(7, true);
    dm.SetUserConfigAccess(7, false);
    dm.SetPrivateActive(7, true);
    dm.SetDefaultWrite(false);
    dm.SetDefaultConfig(true);
    dm.SetDefaultPrivate(true);
    dm.SetDoGlobalSettigns(false);

    // BlockUser sends two statements (the block and the removal of the user's cons rows) and
    // SetRootUser sends two (the master in options and the user's config right);
    // SetMasterUser(true) sets three flags in one statement.
    const QStringList expected{
        "UPDATE users SET blocked = -1 WHERE uid = 7",
        "DELETE FROM cons WHERE uid = 7",
        "UPDATE users SET blocked = 0 WHERE uid = 7",
        "DELETE FROM users WHERE uid = 7",
        "UPDATE options SET masteruser = 7",
        "UPDATE users SET canconfig = -1 WHERE uid = 7",
        "UPDATE options SET masteruser = NULL",
        "UPDATE users SET ismaster = -1, canconfig = -1, canwrite = -1 WHERE uid = 7",
        "UPDATE users SET ismaster = 0 WHERE uid = 7",
        "UPDATE users SET canwrite = -1 WHERE uid = 7",
        "UPDATE users SET canconfig = 0 WHERE uid = 7",
        "UPDATE users SET privatefolderactive = -1 WHERE uid = 7",
        "UPDATE options SET defwrite = 0",
        "UPDATE options SET defconfig = -1",
        "UPDATE options SET defprivate = -1",
        "UPDATE options SET globalcfg = 0",
    };
    QCOMPARE(c.log->statementTexts().mid(before), expected);
    // Each operation commits at once, as one transaction: the block (its
    // two statements) and the choice of the configuration's master (its
    // two) each commit once.
    QCOMPARE(c.log->commits - commitsBefore, expected.size() - 2);
}

// A failed registry statement raises EZubDBError with the native code and kind, logs the error
// with the database name, and no log line contains the password given at open.
void TestAnyDBDataCore::registryStatementFailureRaisesAndLogs()
{
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    // A distinct password is passed so the later check that logs do not contain it has something
    // to find.
    QCOMPARE(openRegistry(dm, c, dtMSSQL, "topsecret"), 0);
    // Only the next statement matching "UPDATE users" fails, which is the one SetUserWriteAccess
    // sends.
    c.log->failNextStatement(DbException(dtMSSQL, "Invalid object name 'users'.", TDBErrorKind::ekObjNotExists, 208),
                             "UPDATE users");
    // try and catch let the test read the code and kind; QFAIL marks the case where nothing was
    // thrown.
    try {
        dm.SetUserWriteAccess(3, true);
        QFAIL("no exception");
    } catch (const EZubDBError &e) {
        QCOMPARE(e.nativeCode(), 208);
        QCOMPARE(e.kind(), TDBErrorKind::ekObjNotExists);
    }
    QVERIFY(c.logLines.contains("E [zublicense] SQL Error: Invalid object name 'users'."));
    QVERIFY(!c.logLines.join('\n').contains("topsecret"));
}

void TestAnyDBDataCore::statementErrorsWithoutNumberAreNotSwallowed()
{
    // SQL Server errors without a native number are swallowed only while
    // connecting; a failed statement afterwards must still raise.
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    QCOMPARE(openRegistry(dm, c, dtMSSQL), 0);
    // A native code of 0 after the connection is made must not be treated as a connect-time
    // failure.
    c.log->failNextStatement(DbException(dtMSSQL, "Communication link failure", TDBErrorKind::ekOther, 0),
                             "UPDATE users");
    QVERIFY_THROWS_EXCEPTION(EZubDBError, dm.UnBlockUser(2));
}

// An OnDBError handler that sets *handled suppresses both the exception and the "SQL Error" log
// line; it still receives the error with its native code.
void TestAnyDBDataCore::dbErrorHandlerMaySwallow()
{
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    QCOMPARE(openRegistry(dm, c, dtMSSQL), 0);
    QList<int> seen;
    // The handler checks the source is the module and records each native code it sees.
    connect(&dm, &TAnyDBData::OnDBError, this, [&](QObject *source, const DbException &e, bool *handled) {
        QCOMPARE(source, &dm);
        seen << e.nativeCode();
        *handled = true;
    });
    c.log->failNextStatement(DbException(dtMSSQL, "Deadlock", TDBErrorKind::ekRecordLocked, 1205), "UPDATE users");
    dm.UnBlockUser(2); // swallowed by the handler: no exception, no log line
    QCOMPARE(seen, QList<int>{1205});
    QVERIFY(!c.logLines.join('\n').contains("SQL Error"));
}

// On Firebird, committing the lock transaction leaves a note in LastDBError rather than an error,
// and the transaction is no longer active.
void TestAnyDBDataCore::lockTransactionCommitNote()
{
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    QCOMPARE(openRegistry(dm, c, dtFirebird), 0);
    dm.LockQuery()->setSQL("UPDATE users SET blocked = 0 WHERE uid = 1");
    dm.LockQuery()->execSQL();
    dm.CommitLockTransaction();
    QCOMPARE(dm.LastDBError(), QString("LockTransaction commited"));
    QVERIFY(!dm.LockTransaction()->active());
}

// ExecOnDB opens its own connection with the shared client credentials (on SQL Server without a
// LoginTimeout line), sets the session, runs the statement and returns the affected row count,
// here the 4 from the canned answer. Afterwards neither of the module's connections is left
// connected.
void TestAnyDBDataCore::execOnDB()
{
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    c.log->answerRowsAffected("DELETE FROM cons", 4);
    QCOMPARE(dm.ExecOnDB("srv:D:\\x\\zublicense.mdf", FirebirdAdminRole, false, dtMSSQL, "DELETE FROM cons"), 4);
    QCOMPARE(c.log->opens[0].toLines(),
             (QStringList{"DriverID=MSSQL", "Server=srv", "Database=zublicense", "Encrypt=yes", "TrustServerCertificate=no",
                          "User_Name=zubclient_WordlarkSQL", "Password=" + Secrets::value(Secrets::SharedClientPassword),
                          "ODBCDriver=" + dm.MSSQLDriverName()}));
    QCOMPARE(c.log->statementTexts(),
             (QStringList{"SET LOCK_TIMEOUT 200", "SET DATEFORMAT ymd", SnapshotQuery, "DELETE FROM cons"}));
    QVERIFY(!dm.Database2()->connected());
    QVERIFY(!dm.Database()->connected());

    // Other back-ends: path, role and nowait.
    Captured fb;
    attach(dm, fb);
    // With OS authentication the Firebird parameters carry the role and OSAuthent=Yes instead of
    // user and password; no canned row count, so 0 is returned.
    QCOMPARE(dm.ExecOnDB("host:/db/lic.fdb", FirebirdAdminRole, true, dtFirebird, "DELETE FROM cons"), 0);
    QCOMPARE(fb.log->opens[0].toLines(),
             (QStringList{"DriverID=FB", "Server=host", "Database=/db/lic.fdb", "RoleName=RDB$ADMIN", "OSAuthent=Yes"}));
    // The Firebird transaction is started with nowait.
    QVERIFY(fb.log->trace.contains("START NOWAIT"));

    // The next statement fails; ExecOnDB reports -1 and keeps the native code and kind for the
    // caller.
    fb.log->failNextStatement(DbException(dtFirebird, "Table unknown", TDBErrorKind::ekObjNotExists, 335544580));
    QCOMPARE(dm.ExecOnDB("host:/db/lic.fdb", FirebirdAdminRole, true, dtFirebird, "DELETE FROM nothere"), -1);
    QCOMPARE(dm.LastDBErrorCode(), 335544580);
    QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekObjNotExists);
}

void TestAnyDBDataCore::checkMSServerConnection_data()
{
    // The probe counts the server as reachable when it answered at all, as shown by a
    // missing-table error on the query; a failed open (server gone or login rejected) or any other
    // statement error counts as unreachable.
    QTest::addColumn<bool>("openFails");
    QTest::addColumn<TDBErrorKind>("kind");
    QTest::addColumn<bool>("expected");
    QTest::newRow("table missing: server answered") << false << TDBErrorKind::ekObjNotExists << true;
    QTest::newRow("server gone") << true << TDBErrorKind::ekServerGone << false;
    QTest::newRow("login rejected") << true << TDBErrorKind::ekUserPwdInvalid << false;
    QTest::newRow("other") << false << TDBErrorKind::ekOther << false;
}

// The probe connects to master with OS authentication and the given server and instance, then
// queries "dummy"; the same error, native code 4711, is raised either at the open or at the
// statement, and its kind decides the answer.
void TestAnyDBDataCore::checkMSServerConnection()
{
    QFETCH(bool, openFails);
    QFETCH(TDBErrorKind, kind);
    QFETCH(bool, expected);
    TAnyDBData dm;
    Captured c;
    attach(dm, c);
    const DbException e(dtMSSQL, "failure", kind, 4711);
    if (openFails)
        c.log->failNextOpen(e);
    else
        c.log->failNextStatement(e, "dummy");
    QCOMPARE(dm.CheckMSServerConnection("srv\\SQLEXPRESS"), expected);
    // opens[0] is recorded even when that open fails.
    QCOMPARE(c.log->opens[0].toLines(),
             (QStringList{"DriverID=MSSQL", "Server=srv\\SQLEXPRESS", "Database=master", "OSAuthent=Yes",
                          "LoginTimeout=3", "Encrypt=yes", "TrustServerCertificate=no", "ODBCDriver=" + dm.MSSQLDriverName()}));
    if (!openFails)
        QCOMPARE(c.log->statementTexts(), QStringList{"SELECT * FROM dummy"});
}

// Firebird events are registered only when OnEventAlert has a receiver; the loop runs the open
// once without and once with a handler.
void TestAnyDBDataCore::eventAlerterOnlyWhenHandled()
{
    for (bool handled : {false, true}) {
        TAnyDBData dm;
        Captured c;
        attach(dm, c);
        QStringList events;
        if (handled) {
            connect(&dm, &TAnyDBData::OnEventAlert, this,
                    [&](QObject *, const QString &name) { events << name; });
        }
        QCOMPARE(openRegistry(dm, c, dtFirebird), 0);
        QCOMPARE(c.log->trace.contains("EVENTS UPDATE1"), handled);
        // The Firebird transactions carry "nowait".
        QVERIFY(c.log->trace.contains("START NOWAIT"));
    }
}

void TestAnyDBDataCore::fetchOptions_data()
{
    // The fetch settings expected after DoSetFetchOptionsForQuery for each back-end: cursor kind,
    // rowset size, array DML size and whether all rows are fetched.
    QTest::addColumn<TDriverType>("driver");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("rowset");
    QTest::addColumn<int>("arrayDml");
    QTest::addColumn<bool>("fetchAll");
    QTest::newRow("FB") << dtFirebird << int(FetchOptions::Cursor::ForwardOnly) << 5000 << 10000 << true;
    QTest::newRow("MSSQL") << dtMSSQL << int(FetchOptions::Cursor::Default) << 5000 << 10000 << false;
    QTest::newRow("SQLite") << dtSQLite << int(FetchOptions::Cursor::Dynamic) << 200 << 2147483647 << false;
    // MySQL leaves the query as it was (here: the general query's settings).
    QTest::newRow("MySQL") << dtMySQL << int(FetchOptions::Cursor::ForwardOnly) << 1000 << 1000 << false;
}

// trimStrings is switched on first, so the check after the call shows it is cleared for every
// back-end, including MySQL, whose other settings stay as the query had them.
void TestAnyDBDataCore::fetchOptions()
{
    QFETCH(TDriverType, driver);
    QFETCH(int, cursor);
    QFETCH(int, rowset);
    QFETCH(int, arrayDml);
    QFETCH(bool, fetchAll);
    TAnyDBData dm;
    FetchOptions before = dm.Query()->fetchOptions();
    before.trimStrings = true;
    dm.Query()->setFetchOptions(before);
    TAnyDBData::DoSetFetchOptionsForQuery(dm.Query(), driver);
    const FetchOptions o = dm.Query()->fetchOptions();
    QCOMPARE(int(o.cursor), cursor);
    QCOMPARE(o.rowsetSize, rowset);
    QCOMPARE(o.arrayDmlSize, arrayDml);
    QCOMPARE(o.fetchAll, fetchAll);
    QVERIFY(!o.trimStrings);
}

// Destroying a module with pending work on its second transaction runs a probe query on data,
// commits, and closes last.
void TestAnyDBDataCore::destroyProbesAndCommits()
{
    // c is declared outside the block so the log survives the module and can be read after its
    // destructor has run.
    Captured c;
    {
        TAnyDBData dm;
        attach(dm, c);
        QCOMPARE(openRegistry(dm, c, dtFirebird), 0);
        dm.Query2()->setSQL("UPDATE users SET ver = 1");
        dm.Query2()->execSQL();
        QVERIFY(dm.Transaction2()->active());
        // Clearing the trace here leaves only what the destructor records.
        c.log->trace.clear();
    }
    // The first statement mentioning "FROM data" must be the probe, "SELECT FIRST 1 1 FROM data".
    QVERIFY(c.log->statementTexts().filter("FROM data").value(0).startsWith("SELECT FIRST 1 1 FROM data"));
    QVERIFY(c.log->trace.contains("COMMIT"));
    QCOMPARE(c.log->trace.last(), QString("CLOSE"));
}

// A QCoreApplication without GUI is enough; the tests that wait for queued log lines rely on its
// event loop through processEvents.
QTEST_GUILESS_MAIN(TestAnyDBDataCore)
#include "tst_anydbdata_core.moc"
