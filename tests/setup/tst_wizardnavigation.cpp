// The configuration wizard's page rules and field rules without widgets:
// where "Next" and "Back" go for every server kind and mode, and the
// defaults and locations of every kind.

#include "SetupDefaults.h"
#include "WizardNavigation.h"

#include <QtTest>

Q_DECLARE_METATYPE(TSetupServer)
Q_DECLARE_METATYPE(TWizPage)

namespace {

const char *pageName(TWizPage p)
{
    static const char *names[] = {"Kind", "Welcome", "Driver", "Sys", "Admin", "Path", "Work", "Finish"};
    return names[int(p)];
}

} // namespace

class TestWizardNavigation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void forwardAndBack_data();
    void forwardAndBack();
    void welcomeChoosesLocalServer_data();
    void welcomeChoosesLocalServer();
    void captions();
    void kindChoices();
    void pageFields_data();
    void pageFields();
    void locations_data();
    void locations();
    void defaults_data();
    void defaults();
};

void TestWizardNavigation::forwardAndBack_data()
{
    QTest::addColumn<TSetupServer>("server");
    QTest::addColumn<bool>("windowsAuth");
    QTest::addColumn<bool>("mac");
    QTest::addColumn<QString>("pages");

    // SQL Server: the welcome page decides local and the mode; the driver
    // page may then turn to a remote server (which chooses SQL
    // authentication). The walk below starts after the welcome page with the
    // state as the driver page left it.
    QTest::newRow("local, Windows authentication")
        << TSetupServer::LocalMSSQL << true << false << "Kind Welcome Driver Path Work Finish";
    QTest::newRow("local, SQL authentication")
        << TSetupServer::LocalMSSQL << false << false << "Kind Welcome Driver Sys Admin Path Work Finish";
    QTest::newRow("Mac installations skip the driver page")
        << TSetupServer::LocalMSSQL << false << true << "Kind Welcome Sys Admin Path Work Finish";
    QTest::newRow("remote skips the administrator page")
        << TSetupServer::RemoteMSSQL << false << false << "Kind Welcome Driver Sys Path Work Finish";
    QTest::newRow("remote, Windows authentication")
        << TSetupServer::RemoteMSSQL << true << false << "Kind Welcome Driver Path Work Finish";
    QTest::newRow("Firebird server") << TSetupServer::FirebirdServer << false << false
                                     << "Kind Sys Admin Path Work Finish";
    QTest::newRow("MariaDB/MySQL server") << TSetupServer::MySQLServer << false << false
                                          << "Kind Sys Admin Path Work Finish";
    QTest::newRow("local Firebird files") << TSetupServer::FirebirdLocal << false << false << "Kind Path Work Finish";
}

// "Next" walks the kind's pages; "Back" from every page of the walk up to
// the locations returns to the page before it in the walk (so "Back" never
// shows a page the way forward skipped). From the progress and the last
// page "Back" returns to the locations.
void TestWizardNavigation::forwardAndBack()
{
    QFETCH(TSetupServer, server);
    QFETCH(bool, windowsAuth);
    QFETCH(bool, mac);
    QFETCH(QString, pages);

    // The state as the user leaves it on each page: the welcome page resets
    // to a local server, the driver page may change it again.
    TWizState state;
    state.server = server;
    state.macCheck = mac;
    QStringList walked{QStringLiteral("Kind")};
    TWizPage p = TWizPage::Kind;
    while (p != TWizPage::Finish && walked.size() < 20) {
        p = WizardNavigation::next(p, state);
        if (p == TWizPage::Driver) {
            state.server = server;
            state.windowsAuth = windowsAuth;
        }
        walked << QString::fromLatin1(pageName(p));
    }
    QCOMPARE(walked.join(u' '), pages);

    const QStringList names{"Kind", "Welcome", "Driver", "Sys", "Admin", "Path", "Work", "Finish"};
    for (int i = walked.indexOf(QStringLiteral("Path")); i > 0; --i) {
        const auto page = TWizPage(names.indexOf(walked.at(i)));
        QCOMPARE(QString::fromLatin1(pageName(WizardNavigation::previous(page, state))), walked.at(i - 1));
    }
    QCOMPARE(WizardNavigation::previous(TWizPage::Work, state), TWizPage::Path);
    QCOMPARE(WizardNavigation::previous(TWizPage::Finish, state), TWizPage::Path);
}

void TestWizardNavigation::welcomeChoosesLocalServer_data()
{
    QTest::addColumn<bool>("mac");
    QTest::addColumn<bool>("windowsAuth");
    QTest::addColumn<TWizPage>("to");
    QTest::newRow("Windows installations") << false << true << TWizPage::Driver;
    QTest::newRow("with Mac installations") << true << false << TWizPage::Sys;
}

// Leaving the welcome page chooses the local server whatever was chosen
// before, with SQL authentication when Macs are part of the setup.
void TestWizardNavigation::welcomeChoosesLocalServer()
{
    QFETCH(bool, mac);
    QFETCH(bool, windowsAuth);
    QFETCH(TWizPage, to);
    TWizState state;
    state.server = TSetupServer::RemoteMSSQL;
    state.windowsAuth = !windowsAuth;
    state.macCheck = mac;
    QCOMPARE(WizardNavigation::next(TWizPage::Welcome, state), to);
    QCOMPARE(state.server, TSetupServer::LocalMSSQL);
    QCOMPARE(state.windowsAuth, windowsAuth);
}

void TestWizardNavigation::captions()
{
    for (int i = 0; i <= int(TWizPage::Finish); ++i) {
        const auto p = TWizPage(i);
        QCOMPARE(WizardNavigation::nextCaption(p), p == TWizPage::Finish ? 242 : 241);
        QCOMPARE(WizardNavigation::prevVisible(p), p != TWizPage::Kind);
    }
}

void TestWizardNavigation::locations_data()
{
    QTest::addColumn<TSetupServer>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("location");
    const QString mdf = QStringLiteral("/var/opt/mssql/data/zubphrases.mdf");
    QTest::newRow("SQL Server on a named host") << TSetupServer::RemoteMSSQL << " dbsrv " << "" << "zubphrases"
                                                << "dbsrv:zubphrases";
    QTest::newRow("SQL Server instance") << TSetupServer::LocalMSSQL << "PC1\\SQLEXPRESS" << "" << mdf
                                         << "PC1\\SQLEXPRESS:" + mdf;
    QTest::newRow("localhost in any case") << TSetupServer::LocalMSSQL << "LocalHost" << "" << mdf << mdf;
    QTest::newRow("127.0.0.1") << TSetupServer::RemoteMSSQL << "127.0.0.1" << "" << "zubphrases" << "zubphrases";
    QTest::newRow("no host") << TSetupServer::LocalMSSQL << "" << "" << mdf << mdf;
    // A server kind keeps its host even on this machine: without it the
    // location would name a local file (Firebird) or nothing (MariaDB).
    QTest::newRow("Firebird on localhost") << TSetupServer::FirebirdServer << "localhost" << "3050"
                                           << "/srv/fb/zubphrases.fdb" << "localhost:/srv/fb/zubphrases.fdb";
    QTest::newRow("Firebird on another port") << TSetupServer::FirebirdServer << "fb1" << "3051"
                                              << "/srv/fb/zubphrases.fdb" << "fb1/3051:/srv/fb/zubphrases.fdb";
    QTest::newRow("MariaDB standard port") << TSetupServer::MySQLServer << "127.0.0.1" << "3306" << "zubphrases"
                                           << "127.0.0.1:zubphrases";
    QTest::newRow("MariaDB other port") << TSetupServer::MySQLServer << "127.0.0.1" << " 3307" << "zubphrases"
                                        << "127.0.0.1/3307:zubphrases";
    QTest::newRow("local Firebird files") << TSetupServer::FirebirdLocal << "ignored" << "" << "/home/a/db/x.fdb"
                                          << "/home/a/db/x.fdb";
}

void TestWizardNavigation::locations()
{
    QFETCH(TSetupServer, server);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, field);
    QFETCH(QString, location);
    QCOMPARE(SetupDefaults::selectedLocation(server, host, port, field), location);
}

void TestWizardNavigation::defaults_data()
{
    QTest::addColumn<TSetupServer>("server");
    QTest::addColumn<QStringList>("fields"); // phrases, registry, statistics
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("sysUser");
    QTest::newRow("local SQL Server") << TSetupServer::LocalMSSQL
                                      << QStringList{"/var/opt/mssql/data/zubphrases.mdf",
                                                     "/var/opt/mssql/data/zublicense.mdf", ""}
                                      << "" << "";
    QTest::newRow("remote SQL Server") << TSetupServer::RemoteMSSQL << QStringList{"zubphrases", "zublicense", ""}
                                       << "" << "";
    QTest::newRow("Firebird server") << TSetupServer::FirebirdServer
                                     << QStringList{"/var/lib/firebird/3.0/data/zubphrases.fdb",
                                                    "/var/lib/firebird/3.0/data/zublicense.fdb",
                                                    "/var/lib/firebird/3.0/data/zubstats.fdb"}
                                     << "3050" << "";
    QTest::newRow("MariaDB/MySQL server") << TSetupServer::MySQLServer << QStringList{"zubphrases", "zublicense", ""}
                                          << "3306" << "root";
    QTest::newRow("local Firebird files") << TSetupServer::FirebirdLocal
                                          << QStringList{"/home/a/db/zubphrases.fdb", "/home/a/db/zublicense.fdb",
                                                         "/home/a/db/zubstats.fdb"}
                                          << "" << "";
}

void TestWizardNavigation::defaults()
{
    QFETCH(TSetupServer, server);
    QFETCH(QStringList, fields);
    QFETCH(QString, port);
    QFETCH(QString, sysUser);
    const QString folder = QStringLiteral("/home/a/db/");
    QCOMPARE((QStringList{SetupDefaults::defaultField(server, TSetupField::Phrases, folder),
                          SetupDefaults::defaultField(server, TSetupField::Registry, folder),
                          SetupDefaults::defaultField(server, TSetupField::Stats, folder)}),
             fields);
    QCOMPARE(SetupDefaults::defaultPort(server), port);
    QCOMPARE(SetupDefaults::defaultSysUser(server), sysUser);
    QCOMPARE(SetupDefaults::configPath(QStringLiteral("/home/a/Desktop/")), QStringLiteral("/home/a/Desktop/config.xml"));
}

// Every kind's choice shows that kind; both SQL Server kinds share the first.
void TestWizardNavigation::kindChoices()
{
    for (TSetupServer kind : {TSetupServer::LocalMSSQL, TSetupServer::FirebirdServer, TSetupServer::MySQLServer,
                              TSetupServer::FirebirdLocal})
        QCOMPARE(int(WizardNavigation::KindChoices[WizardNavigation::kindChoice(kind)]), int(kind));
    QCOMPARE(WizardNavigation::kindChoice(TSetupServer::RemoteMSSQL), 0);
}

// What the server administrator and locations pages ask for, per kind:
// "u" user name, "s" set-up password preset; "h" host, "c" host from the
// search, "p" port, "f" file names, "b" browse buttons, "t" statistics.
void TestWizardNavigation::pageFields_data()
{
    QTest::addColumn<TSetupServer>("server");
    QTest::addColumn<QString>("sys");
    QTest::addColumn<QString>("path");
    QTest::newRow("local SQL Server") << TSetupServer::LocalMSSQL << "s" << "hcfb";
    QTest::newRow("remote SQL Server") << TSetupServer::RemoteMSSQL << "u" << "h";
    QTest::newRow("Firebird server") << TSetupServer::FirebirdServer << "" << "hpft";
    QTest::newRow("MariaDB") << TSetupServer::MySQLServer << "u" << "hp";
    QTest::newRow("files on this computer") << TSetupServer::FirebirdLocal << "" << "fbt";
}

void TestWizardNavigation::pageFields()
{
    QFETCH(TSetupServer, server);
    QFETCH(QString, sys);
    QFETCH(QString, path);
    const WizardNavigation::TSysPageRules s = WizardNavigation::sysPage(server);
    QString sysGot;
    if (s.userShown)
        sysGot += u'u';
    if (s.setupPassword)
        sysGot += u's';
    QCOMPARE(sysGot, sys);
    // Every kind with a server page names its password field.
    QCOMPARE(s.passwordLabel.number != 0, server != TSetupServer::FirebirdLocal);
    const WizardNavigation::TPathPageRules p = WizardNavigation::pathPage(server);
    QString pathGot;
    for (const auto &[on, c] : {std::pair{p.hostShown, u'h'}, {p.hostSearch, u'c'}, {p.portShown, u'p'},
                                {p.fileNames, u'f'}, {p.browse, u'b'}, {p.statistics, u't'}})
        if (on)
            pathGot += c;
    QCOMPARE(pathGot, path);
    QVERIFY(p.intro.number != 0);
}

QTEST_GUILESS_MAIN(TestWizardNavigation)
#include "tst_wizardnavigation.moc"
