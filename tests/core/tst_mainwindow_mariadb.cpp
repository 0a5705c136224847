// The console against a real registry database on the MariaDB test server,
// put together as the program puts it: connecting, the login dialog loop,
// the console's own logins, a database that does not exist, and a server
// that goes away and comes back (through a TCP gate the test opens and
// shuts) while the refresh timer runs.

#include "../TestServers.h"
#include "AnyDBDataU.h"
#include "BusyWaiter.h"
#include "ConnectionSupervisor.h"
#include "ConsoleFixture.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "FTLanguage.h"
#include "GatedBackend.h"
#include "MonitorPageApi.h"
#include "PasswordDlg.h"
#include "PhrasesPage.h"
#include "ShellPages.h"
#include "../db/RegistryFixture.h"
#include "../monitor/RegistryDatabase.h"
#include "ClientGrid.h"
#include "ClientListModel.h"
#include "ConsoleAssembly.h"
#include "MonitorPage.h"
#include "TcpGate.h"
#include "TscmMain.h"

#include <QApplication>
#include <QScopeGuard>
#include <QProcess>
#include "BubbleHelpDlg.h"
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using RegistryFixture::exec;

const QString AdminUser = QStringLiteral("zubgui_admin");
const QString AdminPass = QStringLiteral("Gui-pass-7");

} // namespace

class TestMainWindowMariaDB : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void connectingShowsTheMonitorTab();
    void wrongPasswordTwiceThenRight();
    void ownLoginsAreSetUp();
    void missingDatabaseIsNamed();
    void serverGoesAwayAndComesBack();
    void silentServerWhileTheUserClicks();
    // Only with ZUB_TEST_SHOT_DIR set (run under Xvfb): screenshots of the
    // connected window's pages for a person to look at.
    void screenshots();

private:
    StartupContext context() const { return ConsoleFixture::context(*m_dir, {QStringLiteral("-debug")}); }
    void prepare(TscmMain &w, const QString &location, const QString &password);

    void dropOwnLogins();

    QString m_host;
    QString m_rootUser;
    QString m_rootPassword;
    quint16 m_port = 0;
    QString m_db;
    std::unique_ptr<DbConnection> m_root;
    QTemporaryDir *m_dir = nullptr;
};

void TestMainWindowMariaDB::initTestCase()
{
    const auto server = TestServers::mariaDb();
    if (!server || server->port == 0)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_port = server->port;
    m_host = server->server();
    m_rootUser = server->user;
    m_rootPassword = server->password;
    m_db = QStringLiteral("zubgui_%1").arg(QCoreApplication::applicationPid());

    // Short timers for the test; the shipped values stay in the program.
    qputenv("ZUB_TEST_TIMER_INTERVALS", "UpdateClientsTimer=200,ReconnectTimer=300");

    m_root = std::make_unique<DbConnection>();
    m_root->params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", m_host},
                                        {"User_Name", server->user},
                                        {"Password", server->password}};
    m_root->open();
    exec(m_root.get(), {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_db)});

    // A registry database at the current schema version (the tables the
    // registry statements use, shared with the data module's tests).
    exec(m_root.get(), {QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(m_db)});
    {
        DbConnection db;
        db.params() = m_root->params();
        db.params().add(QStringLiteral("Database"), m_db);
        RegistryDatabase::createMariaDb(db);
        RegistryDatabase::insertOptions(db);
        exec(&db, {QStringLiteral("INSERT INTO users (domain, comp, `user`, ver) VALUES ('OFFICE', 'PC1', 'anna', 18000003)"),
                   QStringLiteral("INSERT INTO users (domain, comp, `user`, ver) VALUES ('OFFICE', 'PC2', 'ben', 18000003)")});
        db.close();
    }
    QStringList users;
    for (const char *h : {"%", "localhost", "127.0.0.1"}) {
        const QString who = QStringLiteral("'%1'@'%2'").arg(AdminUser, QString::fromLatin1(h));
        users << QStringLiteral("DROP USER IF EXISTS %1").arg(who)
              << QStringLiteral("CREATE USER %1 IDENTIFIED BY '%2'").arg(who, AdminPass)
              << QStringLiteral("GRANT ALL ON %1.* TO %2").arg(m_db, who);
    }
    exec(m_root.get(), users);

    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestMainWindowMariaDB::cleanupTestCase()
{
    if (!m_root)
        return;
    QStringList drop{QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_db)};
    for (const char *h : {"%", "localhost", "127.0.0.1"})
        drop << QStringLiteral("DROP USER IF EXISTS '%1'@'%2'").arg(AdminUser, QString::fromLatin1(h));
    try {
        exec(m_root.get(), drop);
    } catch (...) {
    }
    m_root->close();
}

void TestMainWindowMariaDB::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestMainWindowMariaDB::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestMainWindowMariaDB::prepare(TscmMain &w, const QString &location, const QString &password)
{
    ConsoleSettings &s = w.settings();
    s.DBDriver = dtMySQL;
    s.DoOsAuth = false;
    s.LicenseDBLocation = location;
    s.PhrasesDBLocation = location.section(u':', 0, 0) + QStringLiteral(":zubphrases");
    s.AdminUserName = AdminUser;
    s.setAdminPassword(password);
    s.showCloseConfirm = false;
}

void TestMainWindowMariaDB::connectingShowsTheMonitorTab()
{
    TscmMain w(context());
    ConsoleFixture::installShellPages(w);
    prepare(w, m_host + u':' + m_db, AdminPass);
    QVERIFY(!w.pageVisible(MainPage::Monitor));
    QVERIFY(ConsoleFixture::activate(w));

    QVERIFY(w.UIEnabled());
    QVERIFY(w.pageVisible(MainPage::Monitor));
    QVERIFY(w.pageVisible(MainPage::OnlineUpdates));
    // SQL authentication: the Clients tab stays hidden even when connected.
    QVERIFY(!w.pageVisible(MainPage::Clients));
    QVERIFY(ConsoleFixture::child<QLabel>(w, "StatusPanel0")->text().contains(QStringLiteral("Connected to")));
    // Location fields in green while connected.
    QLineEdit *license = ConsoleFixture::child<QLineEdit>(w, "LicenseEdit");
    QCOMPARE(license->text(), m_db);
    QCOMPARE(license->palette().color(QPalette::Text), QColor(0, 128, 0));
}

void TestMainWindowMariaDB::wrongPasswordTwiceThenRight()
{
    TscmMain w(context());
    prepare(w, m_host + u':' + m_db, QString());

    // Answers each login dialog as a user would: twice a wrong password,
    // then the right one; notes the form the dialog had.
    const QStringList answers{QStringLiteral("wrong-1"), QStringLiteral("wrong-2"), AdminPass};
    QList<bool> repeated;
    QStringList captions;
    QList<QColor> labelColours;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *dlg = qobject_cast<TPasswordDlg *>(QApplication::activeModalWidget());
        if (!dlg || dlg->property("answered").toBool())
            return;
        dlg->setProperty("answered", true);
        repeated << dlg->repeated();
        captions << dlg->windowTitle();
        labelColours << dlg->PassLbl->palette().color(QPalette::WindowText);
        QCOMPARE(dlg->UsrEdit->text(), AdminUser);
        QVERIFY(dlg->OKbtn->isEnabled());
        QTest::keyClicks(dlg->PwdEdit, answers.value(repeated.size() - 1));
        dlg->OKbtn->click();
    });
    driver.start();
    QVERIFY(ConsoleFixture::activate(w));
    driver.stop();

    QCOMPARE(repeated, (QList<bool>{false, true, true}));
    const QString retry = TFTLanguage::instance().TranslateStr(253);
    QVERIFY(!retry.isEmpty());
    QVERIFY(captions.at(0) != retry);
    QCOMPARE(captions.at(1), retry);
    QCOMPARE(captions.at(2), retry);
    QCOMPARE(labelColours.at(1), QColor(Qt::red));
    QVERIFY(w.UIEnabled());
    QCOMPARE(w.AdminPassword(), AdminPass);
}

void TestMainWindowMariaDB::dropOwnLogins()
{
    QStringList drop;
    for (const QString &login : {ConnectionSupervisor::adminLoginName(), TAnyDBData::sharedClientUser()}) {
        for (const char *h : {"%", "localhost", "127.0.0.1"})
            drop << QStringLiteral("DROP USER IF EXISTS '%1'@'%2'").arg(login, QString::fromLatin1(h));
    }
    exec(m_root.get(), drop);
}

void TestMainWindowMariaDB::ownLoginsAreSetUp()
{
    // A server-side set-up without a stored administrator: the console
    // creates its own administrator login and the shared client login with
    // the system account (root without a password), then connects as its
    // administrator.
    dropOwnLogins();
    struct Cleanup {
        TestMainWindowMariaDB *t;
        ~Cleanup() { t->dropOwnLogins(); }
    } cleanup{this};

    TscmMain w(context());
    ConsoleAssembly assembly(w);
    prepare(w, m_host + u':' + m_db, QString());
    w.settings().AdminUserName.clear();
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
    client.params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", m_host}, {"Database", m_db},
                                       {"User_Name", TAnyDBData::sharedClientUser()},
                                       {"Password", w.settings().sharedClientPassword()}};
    client.open();
    QVERIFY(client.connected());
    client.close();
}

void TestMainWindowMariaDB::missingDatabaseIsNamed()
{
    // The set-up account (root, no password here) names a database the
    // server does not have: the error box says which.
    const QString missing = m_db + QStringLiteral("_missing");
    TscmMain w(context());
    ConsoleAssembly assembly(w);
    prepare(w, m_host + u':' + missing, m_rootPassword);
    w.settings().AdminUserName = m_rootUser;

    QString error;
    QString caption;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dlg = qobject_cast<TPasswordDlg *>(modal)) {
            dlg->OKbtn->click(); // the password stays empty
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            error = box->text();
            caption = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        }
    });
    driver.start();
    QVERIFY(ConsoleFixture::activate(w));
    driver.stop();

    QVERIFY(!w.UIEnabled());
    QCOMPARE(caption, TFTLanguage::instance().TranslateStr(403));
    QVERIFY2(error.startsWith(TFTLanguage::instance().TranslateStr(427)), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("Unknown database")), qPrintable(error));
    QVERIFY2(error.contains(missing), qPrintable(error));
    QVERIFY(ConsoleFixture::child<QTimer>(w, "ReconnectTimer")->isActive());
}

void TestMainWindowMariaDB::serverGoesAwayAndComesBack()
{
    TcpGate gate(m_port);
    const quint16 gatePort = gate.open();
    QVERIFY(gatePort != 0);
    const QString location = QStringLiteral("127.0.0.1/%1:%2").arg(gatePort).arg(m_db);

    TscmMain w(context());
    ConsoleAssembly assembly(w);
    MonitorPage *page = assembly.monitorPage();
    prepare(w, location, AdminPass);
    QVERIFY(ConsoleFixture::activate(w));
    QVERIFY(w.UIEnabled());
    QTRY_COMPARE(page->model()->rowCount(), 2);
    QVERIFY(ConsoleFixture::child<QTimer>(w, "UpdateClientsTimer")->isActive());

    // The server goes away: the next timer refresh meets the error, the
    // interface is disabled, the Phrases page shows red locations.
    gate.shut();
    QTRY_VERIFY_WITH_TIMEOUT(!w.UIEnabled(), 10000);
    QVERIFY(!w.pageVisible(MainPage::Monitor));
    QCOMPARE(w.currentPage(), MainPage::Phrases);
    QCOMPARE(ConsoleFixture::child<QLineEdit>(w, "LicenseEdit")->palette().color(QPalette::Text), QColor(192, 0, 0));
    QVERIFY(ConsoleFixture::child<QTimer>(w, "ReconnectTimer")->isActive() || w.Supervisor()->probeRunning());

    // Attempts while it is away fail in the background; the window goes on.
    QTest::qWait(1000);
    QVERIFY(!w.UIEnabled());

    // The server comes back: the console reconnects without user action.
    QCOMPARE(gate.open(gatePort), gatePort);
    QTRY_VERIFY_WITH_TIMEOUT(w.UIEnabled(), 20000);
    QVERIFY(w.pageVisible(MainPage::Monitor));
    QTRY_COMPARE(page->model()->rowCount(), 2);
    QVERIFY(ConsoleFixture::child<QTimer>(w, "UpdateClientsTimer")->isActive());
}

// The server stops answering (the forwarder relays nothing) while the user
// blocks a client: the window answers all along, the Block fails within
// seconds instead of the reply limit, the console takes the lost-connection
// path, and once the server is back it reconnects; the Block is not run
// again behind the user's back.
void TestMainWindowMariaDB::silentServerWhileTheUserClicks()
{
    GatedBackend::setEnabled(true);
    BusyWaiter waiter;
    waiter.install();
    const auto plain = qScopeGuard([] { GatedBackend::setEnabled(false); });

    TcpGate gate(m_port);
    const quint16 gatePort = gate.open();
    QVERIFY(gatePort != 0);
    TscmMain w(ConsoleFixture::context(*m_dir, {QStringLiteral("-debug"), QStringLiteral("-block")}));
    ConsoleAssembly assembly(w);
    MonitorPage *page = assembly.monitorPage();
    QStringList errors;
    page->setDatabaseErrorBox([&errors](const EZubDBError &e) { errors << e.message(); });
    prepare(w, QStringLiteral("127.0.0.1/%1:%2").arg(gatePort).arg(m_db), AdminPass);
    QVERIFY(ConsoleFixture::activate(w));
    QTRY_COMPARE(page->model()->rowCount(), 2);

    int uid = 0;
    {
        DbConnection db;
        db.params() = m_root->params();
        db.params().add(QStringLiteral("Database"), m_db);
        db.open();
        uid = DbTestSql::scalar(&db, QStringLiteral("SELECT uid FROM users WHERE comp = 'PC1'")).toInt();
    }
    page->grid()->selectUid(uid);
    QTRY_VERIFY(page->BlockAct->isEnabled());

    gate.pause();
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);
    page->BlockAct->trigger();
    ticker.stop();
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    QCOMPARE(errors.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!w.UIEnabled(), 10000);
    QVERIFY(!ConsoleFixture::child<QLabel>(w, "StatusPanel0")->text().contains(QStringLiteral("Connected to")));

    gate.resumeAfter(0);
    QTest::qWaitFor([&w] { return w.UIEnabled(); }, 30000);
    if (!w.UIEnabled()) {
        QFile log(QStringLiteral("/tmp/silent-debug.txt"));
        log.open(QIODevice::WriteOnly);
        log.write(w.debugText().toUtf8());
    }
    QVERIFY(w.UIEnabled());
    QTRY_COMPARE(page->model()->rowCount(), 2);
    DbConnection db;
    db.params() = m_root->params();
    db.params().add(QStringLiteral("Database"), m_db);
    db.open();
    QCOMPARE(DbTestSql::scalar(&db, QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(uid)).toInt(), 0);
}

void TestMainWindowMariaDB::screenshots()
{
    const QString dir = qEnvironmentVariable("ZUB_TEST_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("ZUB_TEST_SHOT_DIR not set");
    const auto shoot = [&](const QString &name) {
        QTest::qWait(400);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     dir + u'/' + name + QStringLiteral(".png")});
    };
    TscmMain w(context());
    ConsoleAssembly assembly(w);
    prepare(w, m_host + u':' + m_db, QString());
    QTimer driver;
    driver.setInterval(50);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *dlg = qobject_cast<TPasswordDlg *>(QApplication::activeModalWidget());
        if (!dlg || dlg->property("answered").toBool())
            return;
        dlg->setProperty("answered", true);
        QTest::keyClicks(dlg->PwdEdit, dlg->repeated() ? AdminPass : QStringLiteral("wrong"));
        if (dlg->repeated())
            shoot(QStringLiteral("login-retry"));
        dlg->OKbtn->click();
    });
    driver.start();
    QVERIFY(ConsoleFixture::activate(w));
    driver.stop();
    QVERIFY(w.UIEnabled());
    w.setPhrasesVersion(17000005);
    w.setInfoText(TFTLanguage::instance().TranslateStr(433));
    for (int i = 0; i < MainPages::Count; ++i) {
        if (!w.pageVisible(MainPage(i)))
            continue;
        w.showPage(MainPage(i));
        shoot(QStringLiteral("page-%1").arg(i));
    }
    w.setDBDriver(1);
    w.settings().StatsDBLocation = QStringLiteral("sql1\\SQLEXPRESS:zubstats");
    w.settings().LicenseDBLocation = QStringLiteral("sql1\\SQLEXPRESS:zublicense");
    w.UpdateLocationFields();
    w.showPage(MainPage::Phrases);
    shoot(QStringLiteral("phrases-mssql"));
    ShowBubbleHelp(ConsoleFixture::child<QPushButton>(w, "ConfigBtn"), TFTLanguage::instance().TranslateStr(505), true);
    shoot(QStringLiteral("bubble"));
    CloseBubbleHelp();
    w.setUIEnabled(false);
    shoot(QStringLiteral("disconnected"));
}

QTEST_MAIN(TestMainWindowMariaDB)
#include "tst_mainwindow_mariadb.moc"
