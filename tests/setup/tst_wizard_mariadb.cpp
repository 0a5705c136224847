// The configuration wizard against the MariaDB test server, driven through
// its widgets in the console as the program puts it together: a fresh
// profile starts on the embedded default and moves to the server with the
// wizard alone; the databases and logins are there afterwards and the
// console is connected to them; a second run adopts the databases; a wrong
// server administrator password shows the error line, and "Next" tries
// again.

#include "../TestServers.h"
#include "../db/DbTestSql.h"
#include "AnyDBDataU.h"
#include "FTLanguage.h"
#include "IniFile.h"
#include "ServerSection.h"
#include "StatusBarPresenter.h"
#include "WizardConsole.h"

#include <QLabel>

#include <QTemporaryDir>
#include <QtTest>

using namespace WizardDriver;
using DbTestSql::exec;
using DbTestSql::integer;

namespace {

const QString AdminPass = QStringLiteral("Wiz-pass-3");
const QString Done = QStringLiteral("\t\tdone");
const QString Written = QStringLiteral("The configuration file for the clients has been written.");

// What the console has stored of its connection, in memory and in its two
// files.
struct Stored {
    ServerSection memory;
    QString adminPassword;
    QByteArray sharedCopy; // empty: none
    std::optional<ServerSection> userFile;

    static Stored of(TscmMain &w)
    {
        Stored s;
        s.memory = w.settings().serverSection();
        s.adminPassword = w.settings().adminPassword();
        QFile shared(w.settings().sharedFileName());
        if (shared.open(QIODevice::ReadOnly))
            s.sharedCopy = shared.readAll();
        s.userFile = ServerSection::readFile(w.settings().userFileName());
        return s;
    }
};

// The connection keys two readings must agree on.
QStringList keys(const ServerSection &s)
{
    return {QString::number(s.driver), s.osAuth ? QStringLiteral("os") : QStringLiteral("sql"), s.adminUser,
            s.location, s.phrasesLocation, s.statsLocation};
}

} // namespace

class TestWizardMariaDB : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void failedRunKeepsTheSettings();
    void fromEmbeddedDefaultToMariaDB();
    void closedDuringTheRun();
    void secondRunAdoptsTheDatabases();
    void wrongServerPasswordThenTryAgain();
    void existingLoginTakesTheTypedPassword();

private:
    // One run from the kind page to the last page, with the given root
    // password; the steps stop where the run stops.
    struct Outcome {
        int result = -1;
        QStringList lines;
        QString nextCaption;
        QString configPath;
    };
    Outcome runOnce(TscmMain &w, const QString &rootPassword, const std::function<void(TConfigWiz &)> &afterRun = {});
    void dropAll();

    std::optional<TestServers::MariaDb> m_server;
    std::unique_ptr<DbConnection> m_root;
    QString m_phrases;
    QString m_registry;
    QString m_admin;
    QTemporaryDir *m_dir = nullptr;
    QStringList m_written;
};

void TestWizardMariaDB::initTestCase()
{
    m_server = TestServers::mariaDb();
    if (!m_server || m_server->port == 0)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    const QString pid = QString::number(QCoreApplication::applicationPid());
    m_phrases = QStringLiteral("zubwiz_phr_") + pid;
    m_registry = QStringLiteral("zubwiz_lic_") + pid;
    m_admin = QStringLiteral("zubwiz_") + pid;
    m_root = std::make_unique<DbConnection>();
    m_root->params() = ConnectionParams{{"DriverID", "MySQL"},
                                        {"Server", m_server->server()},
                                        {"User_Name", m_server->user},
                                        {"Password", m_server->password}};
    m_root->open();
    dropAll();
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestWizardMariaDB::dropAll()
{
    QStringList drop{QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_phrases),
                     QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_registry)};
    for (const char *h : {"%", "localhost"})
        drop << QStringLiteral("DROP USER IF EXISTS '%1'@'%2'").arg(m_admin, QString::fromLatin1(h));
    exec(m_root.get(), drop);
}

void TestWizardMariaDB::cleanupTestCase()
{
    if (!m_root)
        return;
    try {
        dropAll();
    } catch (...) {
    }
    m_root->close();
}

void TestWizardMariaDB::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_written.clear();
}

void TestWizardMariaDB::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

TestWizardMariaDB::Outcome TestWizardMariaDB::runOnce(TscmMain &w, const QString &rootPassword,
                                                      const std::function<void(TConfigWiz &)> &afterRun)
{
    Outcome out;
    out.result = WizardConsole::runWizard(w, [&](TConfigWiz &wiz) {
        WizardConsole::toLocations(wiz, "KindMySQLRadio", m_server->user, rootPassword, m_admin, AdminPass);
        if (wiz.page() != TWizPage::Path)
            return;
        type(&wiz, "HostEdit", m_server->host);
        type(&wiz, "PortEdit", QString::number(m_server->port));
        type(&wiz, "PhrasesPathEdit", m_phrases);
        type(&wiz, "LicensePathEdit", m_registry);
        if (!WizardConsole::runSetup(wiz))
            return;
        if (afterRun)
            afterRun(wiz);
        out.lines = progressLines(&wiz);
        out.nextCaption = nextCaption(&wiz);
        if (wiz.page() != TWizPage::Work || wiz.IsTryAgain() || !child<QPushButton>(&wiz, "NextBtn")->isEnabled())
            return;
        out.lines = progressLines(&wiz);
        // Under Xvfb with ZUB_TEST_SHOT_DIR: the progress of a real run.
        const QString shots = qEnvironmentVariable("ZUB_TEST_SHOT_DIR");
        if (!shots.isEmpty())
            wiz.grab().save(QDir(shots).filePath(QStringLiteral("mariadb-run-WorkTab.png")));
        click(&wiz, "NextBtn");
        out.configPath = wiz.ConfigPath();
        click(&wiz, "NextBtn");
    });
    return out;
}

void TestWizardMariaDB::fromEmbeddedDefaultToMariaDB()
{
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    assembly.setConfigFileWriter([this](const QString &path) { m_written << path; });
    w.settings().showCloseConfirm = false;
    QVERIFY(ConsoleFixture::activate(w));
    QVERIFY(w.UIEnabled());
    QCOMPARE(w.settings().DBDriver, int(dtFirebird));
    QVERIFY(!w.settings().StatsDBLocation.isEmpty());

    BoxAnswerer boxes;
    const Outcome out = runOnce(w, m_server->password);
    QCOMPARE(boxes.seen(), QStringList());
    QCOMPARE(out.result, int(QDialog::Accepted));
    QCOMPARE(out.lines, (QStringList{QStringLiteral("Creating the administrator login") + Done,
                                     QStringLiteral("Creating the client login") + Done,
                                     QStringLiteral("Creating the phrases database") + Done,
                                     QStringLiteral("Opening the license database") + Done,
                                     QStringLiteral("The databases are ready.")}));

    // Connected to the new registry as the new administrator, with the
    // server's locations stored and no statistics location left over.
    const QString server = m_server->server();
    QVERIFY(w.UIEnabled());
    const ConsoleSettings &s = w.settings();
    QCOMPARE(s.DBDriver, int(dtMySQL));
    QVERIFY(!s.DoOsAuth);
    QCOMPARE(s.LicenseDBLocation, server + u':' + m_registry);
    QCOMPARE(s.PhrasesDBLocation, server + u':' + m_phrases);
    QVERIFY(s.StatsDBLocation.isEmpty());
    QCOMPARE(s.AdminUserName, m_admin);
    QCOMPARE(s.adminPassword(), AdminPass);
    QVERIFY(w.AnyDBData()->IsConnected());
    QCOMPARE(w.AnyDBData()->DBDriverType(), dtMySQL);
    // The configuration file goes to the desktop folder.
    QCOMPARE(m_written, QStringList{out.configPath});
    QCOMPARE(out.configPath, QDir::cleanPath(w.paths().desktop + QStringLiteral("/config.xml")));

    // The databases, their first rows, and both logins for both hosts.
    QCOMPARE(integer(m_root.get(), QStringLiteral("SELECT COUNT(*) FROM %1.options").arg(m_phrases)), 1);
    QCOMPARE(integer(m_root.get(), QStringLiteral("SELECT version FROM %1.options").arg(m_phrases)),
             qint64(TAnyDBData::PhrasesVersion));
    QCOMPARE(integer(m_root.get(), QStringLiteral("SELECT version FROM %1.options").arg(m_registry)),
             qint64(TAnyDBData::LicenseVersion));
    for (const QString &login : {m_admin, TAnyDBData::sharedClientUser()}) {
        QCOMPARE(integer(m_root.get(), QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = '%1' AND Host IN "
                                                      "('localhost', '%')")
                                           .arg(login)),
                 2);
    }
    // The administrator works on its own.
    DbConnection admin;
    admin.params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", server}, {"Database", m_registry},
                                      {"User_Name", m_admin}, {"Password", AdminPass}};
    admin.open();
    QCOMPARE(integer(&admin, QStringLiteral("SELECT COUNT(*) FROM options")), 1);
    // The client login works in the two databases and holds no right on
    // the server as a whole.
    for (const QString &database : {m_registry, m_phrases}) {
        DbConnection client;
        client.params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", server}, {"Database", database},
                                           {"User_Name", TAnyDBData::sharedClientUser()},
                                           {"Password", TAnyDBData::sharedClientPassword()}};
        client.open();
        QCOMPARE(integer(&client, QStringLiteral("SELECT COUNT(*) FROM options")), 1);
    }
    QCOMPARE(integer(m_root.get(), QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = '%1' AND "
                                                  "(Drop_priv = 'Y' OR Grant_priv = 'Y' OR Reload_priv = 'Y')")
                                       .arg(TAnyDBData::sharedClientUser())),
             0);
}

// A run that fails leaves the console's settings as they were: after a
// wrong server administrator password and Cancel, the working embedded
// default is still stored (in memory, in config.ini at the end, and the
// shared copy untouched), and the console connects to it again.
void TestWizardMariaDB::failedRunKeepsTheSettings()
{
    std::optional<Stored> before;
    {
        TscmMain w(ConsoleFixture::context(*m_dir));
        ConsoleAssembly assembly(w);
        w.settings().showCloseConfirm = false;
        QVERIFY(ConsoleFixture::activate(w));
        QVERIFY(w.UIEnabled());
        before = Stored::of(w);
        QCOMPARE(before->memory.driver, int(dtFirebird));
        QVERIFY(before->userFile);

        BoxAnswerer boxes;
        QStringList lines;
        const int result = WizardConsole::runWizard(w, [&](TConfigWiz &wiz) {
            WizardConsole::toLocations(wiz, "KindMySQLRadio", m_server->user, QStringLiteral("wrong-root-pw"),
                                       m_admin, AdminPass);
            type(&wiz, "HostEdit", m_server->host);
            type(&wiz, "PortEdit", QString::number(m_server->port));
            type(&wiz, "PhrasesPathEdit", m_phrases);
            type(&wiz, "LicensePathEdit", m_registry);
            if (!WizardConsole::runSetup(wiz))
                return;
            lines = progressLines(&wiz);
            click(&wiz, "CancelBtn");
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(lines, QStringList{QStringLiteral("Creating the administrator login\t\tfailed")});
        QCOMPARE(boxes.seen().size(), 1);
        // Disconnected as the run's first step left it, with the settings
        // it found; the status bar says so.
        QVERIFY(!w.UIEnabled());
        const Stored after = Stored::of(w);
        QCOMPARE(keys(after.memory), keys(before->memory));
        QCOMPARE(after.adminPassword, before->adminPassword);
        QCOMPARE(after.sharedCopy, before->sharedCopy);
        QVERIFY(!child<QLabel>(&w, "StatusPanel0")->text().contains(QStringLiteral("Connected")));
        // The reload connects to the embedded default again.
        w.findChild<QAction *>(QStringLiteral("ReloadAct"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.UIEnabled(), 20000);
        QCOMPARE(w.AnyDBData()->DBDriverType(), dtFirebird);
    }
    // The window is gone and has written its files.
    TscmMain w(ConsoleFixture::context(*m_dir));
    const Stored after = Stored::of(w);
    QVERIFY(after.userFile);
    QCOMPARE(keys(*after.userFile), keys(*before->userFile));
    QCOMPARE(after.sharedCopy, before->sharedCopy);
}

// Escape and the close box while the run works do nothing (the dialog
// shows a busy cursor), and "Next" starts no second run: one run, each line
// once, and the wizard goes on when it has ended.
void TestWizardMariaDB::closedDuringTheRun()
{
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    assembly.setConfigFileWriter([](const QString &) {});
    QVERIFY(ConsoleFixture::activate(w));

    BoxAnswerer boxes;
    bool busy = false;
    bool stayed = false;
    QStringList lines;
    const int result = WizardConsole::runWizard(w, [&](TConfigWiz &wiz) {
        WizardConsole::toLocations(wiz, "KindMySQLRadio", m_server->user, m_server->password, m_admin, AdminPass);
        type(&wiz, "HostEdit", m_server->host);
        type(&wiz, "PortEdit", QString::number(m_server->port));
        type(&wiz, "PhrasesPathEdit", m_phrases);
        type(&wiz, "LicensePathEdit", m_registry);
        click(&wiz, "NextBtn");
        // The run waits for the window (its first step disconnects the
        // console) until this returns to the event loop: it works now.
        busy = wiz.runUnderWay() && wiz.cursor().shape() == Qt::BusyCursor;
        QTest::keyClick(&wiz, Qt::Key_Escape);
        const bool closed = wiz.close();
        wiz.NextBtnClick();
        stayed = !closed && wiz.isVisible() && wiz.page() == TWizPage::Work;
        if (!WizardConsole::waitForRun(wiz))
            return;
        // While it worked the window went on: more Escapes are ignored.
        lines = progressLines(&wiz);
        if (!child<QPushButton>(&wiz, "NextBtn")->isEnabled())
            return;
        click(&wiz, "NextBtn");
        click(&wiz, "NextBtn");
    });
    QVERIFY(busy);
    QVERIFY(stayed);
    QCOMPARE(boxes.seen(), QStringList());
    QCOMPARE(lines, (QStringList{QStringLiteral("Creating the administrator login") + Done,
                                 QStringLiteral("Creating the client login") + Done,
                                 QStringLiteral("Creating the phrases database") + Done,
                                 QStringLiteral("The phrases database exists already; checking its version") + Done,
                                 QStringLiteral("Opening the license database") + Done,
                                 QStringLiteral("The databases are ready.")}));
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(w.UIEnabled());
    QCOMPARE(w.settings().DBDriver, int(dtMySQL));
}

// The databases exist: the run keeps them (the phrases database is checked
// instead of created) and connects to them again.
void TestWizardMariaDB::secondRunAdoptsTheDatabases()
{
    if (!integer(m_root.get(), QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = "
                                              "'%1'")
                                   .arg(m_phrases)))
        QSKIP("needs the databases of the first run");
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    // The check opens the location just chosen, as the run's administrator.
    QStringList checked;
    assembly.setExistingDatabaseCheck([&checked](const SetupSettings &s, const TAnyDBData *, MainThreadGate &) {
        checked << s.phrasesLocation + u' ' + s.adminUser;
        return false;
    });
    QVERIFY(ConsoleFixture::activate(w));
    exec(m_root.get(), {QStringLiteral("INSERT INTO %1.levels (`desc`, hk) VALUES ('kept', 1)").arg(m_phrases)});

    BoxAnswerer boxes;
    const Outcome out = runOnce(w, m_server->password);
    // The console's own writer: the clients' file on the (new) desktop
    // folder, and the box that says so and where. The server's loopback
    // address is asked about first.
    QCOMPARE(boxes.seen().size(), 2);
    QVERIFY2(boxes.seen().first().startsWith(QStringLiteral("The configuration file names the database server as ")),
             qPrintable(boxes.seen().first()));
    QCOMPARE(boxes.seen().last(), Written + QStringLiteral("\n\n") + out.configPath);
    QFile config(out.configPath);
    QVERIFY(config.open(QIODevice::ReadOnly));
    QVERIFY(config.readAll().contains(("|" + m_server->server() + u':' + m_phrases).toUtf8()));
    QCOMPARE(out.result, int(QDialog::Accepted));
    QCOMPARE(out.lines.mid(2, 2), (QStringList{QStringLiteral("Creating the phrases database") + Done,
                                               QStringLiteral("The phrases database exists already; checking its "
                                                              "version")
                                                   + Done}));
    QCOMPARE(checked, QStringList{m_server->server() + u':' + m_phrases + u' ' + m_admin});
    QVERIFY(w.UIEnabled());
    QCOMPARE(integer(m_root.get(), QStringLiteral("SELECT COUNT(*) FROM %1.levels WHERE `desc` = 'kept'").arg(m_phrases)),
             1);
    QCOMPARE(integer(m_root.get(), QStringLiteral("SELECT COUNT(*) FROM %1.options").arg(m_registry)), 1);
}

// A wrong server administrator password: the step's line is marked failed,
// the server's refusal is shown, and "Next" (now "Try again") runs the whole
// set-up once more; with the password put right on the earlier page, it
// succeeds.
void TestWizardMariaDB::wrongServerPasswordThenTryAgain()
{
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    QVERIFY(ConsoleFixture::activate(w));

    BoxAnswerer boxes;
    QStringList firstLines;
    QStringList secondLines;
    QString caption;
    QStringList finalLines;
    const int result = WizardConsole::runWizard(w, [&](TConfigWiz &wiz) {
        WizardConsole::toLocations(wiz, "KindMySQLRadio", m_server->user, QStringLiteral("wrong-root-pw"), m_admin,
                                   AdminPass);
        type(&wiz, "HostEdit", m_server->host);
        type(&wiz, "PortEdit", QString::number(m_server->port));
        type(&wiz, "PhrasesPathEdit", m_phrases);
        type(&wiz, "LicensePathEdit", m_registry);
        if (!WizardConsole::runSetup(wiz))
            return;
        firstLines = progressLines(&wiz);
        caption = nextCaption(&wiz);
        if (!WizardConsole::runSetup(wiz)) // try again, same input
            return;
        secondLines = progressLines(&wiz);
        // Back to the server administrator's page, the right password, on.
        click(&wiz, "PrevBtn");
        click(&wiz, "PrevBtn");
        click(&wiz, "PrevBtn");
        if (wiz.page() != TWizPage::Sys)
            return;
        type(&wiz, "SysPwdEdit", m_server->password);
        click(&wiz, "NextBtn");
        click(&wiz, "NextBtn");
        if (!WizardConsole::runSetup(wiz))
            return;
        finalLines = progressLines(&wiz);
        if (!wiz.IsTryAgain() && child<QPushButton>(&wiz, "NextBtn")->isEnabled()) {
            click(&wiz, "NextBtn");
            click(&wiz, "NextBtn");
        }
    });
    const QStringList failed{QStringLiteral("Creating the administrator login\t\tfailed")};
    QCOMPARE(firstLines, failed);
    QCOMPARE(caption, QStringLiteral("&Try again"));
    QCOMPARE(secondLines, failed);
    QCOMPARE(boxes.seen().size(), 4);
    QVERIFY(boxes.seen().last().startsWith(Written));
    QVERIFY2(boxes.seen().first().startsWith(QStringLiteral("The user name or password is invalid")),
             qPrintable(boxes.seen().first()));
    QVERIFY(!boxes.seen().first().contains(QStringLiteral("wrong-root-pw")));
    QCOMPARE(finalLines.last(), QStringLiteral("The databases are ready."));
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(w.UIEnabled());
}

// The administrator's login exists already with another password: the run
// gives it the password typed now (the run's "done" is true), and the
// console logs in with it.
void TestWizardMariaDB::existingLoginTakesTheTypedPassword()
{
    const QString oldPass = QStringLiteral("Old-pass-7");
    for (const char *h : {"%", "localhost"})
        exec(m_root.get(), {QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'%2' IDENTIFIED BY '%3'")
                                .arg(m_admin, QString::fromLatin1(h), oldPass),
                            QStringLiteral("ALTER USER '%1'@'%2' IDENTIFIED BY '%3'")
                                .arg(m_admin, QString::fromLatin1(h), oldPass)});
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    assembly.setConfigFileWriter([](const QString &) {});
    QVERIFY(ConsoleFixture::activate(w));

    BoxAnswerer boxes;
    const Outcome out = runOnce(w, m_server->password);
    QCOMPARE(boxes.seen(), QStringList());
    QCOMPARE(out.lines.first(), QStringLiteral("Creating the administrator login") + Done);
    QCOMPARE(out.result, int(QDialog::Accepted));
    QVERIFY(w.UIEnabled());
    QCOMPARE(w.settings().AdminUserName, m_admin);

    const auto logsIn = [this](const QString &password) {
        DbConnection c;
        c.params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", m_server->server()},
                                      {"User_Name", m_admin}, {"Password", password}};
        try {
            c.open();
            return true;
        } catch (const DbException &) {
            return false;
        }
    };
    QVERIFY(logsIn(AdminPass));
    QVERIFY(!logsIn(oldPass));
}

QTEST_MAIN(TestWizardMariaDB)
#include "tst_wizard_mariadb.moc"
