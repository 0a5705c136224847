// The set-up run on SQL Server, which cannot run here: what the run sends
// through the recording connection for a local and a remote server, with
// SQL and with Windows authentication, what it reports step by step and
// what it hands to the console; and how it ends when a step fails.

#include "AnyDBDataU.h"
#include "FTLanguage.h"
#include "RecordingBackend.h"
#include "RecordingReporter.h"
#include "Secrets.h"
#include "SetupDefaults.h"
#include "SetupRun.h"
#include "ZubExceptions.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Client = QStringLiteral("zubclient_WordlarkSQL");

// The statements that show which logins and databases the run made.
QStringList keyStatements(const RecordingLog &log)
{
    QStringList out;
    for (const QString &s : log.statementTexts()) {
        if (s.startsWith(QLatin1String("CREATE LOGIN \"")) || s.startsWith(QLatin1String("ALTER SERVER ROLE"))
            || s.startsWith(QLatin1String("CREATE DATABASE")))
            out << s;
    }
    return out;
}

QString createFileDatabase(const QString &name)
{
    const QString file = SetupDefaults::msSqlDataFolder() + name + QStringLiteral(".mdf");
    return QStringLiteral("CREATE DATABASE [%1] ON  PRIMARY ( NAME = N'%1', FILENAME = N'%2', SIZE = 131072KB , "
                          "MAXSIZE = UNLIMITED, FILEGROWTH = 65536KB);")
        .arg(name, file);
}

// What the console saw of the run.
struct ConsoleLog {
    QStringList calls;
    QString admin;
    QString adminPassword;
    QString phrases;
    QString stats = QStringLiteral("old-stats");
};

SetupRun::Console consoleFor(ConsoleLog &seen, bool connects = true)
{
    SetupRun::Console c;
    c.disconnect = [&seen] { seen.calls << QStringLiteral("disconnect"); };
    c.windowsAccount = [] { return QStringLiteral("OFFICE\\anna"); };
    c.applySettings = [&seen](const SetupSettings &s) {
        seen.calls << QStringLiteral("apply %1 %2").arg(int(s.driver)).arg(s.osAuth);
        seen.admin = s.adminUser;
        seen.adminPassword = s.adminPassword;
        seen.phrases = s.phrasesLocation;
        seen.stats = s.statsLocation;
    };
    c.restoreSettings = [&seen] { seen.calls << QStringLiteral("restore"); };
    c.connect = [&seen, connects](const QString &location, const QString &user, const QString &password) {
        seen.calls << QStringLiteral("connect %1 %2 %3").arg(location, user, password);
        return connects;
    };
    c.checkExistingDatabase = [&seen](const SetupSettings &s, const TAnyDBData *) {
        seen.calls << QStringLiteral("check %1 %2").arg(s.phrasesLocation, s.adminUser);
        return false;
    };
    return c;
}

SetupChoices choicesFor(TSetupServer server, bool windowsAuth)
{
    SetupChoices c;
    c.server = server;
    c.windowsAuth = windowsAuth;
    const QString host = server == TSetupServer::LocalMSSQL ? QStringLiteral("localhost") : QStringLiteral("dbsrv");
    c.sysUser = server == TSetupServer::RemoteMSSQL ? QStringLiteral("boss") : QString();
    c.sysPassword = server == TSetupServer::RemoteMSSQL ? QStringLiteral("bpw") : QStringLiteral("R7WKTZH-E5MVX");
    c.adminUser = QStringLiteral("dba");
    c.adminPassword = QStringLiteral("apw");
    c.phrasesLocation = SetupDefaults::selectedLocation(
        server, host, QString(), SetupDefaults::defaultField(server, TSetupField::Phrases));
    c.registryLocation = SetupDefaults::selectedLocation(
        server, host, QString(), SetupDefaults::defaultField(server, TSetupField::Registry));
    return c;
}

} // namespace

Q_DECLARE_METATYPE(TSetupServer)

class TestWizardRunMSSQL : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sequences_data();
    void sequences();
    void existingPhrasesDatabaseIsChecked();
    void failingStepEndsTheRun_data();
    void failingStepEndsTheRun();
    void folderThatCannotBeCreated();
    void emptyAdministratorPasswordIsRefused();
};

void TestWizardRunMSSQL::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestWizardRunMSSQL::sequences_data()
{
    QTest::addColumn<TSetupServer>("server");
    QTest::addColumn<bool>("windowsAuth");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("admin");
    QTest::addColumn<QString>("adminPassword");

    const QString clientLogin =
        QStringLiteral("CREATE LOGIN \"%1\" WITH PASSWORD = '%2';").arg(Client, TAnyDBData::sharedClientPassword());
    const QStringList withoutLogins{QStringLiteral("2"), QStringLiteral("2 done"), QStringLiteral("4"),
                                    QStringLiteral("4 done"), QStringLiteral("100")};
    // Local: the administrator is created by "sa" with the server roles to
    // create databases and logins; the databases are files in SQL Server's
    // data folder.
    QTest::newRow("local, SQL authentication")
        << TSetupServer::LocalMSSQL << false
        << QStringList{QStringLiteral("CREATE LOGIN \"dba\" WITH PASSWORD = 'apw';"),
                       QStringLiteral("ALTER SERVER ROLE dbcreator ADD MEMBER \"dba\";"),
                       QStringLiteral("ALTER SERVER ROLE securityadmin ADD MEMBER \"dba\";"), clientLogin,
                       createFileDatabase(QStringLiteral("zubphrases")),
                       createFileDatabase(QStringLiteral("zublicense"))}
        << (QStringList{QStringLiteral("0"), QStringLiteral("0 done"), QStringLiteral("1"), QStringLiteral("1 done")}
            + withoutLogins)
        << QStringLiteral("dba") << QStringLiteral("apw");
    // Remote: the server account is the console's administrator; only the
    // client login is made, and the databases are names on the server.
    QTest::newRow("remote, SQL authentication")
        << TSetupServer::RemoteMSSQL << false
        << QStringList{clientLogin, QStringLiteral("CREATE DATABASE [zubphrases];"),
                       QStringLiteral("CREATE DATABASE [zublicense];")}
        << (QStringList{QStringLiteral("1"), QStringLiteral("1 done")} + withoutLogins) << QStringLiteral("boss")
        << QStringLiteral("bpw");
    // Windows authentication: no logins; the current account administers.
    QTest::newRow("local, Windows authentication")
        << TSetupServer::LocalMSSQL << true
        << QStringList{createFileDatabase(QStringLiteral("zubphrases")),
                       createFileDatabase(QStringLiteral("zublicense"))}
        << withoutLogins << QStringLiteral("OFFICE\\anna") << QString();
    QTest::newRow("remote, Windows authentication")
        << TSetupServer::RemoteMSSQL << true
        << QStringList{QStringLiteral("CREATE DATABASE [zubphrases];"), QStringLiteral("CREATE DATABASE [zublicense];")}
        << withoutLogins << QStringLiteral("OFFICE\\anna") << QString();
}

void TestWizardRunMSSQL::sequences()
{
    QFETCH(TSetupServer, server);
    QFETCH(bool, windowsAuth);
    QFETCH(QStringList, statements);
    QFETCH(QStringList, steps);
    QFETCH(QString, admin);
    QFETCH(QString, adminPassword);

    TAnyDBData dm;
    auto log = std::make_shared<RecordingLog>();
    dm.setBackendFactory(RecordingBackend::factory(log));
    ConsoleLog seen;
    RecordingReporter reporter;
    const SetupChoices choices = choicesFor(server, windowsAuth);
    QVERIFY(SetupRun(&dm, consoleFor(seen), &reporter).run(choices));

    QCOMPARE(keyStatements(*log), statements);
    QCOMPARE(reporter.steps(), steps);
    // Every connection logs in as the account the kind and mode call for:
    // "sa" for the logins of a local server, then the administrator.
    QVERIFY(!log->opens.isEmpty());
    for (const ConnectionParams &p : std::as_const(log->opens)) {
        if (windowsAuth) {
            QCOMPARE(p.value(QStringLiteral("OSAuthent")), QStringLiteral("Yes"));
            QVERIFY(!p.contains(QStringLiteral("Password")));
        } else {
            QVERIFY(p.value(QStringLiteral("OSAuthent")) != QLatin1String("Yes"));
        }
    }
    if (server == TSetupServer::LocalMSSQL && !windowsAuth) {
        QCOMPARE(log->opens.first().value(QStringLiteral("User_Name")), QStringLiteral("sa"));
        QCOMPARE(log->opens.first().value(QStringLiteral("Password")),
                 Secrets::defaultValue(Secrets::MSSQLSetupPassword));
        QCOMPARE(log->opens.last().value(QStringLiteral("User_Name")), QStringLiteral("dba"));
    }
    if (server == TSetupServer::RemoteMSSQL) {
        for (const ConnectionParams &p : std::as_const(log->opens))
            QCOMPARE(p.value(QStringLiteral("Server")), QStringLiteral("dbsrv"));
    }

    // The console: disconnected first; its settings (back-end 1 with the
    // mode, the administrator, the phrases location, no statistics location
    // left behind) given only for the connection step, which opens the
    // registry with the administrator.
    QCOMPARE(seen.calls,
             (QStringList{QStringLiteral("disconnect"), QStringLiteral("apply 1 %1").arg(windowsAuth),
                          QStringLiteral("connect %1 %2 %3").arg(choices.registryLocation, admin, adminPassword)}));
    QCOMPARE(seen.admin, admin);
    QCOMPARE(seen.adminPassword, adminPassword);
    QCOMPARE(seen.phrases, choices.phrasesLocation);
    QVERIFY(seen.stats.isEmpty());
}

// An existing phrases database is kept and checked at the chosen location
// with the run's administrator, before the console takes any setting.
void TestWizardRunMSSQL::existingPhrasesDatabaseIsChecked()
{
    TAnyDBData dm;
    auto log = std::make_shared<RecordingLog>();
    dm.setBackendFactory(RecordingBackend::factory(log));
    log->answer(QStringLiteral("sys.databases WHERE name = 'zubphrases'"), {QStringLiteral("name")},
                {{QStringLiteral("zubphrases")}});
    ConsoleLog seen;
    RecordingReporter reporter;
    const SetupChoices choices = choicesFor(TSetupServer::RemoteMSSQL, false);
    QVERIFY(SetupRun(&dm, consoleFor(seen), &reporter).run(choices));

    QVERIFY(!keyStatements(*log).contains(QStringLiteral("CREATE DATABASE [zubphrases];")));
    QVERIFY(keyStatements(*log).contains(QStringLiteral("CREATE DATABASE [zublicense];")));
    QCOMPARE(reporter.steps().mid(2, 4), (QStringList{QStringLiteral("2"), QStringLiteral("2 done"),
                                                      QStringLiteral("10"), QStringLiteral("10 done")}));
    QCOMPARE(seen.calls.mid(0, 3), (QStringList{QStringLiteral("disconnect"), QStringLiteral("check dbsrv:zubphrases boss"),
                                                QStringLiteral("apply 1 0")}));
}

void TestWizardRunMSSQL::failingStepEndsTheRun_data()
{
    QTest::addColumn<QString>("failing");   // statement pattern that fails (empty: the connection step)
    QTest::addColumn<int>("failedStep");
    QTest::addColumn<QString>("errorStart"); // how the error text begins
    QTest::addColumn<QStringList>("calls");  // what the console saw
    const QString connect = QStringLiteral("connect %registry dba apw");
    QTest::newRow("administrator login") << QStringLiteral("FROM sys.server_principals WHERE name = 'dba'") << 0
                                         << QStringLiteral("The user name or password is invalid")
                                         << QStringList{QStringLiteral("disconnect")};
    QTest::newRow("client login") << QStringLiteral("WHERE name = 'zubclient_WordlarkSQL'") << 1
                                  << QStringLiteral("The user name or password is invalid")
                                  << QStringList{QStringLiteral("disconnect")};
    // The console had the run's settings for its connection step: it gets
    // its own back before the error shows.
    QTest::newRow("connection step") << QString() << 4 << QStringLiteral("The license database could not be opened")
                                     << QStringList{QStringLiteral("disconnect"), QStringLiteral("apply 1 0"), connect,
                                                    QStringLiteral("restore")};
}

// The step's line gets its error and the run ends there: nothing of the
// later steps is sent.
void TestWizardRunMSSQL::failingStepEndsTheRun()
{
    QFETCH(QString, failing);
    QFETCH(int, failedStep);
    QFETCH(QString, errorStart);
    QFETCH(QStringList, calls);
    TAnyDBData dm;
    auto log = std::make_shared<RecordingLog>();
    dm.setBackendFactory(RecordingBackend::factory(log));
    if (!failing.isEmpty())
        log->failNextStatement(DbException(dtMSSQL, QStringLiteral("Login failed for user 'sa'."), TDBErrorKind::ekUserPwdInvalid,
                                           18456),
                               failing);
    ConsoleLog seen;
    RecordingReporter reporter;
    const SetupChoices choices = choicesFor(TSetupServer::LocalMSSQL, false);
    QVERIFY(!SetupRun(&dm, consoleFor(seen, false), &reporter).run(choices));
    calls.replaceInStrings(QStringLiteral("%registry"), choices.registryLocation);
    QCOMPARE(seen.calls, calls);

    QCOMPARE(reporter.reports.last().statusId, failedStep);
    QVERIFY(reporter.reports.last().error);
    QVERIFY2(reporter.lastError().startsWith(errorStart), qPrintable(reporter.lastError()));
    if (!failing.isEmpty()) {
        QVERIFY(reporter.lastError().contains(QStringLiteral("Login failed for user 'sa'.")));
        QVERIFY(!log->statementTexts().filter(QStringLiteral("sys.databases")).size());
    }
}

// A database folder on this machine that cannot be made: text 428 in the
// error box (status -2) before anything is created.
void TestWizardRunMSSQL::folderThatCannotBeCreated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TAnyDBData dm;
    auto log = std::make_shared<RecordingLog>();
    dm.setBackendFactory(RecordingBackend::factory(log));
    ConsoleLog seen;
    RecordingReporter reporter;
    SetupChoices choices = choicesFor(TSetupServer::LocalMSSQL, true);
    choices.phrasesLocation = dir.filePath(QStringLiteral("file/sub/zubphrases.mdf"));
    QVERIFY(!SetupRun(&dm, consoleFor(seen), &reporter).run(choices));
    QCOMPARE(reporter.reports.last().statusId, int(SetupRun::ErrorNoLine));
    QCOMPARE(reporter.lastError(), QStringLiteral("The folder for the database could not be created."));
    QVERIFY(log->statementTexts().isEmpty());
}

// The console logs in with the administrator's password: a run without one
// is refused before anything happens on the server, with the reason.
void TestWizardRunMSSQL::emptyAdministratorPasswordIsRefused()
{
    TAnyDBData dm;
    auto log = std::make_shared<RecordingLog>();
    dm.setBackendFactory(RecordingBackend::factory(log));
    ConsoleLog seen;
    RecordingReporter reporter;
    SetupChoices choices = choicesFor(TSetupServer::LocalMSSQL, false);
    choices.adminPassword.clear();
    QVERIFY(!SetupRun(&dm, consoleFor(seen), &reporter).run(choices));
    QCOMPARE(reporter.steps(), QStringList{QStringLiteral("-2 error")});
    QVERIFY2(reporter.lastError().startsWith(QStringLiteral("Please enter a password for the administrator")),
             qPrintable(reporter.lastError()));
    QVERIFY(log->opens.isEmpty());
    QVERIFY(seen.calls.isEmpty());
}

QTEST_GUILESS_MAIN(TestWizardRunMSSQL)
#include "tst_wizardrun_mssql.moc"
