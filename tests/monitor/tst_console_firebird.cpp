// The console as it runs (main window, connection supervisor and the Monitor
// page wired as the program wires them) against a client registry on the
// Firebird test server, where the list follows database events instead of a
// timer. The server is reached through a TCP gate that the test shuts and
// opens again, as a server that goes away and comes back.

#include "../core/ConsoleFixture.h"
#include "../core/TcpGate.h"
#include "../db/RegistryFixture.h"
#include "AnyDBDataU.h"
#include "ClientListModel.h"
#include "ConsoleAssembly.h"
#include "FTLanguage.h"
#include "ConnectionSupervisor.h"
#include "MainPages.h"
#include "MonitorPage.h"
#include "RegistryDatabase.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QtTest>

class TestConsoleFirebird : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void connectsAndFollowsTheClients();
    void serverGoesAwayAndComesBack();
    void ownLoginsAreSetUp();
    // Last: it restarts the server under every open connection.
    void serverStopsAndStartsAgain();

private:
    void prepare(TscmMain &w, const QString &server);
    // What a client does: change the registry, then post the event.
    void clientChanges(const QString &sql);

    RegistryDatabase::FirebirdRegistry m_registry;
    QString m_host, m_user, m_password, m_file;
    quint16 m_port = 0;
    DbConnection *m_other = nullptr;
    QTemporaryDir *m_dir = nullptr;
};

void TestConsoleFirebird::initTestCase()
{
    const QString missing = m_registry.createOnServer(QStringLiteral("console"));
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    m_host = m_registry.host();
    m_port = m_registry.port();
    m_user = m_registry.user();
    m_password = m_registry.password();
    m_file = m_registry.file();
    m_other = m_registry.connection();

    // Short reconnect attempts for the test; the shipped values stay.
    qputenv("ZUB_TEST_TIMER_INTERVALS", "ReconnectTimer=300");
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestConsoleFirebird::cleanupTestCase()
{
    m_registry.drop();
}

void TestConsoleFirebird::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    RegistryFixture::exec(m_other,
                          {QStringLiteral("DELETE FROM cons"), QStringLiteral("DELETE FROM users"),
                           QStringLiteral("INSERT INTO users (domain, comp, \"user\", ver) VALUES "
                                          "('OFFICE', 'PC1', 'anna', 18000003)"),
                           QStringLiteral("INSERT INTO users (domain, comp, \"user\", ver) VALUES "
                                          "('OFFICE', 'PC2', 'ben', 18000003)"),
                           QStringLiteral("INSERT INTO users (domain, comp, \"user\", ver) VALUES "
                                          "('OFFICE', 'PC3', 'carl', 18000002)")});
}

void TestConsoleFirebird::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestConsoleFirebird::prepare(TscmMain &w, const QString &server)
{
    ConsoleFixture::useFirebirdRegistry(w.settings(), m_registry.location(server), m_user, m_password);
}

void TestConsoleFirebird::clientChanges(const QString &sql)
{
    RegistryFixture::exec(m_other, {sql, QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE1'; END")});
}

void TestConsoleFirebird::connectsAndFollowsTheClients()
{
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    MonitorPage *page = assembly.monitorPage();
    prepare(w, m_host);
    QVERIFY(ConsoleFixture::activate(w));

    QVERIFY(w.UIEnabled());
    QCOMPARE(w.currentPage(), MainPage::Monitor);
    QTRY_COMPARE(page->model()->rowCount(), 3);
    QTRY_VERIFY(page->clientsLabel()->text().contains(QLatin1String("3")));
    QVERIFY(!ConsoleFixture::child<QTimer>(w, "UpdateClientsTimer")->isActive()); // Firebird follows its events

    clientChanges(QStringLiteral("INSERT INTO users (domain, comp, \"user\") VALUES ('OFFICE', 'PC4', 'dora')"));
    QTRY_COMPARE(page->model()->rowCount(), 4);
    clientChanges(QStringLiteral("DELETE FROM users WHERE comp = 'PC1'"));
    QTRY_COMPARE(page->model()->rowCount(), 3);
}

void TestConsoleFirebird::serverGoesAwayAndComesBack()
{
    TcpGate gate(m_port);
    const quint16 gatePort = gate.open();
    QVERIFY(gatePort != 0);

    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    MonitorPage *page = assembly.monitorPage();
    prepare(w, QStringLiteral("127.0.0.1/%1").arg(gatePort));
    QVERIFY(ConsoleFixture::activate(w));
    QVERIFY(w.UIEnabled());
    QTRY_COMPARE(page->model()->rowCount(), 3);

    // The console loses the server while clients go on: the refresh that
    // their event brings meets the error and the interface is disabled.
    gate.shut();
    clientChanges(QStringLiteral("INSERT INTO users (domain, comp, \"user\") VALUES ('OFFICE', 'PC5', 'emil')"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.UIEnabled(), 10000);
    QVERIFY(!w.pageVisible(MainPage::Monitor));
    QVERIFY(ConsoleFixture::child<QTimer>(w, "ReconnectTimer")->isActive() || w.Supervisor()->probeRunning());

    // The server is back: the console reconnects by itself and lists the
    // client that registered meanwhile.
    QCOMPARE(gate.open(gatePort), gatePort);
    QTRY_VERIFY_WITH_TIMEOUT(w.UIEnabled(), 20000);
    QVERIFY(w.pageVisible(MainPage::Monitor));
    QTRY_COMPARE(page->model()->rowCount(), 4);
}

void TestConsoleFirebird::ownLoginsAreSetUp()
{
    // A server-side set-up without a stored administrator: the console
    // creates its own administrator login and the shared client login with
    // the system account, then connects as its administrator.
    const QString shared = TAnyDBData::sharedClientUser();
    const auto dropLogins = [this, &shared] {
        TAnyDBData dm;
        for (const QString &login : {ConnectionSupervisor::adminLoginName(), shared})
            dm.DeleteDBUser(m_password, login, m_host, false, dtFirebird);
    };
    dropLogins();
    struct Cleanup {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{dropLogins};

    // The registry database as a set-up leaves it for the console's
    // administrator (whose login the console creates below).
    RegistryFixture::exec(m_other, {QStringLiteral("GRANT RDB$ADMIN TO USER %1")
                                              .arg(ConnectionSupervisor::adminLoginName())});

    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    prepare(w, m_host);
    w.settings().AdminUserName.clear();
    w.settings().setAdminPassword(QString());
    // No dialog is expected.
    {
        ConsoleFixture::DialogCloser dialogs;
        QVERIFY(ConsoleFixture::activate(w));
        QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.seen()));
    }
    QVERIFY(w.UIEnabled());
    QCOMPARE(w.settings().AdminUserName, ConnectionSupervisor::adminLoginName());

    // The clients' login exists with the shared password.
    DbConnection client;
    client.params() = ConnectionParams{{"DriverID", "FB"}, {"Server", m_host}, {"Database", m_file},
                                       {"User_Name", shared}, {"Password", w.settings().sharedClientPassword()}};
    client.open();
    QVERIFY(client.connected());
    client.close();
}

void TestConsoleFirebird::serverStopsAndStartsAgain()
{
    const QString servers = qEnvironmentVariable("ZUB_TEST_SERVERS_SCRIPT");
    if (servers.isEmpty())
        QSKIP("the test servers' script is not known (ZUB_TEST_SERVERS_SCRIPT)");
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    MonitorPage *page = assembly.monitorPage();
    prepare(w, m_host);
    QVERIFY(ConsoleFixture::activate(w));
    QTRY_COMPARE(page->model()->rowCount(), 3);

    // The server stops and nobody changes a row: the lost event connection
    // alone must bring the console to its disconnected state.
    // Whatever the outcome, the server runs again after the test.
    struct Restart {
        QString script;
        ~Restart() { QProcess::execute(script, {QStringLiteral("start-firebird")}); }
    } restart{servers};
    QCOMPARE(QProcess::execute(servers, {QStringLiteral("stop-firebird")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!w.UIEnabled(), 10000);
    QVERIFY(!w.pageVisible(MainPage::Monitor));

    // It starts again: the console comes back by itself with the list.
    QCOMPARE(QProcess::execute(servers, {QStringLiteral("start-firebird")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w.UIEnabled(), 20000);
    QTRY_COMPARE(page->model()->rowCount(), 3);

    // The test's own connection went with the server.
    m_other->close();
    m_other->open();
}

QTEST_MAIN(TestConsoleFirebird)
#include "tst_console_firebird.moc"
