// SQL Server creation and login statements, captured through the recording
// connection (SQL Server cannot run here), and the quoting of names and
// passwords for every back-end.

#include "AnyDBDataU.h"
#include "MSSQLTrace.h"
#include "DbScript.h"
#include "RecordingBackend.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QtTest>

using MSSQLTrace::autocommitStatements;
using MSSQLTrace::scriptStatements;

namespace {

// The fixed client login name that the expected statements use.
const QString Client = QStringLiteral("zubclient_WordlarkSQL");
// The fixed administration login name that the expected statements use.
const QString Admin = QStringLiteral("zub_sql_admin");
// What a SQL Server session asks after connecting: may it read in snapshot isolation.
const QString SnapshotQuery = QStringLiteral("SELECT snapshot_isolation_state FROM sys.databases WHERE name = DB_NAME()");

// The statements of "login with database user" for one login.
QStringList loginStatements(const QString &name, const QString &password, bool withLevels)
{
    // Builds the bracketed statements in the order they are sent. With withLevels the ALTER grant
    // on levels is added as the sixth statement. Names are inserted as given, so callers pass
    // plain names.
    QStringList s{
        QStringLiteral("CREATE LOGIN [%1] WITH PASSWORD = '%2'").arg(name, password),
        QStringLiteral("CREATE USER [%1] FOR LOGIN [%1];").arg(name),
        QStringLiteral("ALTER ROLE db_datareader ADD MEMBER [%1];").arg(name),
        QStringLiteral("ALTER ROLE db_datawriter ADD MEMBER [%1];").arg(name),
        QStringLiteral("GRANT EXECUTE TO [%1]").arg(name),
    };
    if (withLevels)
        s << QStringLiteral("GRANT ALTER ON levels TO [%1]").arg(name);
    return s;
}

} // namespace

// None of these tests needs a server. Each one swaps in the recording backend and compares the
// statement texts, connection parameters and trace that it captures.
class TestDbCreateMSSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void phrasesCreation_data();
    void phrasesCreation();
    void existingDatabase();
    void failedCreationRemovesTheDatabase();
    void sharedPasswordReachesLoginsAndOpens();
    void statisticsCreation();
    void createUser_data();
    void createUser();
    void grantAndRevoke();
    void grantForExistingUserFails();
    void quoting_data();
    void quoting();

private:
    // Installs a backend factory that writes into a new log and returns that log. Call it before
    // the first use of a connection. The log is shared, so it keeps filling after this returns.
    std::shared_ptr<RecordingLog> attach(TAnyDBData &dm)
    {
        auto log = std::make_shared<RecordingLog>();
        dm.setBackendFactory(RecordingBackend::factory(log));
        return log;
    }
};

void TestDbCreateMSSQL::phrasesCreation_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QStringList>("head");
    QTest::addColumn<bool>("reconnectAfterScript");
    // "srv" is the server and "zubphrases" is the database name. The bare form creates the
    // database with default files.
    QTest::newRow("bare name") << QStringLiteral("srv:zubphrases")
                               << QStringList{QStringLiteral("CREATE DATABASE [zubphrases];"),
                                              QStringLiteral("ALTER DATABASE [zubphrases] SET ALLOW_SNAPSHOT_ISOLATION ON;")}
                               << false;
    // From a file path, the database name is the file's base name, here "zubphrases". The
    // statements give the file and its sizes and add an explicit USE.
    QTest::newRow("file path")
        << QStringLiteral("srv:D:\\data\\zubphrases.mdf")
        << QStringList{QStringLiteral("CREATE DATABASE [zubphrases] ON  PRIMARY ( NAME = N'zubphrases', FILENAME = "
                                      "N'D:\\data\\zubphrases.mdf', SIZE = 131072KB , MAXSIZE = UNLIMITED, FILEGROWTH = "
                                      "65536KB);"),
                       QStringLiteral("USE [zubphrases]"),
                       QStringLiteral("ALTER DATABASE [zubphrases] SET ALLOW_SNAPSHOT_ISOLATION ON;")}
        << true;
}

void TestDbCreateMSSQL::phrasesCreation()
{
    QFETCH(QString, location);
    QFETCH(QStringList, head);
    QFETCH(bool, reconnectAfterScript);
    TAnyDBData dm;
    auto log = attach(dm);
    QCOMPARE(dm.CreatePhrasesDatabase(location, TAnyDBData::PhrasesVersion, QStringLiteral("sa"), QStringLiteral("pw"),
                                      false, dtMSSQL, true),
             int(TAnyDBData::orOk));

    // Order of the expected statements: VIEW ANY DEFINITION for the three logins, the existence
    // lookup, the head, the CREATEDB1 script, the logins for client, admin and the given "sa", the
    // session setup, and finally the options and levels rows.
    QStringList expected{
        QStringLiteral("GRANT VIEW ANY DEFINITION TO \"%1\";").arg(Client),
        QStringLiteral("GRANT VIEW ANY DEFINITION TO \"sa\";"),
        QStringLiteral("GRANT VIEW ANY DEFINITION TO \"%1\";").arg(Admin),
        QStringLiteral("SELECT * FROM sys.databases WHERE name = 'zubphrases'"),
    };
    expected << head;
    const QStringList script = scriptStatements(QStringLiteral("CREATEDB1"));
    // Guards against an empty or missing script making the comparison pass trivially.
    QVERIFY(script.size() > 20);
    expected << script;
    expected << loginStatements(Client, Secrets::value(Secrets::SharedClientPassword), true);
    expected << loginStatements(Admin, Secrets::value(Secrets::AdminLoginPassword), true);
    expected << loginStatements(QStringLiteral("sa"), QStringLiteral("pw"), true);
    expected << QStringLiteral("SET LOCK_TIMEOUT 200") << QStringLiteral("SET DATEFORMAT ymd") << SnapshotQuery
             << QStringLiteral("INSERT INTO options (version) VALUES(18000003)")
             << QStringLiteral("INSERT INTO levels (\"desc\", hk) VALUES(N'', 0)");
    QCOMPARE(log->statementTexts(), expected);

    // The master connection first, then the new database.
    QCOMPARE(log->opens.size(), 2);
    QCOMPARE(log->opens.first().value(QStringLiteral("Database")), QStringLiteral("master"));
    // Encrypted with the certificate checked, the wizard's "sa" login too.
    QCOMPARE(log->opens.first().value(QStringLiteral("Encrypt")), QStringLiteral("yes"));
    QCOMPARE(log->opens.first().value(QStringLiteral("TrustServerCertificate")), QStringLiteral("no"));
    // The master connection has a three-second login timeout.
    QCOMPARE(log->opens.first().value(QStringLiteral("LoginTimeout")), QStringLiteral("3"));
    QCOMPARE(log->opens.last().value(QStringLiteral("Database")), QStringLiteral("zubphrases"));
    // The reconnect comes before the script in the bare form, after it in the file form.
    const int reopen = log->trace.lastIndexOf(QStringLiteral("OPEN"));
    int firstScript = -1;
    for (int i = 0; i < log->trace.size() && firstScript < 0; ++i) {
        if (log->trace.at(i).contains(QLatin1String("DecodeUTF8String")))
            firstScript = i;
    }
    // Index 0 is the master OPEN, so the script cannot be found there.
    QVERIFY(firstScript > 0);
    // Bare row: the reconnect comes before the script, so the result is false. File row: it comes
    // after, so the result is true.
    QCOMPARE(reopen > firstScript, reconnectAfterScript);
    // SQL Server refuses CREATE and ALTER DATABASE inside a transaction:
    // exactly those run in autocommit mode, and the session leaves it again.
    QCOMPARE(autocommitStatements(log->trace), head);
    // The last AUTOCOMMIT entry must be OFF, so later statements run in transactions again.
    QCOMPARE(log->trace.filter(QStringLiteral("AUTOCOMMIT")).last(), QStringLiteral("AUTOCOMMIT OFF"));
}

// A creation that fails after CREATE DATABASE (here: a statement of the
// schema script) removes the database again on the master connection, so
// the next attempt does not find a half-made one; the creation's own error
// is what the caller hears.
void TestDbCreateMSSQL::failedCreationRemovesTheDatabase()
{
    TAnyDBData dm;
    auto log = attach(dm);
    // Fails the next statement containing "CREATE TABLE" with server error 1105, in the middle of
    // the schema script.
    log->failNextStatement(DbException(dtMSSQL, QStringLiteral("no space"), TDBErrorKind::ekOther, 1105),
                           QStringLiteral("CREATE TABLE"));
    QCOMPARE(dm.CreatePhrasesDatabase(QStringLiteral("srv:zubphrases"), TAnyDBData::PhrasesVersion,
                                      QStringLiteral("sa"), QStringLiteral("pw"), false, dtMSSQL, true),
             int(TAnyDBData::orFailed));
    // The cleanup drop must not overwrite the message of the failure.
    QCOMPARE(dm.LastDBError(), QStringLiteral("no space"));
    const QString drop = QStringLiteral("IF DB_ID('zubphrases') IS NOT NULL DROP DATABASE [zubphrases];");
    // The drop is the last statement, runs on the master connection and in autocommit mode.
    QCOMPARE(log->statementTexts().last(), drop);
    QCOMPARE(log->opens.last().value(QStringLiteral("Database")), QStringLiteral("master"));
    QCOMPARE(autocommitStatements(log->trace).last(), drop);
}

// The shared client password set for the process is the one the creation
// gives the client login and the one a phrases open logs in with.
void TestDbCreateMSSQL::sharedPasswordReachesLoginsAndOpens()
{
    // Resets the process-wide password however the test ends, so later tests use the default
    // again.
    const auto restore = qScopeGuard([] { TAnyDBData::setSharedClientPassword(QString()); });
    TAnyDBData::setSharedClientPassword(QStringLiteral("site'pw"));
    TAnyDBData dm;
    auto log = attach(dm);
    QCOMPARE(dm.CreatePhrasesDatabase(QStringLiteral("srv:zubphrases"), TAnyDBData::PhrasesVersion,
                                      QStringLiteral("sa"), QStringLiteral("pw"), false, dtMSSQL, true),
             int(TAnyDBData::orOk));
    // The quote in the password is doubled inside the literal.
    QVERIFY(log->statementTexts().contains(QStringLiteral("CREATE LOGIN [%1] WITH PASSWORD = 'site''pw'").arg(Client)));

    // Clears earlier opens, so only the open below is counted.
    log->opens.clear();
    dm.OpenPhrasesDatabase(QStringLiteral("srv:zubphrases"), ZubUserRole, false, dtMSSQL, false, false);
    QCOMPARE(log->opens.size(), 1);
    QCOMPARE(log->opens.first().value(QStringLiteral("User_Name")), Client);
    QCOMPARE(log->opens.first().value(QStringLiteral("Password")), QStringLiteral("site'pw"));

    log->opens.clear();
    // ExecOnDB with an empty user also logs in with the shared password and returns 0 on success.
    QCOMPARE(dm.ExecOnDB(QStringLiteral("srv:zubphrases"), QString(), false, dtMSSQL, QStringLiteral("SELECT 1")), 0);
    QCOMPARE(log->opens.first().value(QStringLiteral("Password")), QStringLiteral("site'pw"));
}

void TestDbCreateMSSQL::existingDatabase()
{
    TAnyDBData dm;
    auto log = attach(dm);
    // Queries on sys.databases now return one row "zubphrases", so the existence check finds the
    // database.
    log->answer(QStringLiteral("sys.databases"), {QStringLiteral("name")}, {{QStringLiteral("zubphrases")}});
    QCOMPARE(dm.CreatePhrasesDatabase(QStringLiteral("srv:zubphrases"), TAnyDBData::PhrasesVersion, QString(),
                                      QString(), true, dtMSSQL, true),
             int(TAnyDBData::orAlreadyExists));
    // Once the database is found, nothing is created or inserted.
    for (const QString &s : log->statementTexts()) {
        QVERIFY2(!s.startsWith(QLatin1String("CREATE")) && !s.startsWith(QLatin1String("INSERT")), qPrintable(s));
    }
    QCOMPARE(log->opens.first().value(QStringLiteral("OSAuthent")), QStringLiteral("Yes"));
}

// Statistics: the file form, logins for the two fixed names only (not the
// given administrator), then the options row and the reconnect.
void TestDbCreateMSSQL::statisticsCreation()
{
    TAnyDBData dm;
    auto log = attach(dm);
    QCOMPARE(dm.CreateStatsDatabase(QStringLiteral("srv:D:\\data\\zubstats.mdf"), TAnyDBData::StatsVersion,
                                    QStringLiteral("sa"), QStringLiteral("pw"), false, dtMSSQL),
             int(TAnyDBData::orOk));
    const QStringList all = log->statementTexts();
    QVERIFY(all.contains(QStringLiteral("CREATE DATABASE [zubstats] ON  PRIMARY ( NAME = N'zubstats', FILENAME = "
                                        "N'D:\\data\\zubstats.mdf', SIZE = 131072KB , MAXSIZE = UNLIMITED, FILEGROWTH = "
                                        "65536KB);")));
    QStringList tail;
    // Unlike the phrases form, these names are unbracketed and GRANT EXECUTE uses double quotes.
    // Logins are made only for the two fixed names, not for "sa".
    for (const QString &name : {Client, Admin}) {
        const QString pw = name == Client ? Secrets::value(Secrets::SharedClientPassword)
                                          : Secrets::value(Secrets::AdminLoginPassword);
        tail << QStringLiteral("CREATE LOGIN %1 WITH PASSWORD = '%2'").arg(name, pw)
             << QStringLiteral("CREATE USER %1 FOR LOGIN %1;").arg(name)
             << QStringLiteral("ALTER ROLE db_datareader ADD MEMBER %1;").arg(name)
             << QStringLiteral("ALTER ROLE db_datawriter ADD MEMBER %1;").arg(name)
             << QStringLiteral("GRANT EXECUTE TO \"%1\"").arg(name);
    }
    tail << QStringLiteral("INSERT INTO options (version) VALUES(16000086)") << QStringLiteral("SET LOCK_TIMEOUT 200")
         << QStringLiteral("SET DATEFORMAT ymd") << SnapshotQuery;
    // Compares only the last tail.size() statements, since the schema script comes before them.
    QCOMPARE(all.mid(all.size() - tail.size()), tail);
    QCOMPARE(log->opens.last().value(QStringLiteral("Database")), QStringLiteral("zubstats"));
    // The object stays connected to the new statistics database.
    QVERIFY(dm.Database()->connected());
}

void TestDbCreateMSSQL::createUser_data()
{
    QTest::addColumn<QString>("sysUser");
    QTest::addColumn<QString>("loginType"); // the server principal's type; empty: no such login
    QTest::addColumn<bool>("fromWindows");
    QTest::addColumn<QString>("failing");   // a statement that the server refuses
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("loginAs");
    QTest::addColumn<QStringList>("statements");
    // Logins are looked up among the server principals, not the users of master.
    const QString check = QStringLiteral("SELECT type FROM sys.server_principals WHERE name = 'joe';");
    // An empty sysUser connects as "sa". A new login gets the server roles dbcreator and
    // securityadmin.
    QTest::newRow("new, as sa") << QString() << QString() << false << QString() << true << QStringLiteral("sa")
                                << QStringList{check,
                                               QStringLiteral("CREATE LOGIN \"joe\" WITH PASSWORD = 'pw';"),
                                               QStringLiteral("GRANT VIEW ANY DEFINITION TO \"joe\";"),
                                               QStringLiteral("ALTER SERVER ROLE dbcreator ADD MEMBER \"joe\";"),
                                               QStringLiteral("ALTER SERVER ROLE securityadmin ADD MEMBER \"joe\";")};
    QTest::newRow("existing SQL login gets the typed password")
        << QStringLiteral("boss") << QStringLiteral("S") << false << QString() << true << QStringLiteral("boss")
        << QStringList{check, QStringLiteral("ALTER LOGIN \"joe\" WITH PASSWORD = 'pw';")};
    // A Windows login has no password to set, so unless the call comes from Windows it fails with
    // "exists already".
    QTest::newRow("existing Windows login: no password to set")
        << QStringLiteral("boss") << QStringLiteral("U") << false << QString() << false << QStringLiteral("boss")
        << QStringList{check};
    // From Windows the connection carries no user name, and the existing Windows login is kept as
    // it is.
    QTest::newRow("existing Windows login from Windows: kept")
        << QStringLiteral("boss") << QStringLiteral("U") << true << QString() << true << QString()
        << QStringList{check};
    QTest::newRow("refused CREATE LOGIN is a failure")
        << QStringLiteral("boss") << QString() << false << QStringLiteral("CREATE LOGIN") << false
        << QStringLiteral("boss") << QStringList{check, QStringLiteral("CREATE LOGIN \"joe\" WITH PASSWORD = 'pw';")};
}

void TestDbCreateMSSQL::createUser()
{
    QFETCH(QString, sysUser);
    QFETCH(QString, loginType);
    QFETCH(bool, fromWindows);
    QFETCH(QString, failing);
    QFETCH(bool, result);
    QFETCH(QString, loginAs);
    QFETCH(QStringList, statements);
    TAnyDBData dm;
    auto log = attach(dm);
    // Without an answer the lookup returns no rows, so the login counts as new.
    if (!loginType.isEmpty())
        log->answer(QStringLiteral("sys.server_principals"), {QStringLiteral("type")}, {{loginType}});
    if (!failing.isEmpty())
        log->failNextStatement(DbException(dtMSSQL, QStringLiteral("refused"), TDBErrorKind::ekOther, 15247),
                               failing);
    QCOMPARE(dm.CreateUser(sysUser, QStringLiteral("syspw"), QStringLiteral("joe"), QStringLiteral("pw"),
                           QStringLiteral("srv"), fromWindows, true, dtMSSQL),
             result);
    QCOMPARE(log->statementTexts(), statements);
    if (!result)
        QVERIFY(!dm.LastDBError().isEmpty());
    if (loginType == QLatin1String("U") && !fromWindows)
        QVERIFY2(dm.LastDBError().contains(QLatin1String("exists already")), qPrintable(dm.LastDBError()));
    QCOMPARE(log->opens.first().value(QStringLiteral("User_Name")), loginAs);
    QCOMPARE(log->opens.first().value(QStringLiteral("Database")), QStringLiteral("master"));
    // CreateUser leaves its master connection closed.
    QVERIFY(!dm.Database2()->connected());
}

// The rights on a database, with the older servers' fallback where the
// ALTER ROLE form fails.
void TestDbCreateMSSQL::grantAndRevoke()
{
    TAnyDBData dm;
    auto log = attach(dm);
    // Makes the first ALTER ROLE db_datareader fail, so the sp_addrolemember form follows it. The
    // later role statements still use ALTER ROLE.
    log->failNextStatement(DbException(dtMSSQL, QStringLiteral("old server"), TDBErrorKind::ekOther, 102),
                           QStringLiteral("ALTER ROLE db_datareader"));
    QVERIFY(dm.GrantAccessToUser(QStringLiteral("srv:zubphrases"), QStringLiteral("sa"), QStringLiteral("pw"),
                                 QStringLiteral("joe"), true, false, dtMSSQL));
    QCOMPARE(log->opens.first().value(QStringLiteral("Database")), QStringLiteral("zubphrases"));
    // Unlike the master connection during creation, this open sets no LoginTimeout.
    QVERIFY(!log->opens.first().contains(QStringLiteral("LoginTimeout")));
    // The first flag set to true adds the securityadmin membership at the start.
    QCOMPARE(log->statementTexts(),
             (QStringList{QStringLiteral("ALTER SERVER ROLE securityadmin ADD MEMBER \"joe\";"),
                          QStringLiteral("CREATE USER \"joe\" FOR LOGIN \"joe\";"),
                          QStringLiteral("ALTER ROLE db_datareader ADD MEMBER \"joe\";"),
                          QStringLiteral("sp_addrolemember 'db_datareader', 'joe';"),
                          QStringLiteral("ALTER ROLE db_datawriter ADD MEMBER \"joe\";"),
                          QStringLiteral("GRANT EXECUTE TO \"joe\";"), QStringLiteral("GRANT ALTER ON levels TO [joe]")}));

    // Only the statements are cleared; the recorded opens are kept.
    log->statements.clear();
    QVERIFY(dm.RevokeAccessFromUser(QStringLiteral("srv:zubphrases"), QStringLiteral("sa"), QStringLiteral("pw"),
                                    QStringLiteral("joe"), false, false, dtMSSQL));
    QCOMPARE(log->statementTexts(), (QStringList{QStringLiteral("ALTER ROLE db_datareader DROP MEMBER \"joe\";"),
                                                 QStringLiteral("ALTER ROLE db_datawriter DROP MEMBER \"joe\";"),
                                                 QStringLiteral("DROP USER \"joe\";")}));
}

void TestDbCreateMSSQL::grantForExistingUserFails()
{
    TAnyDBData dm;
    auto log = attach(dm);
    // A refused CREATE USER ends the grant, so nothing after it is sent and its message is the
    // error reported.
    log->failNextStatement(DbException(dtMSSQL, QStringLiteral("exists"), TDBErrorKind::ekOther, 15023),
                           QStringLiteral("CREATE USER"));
    QVERIFY(!dm.GrantAccessToUser(QStringLiteral("srv:zubphrases"), QString(), QString(), QStringLiteral("joe"),
                                  false, true, dtMSSQL));
    QCOMPARE(dm.LastDBError(), QStringLiteral("exists"));
    QCOMPARE(log->statementTexts().size(), 1);
}

// A quote character in a name or password cannot end its token.
void TestDbCreateMSSQL::quoting_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    // Contains each quote character the back-ends use, plus a backslash.
    const QString evil = QStringLiteral("a'b\"c]d`e\\f");
    // Only the single quote is doubled.
    QTest::newRow("string") << sqlQuotedString(evil) << QStringLiteral("'a''b\"c]d`e\\f'");
    // Only the double quote is doubled.
    QTest::newRow("identifier") << sqlQuotedIdentifier(evil) << QStringLiteral("\"a'b\"\"c]d`e\\f\"");
    // Only the closing bracket is doubled.
    QTest::newRow("bracketed") << msSqlBracketedName(evil) << QStringLiteral("[a'b\"c]]d`e\\f]");
    // For MySQL strings the single quote is doubled and the backslash is left as it is.
    QTest::newRow("mysql string") << mySqlQuotedString(evil) << QStringLiteral("'a''b\"c]d`e\\f'");
    // Only the backtick is doubled.
    QTest::newRow("mysql name") << mySqlQuotedName(evil) << QStringLiteral("`a'b\"c]d``e\\f`");
    // The Firebird user is trimmed and upper-cased, and its double quote is doubled.
    QTest::newRow("firebird user") << firebirdQuotedUser(QStringLiteral(" jo\"e ")) << QStringLiteral("\"JO\"\"E\"");

    // Through the statements the module sends.
    TAnyDBData dm;
    auto log = std::make_shared<RecordingLog>();
    dm.setBackendFactory(RecordingBackend::factory(log));
    dm.CreateUser(QString(), QStringLiteral("x"), QStringLiteral("j'o\"e]"), QStringLiteral("p'w"),
                  QStringLiteral("srv"), false, false, dtMSSQL);
    // Sets the phrases connection's parameters by hand and opens it, so CreateLoginWithDBUser runs
    // on a connected database.
    dm.Database()->params() = ConnectionParams{{"DriverID", "MSSQL"}, {"Server", "srv"}, {"Database", "zubphrases"}};
    dm.Database()->open();
    dm.CreateLoginWithDBUser(QStringLiteral("j'o\"e]"), QStringLiteral("p'w"), true);
    const QStringList s = log->statementTexts();
    // s.value returns an empty string for a missing index, so a short log makes the row fail
    // instead of crashing. Indexes 3 and 8 are the first and last of the six statements that
    // loginStatements lists with levels.
    QTest::newRow("lookup") << s.value(0) << QStringLiteral("SELECT type FROM sys.server_principals WHERE name = 'j''o\"e]';");
    QTest::newRow("create login") << s.value(1)
                                  << QStringLiteral("CREATE LOGIN \"j'o\"\"e]\" WITH PASSWORD = 'p''w';");
    QTest::newRow("login bracketed") << s.value(3) << QStringLiteral("CREATE LOGIN [j'o\"e]]] WITH PASSWORD = 'p''w'");
    QTest::newRow("levels") << s.value(8) << QStringLiteral("GRANT ALTER ON levels TO [j'o\"e]]]");
}

void TestDbCreateMSSQL::quoting()
{
    QFETCH(QString, got);
    QFETCH(QString, expected);
    // Each row compares a text built at data time with its expected quoted form.
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestDbCreateMSSQL)
#include "tst_dbcreate_mssql.moc"
