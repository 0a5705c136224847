// The configuration wizard with Firebird, driven through its widgets in the
// console as the program puts it together: from a fresh profile (the
// embedded default) to the Firebird test server, with the logins, the three
// databases and the connected console afterwards; and a site that keeps its
// databases as Firebird files on this machine, in a folder of its choice.

#include "../TestServers.h"
#include "../db/DbTestSql.h"
#include "AnyDBDataU.h"
#include "FTLanguage.h"
#include "FirebirdServiceUsers.h"
#include "StatusBarPresenter.h"
#include "WizardConsole.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace WizardDriver;
using DbTestSql::integer;

namespace {

const QString AdminPass = QStringLiteral("Wiz-pass-5");
const QString Done = QStringLiteral("\t\tdone");

QStringList runLines(bool logins)
{
    QStringList lines;
    if (logins)
        lines << QStringLiteral("Creating the administrator login") + Done
              << QStringLiteral("Creating the client login") + Done;
    lines << QStringLiteral("Creating the phrases database") + Done
          << QStringLiteral("Opening the license database") + Done
          << QStringLiteral("Creating the statistics database") + Done << QStringLiteral("The databases are ready.");
    return lines;
}

} // namespace

class TestWizardFirebird : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void fromEmbeddedDefaultToFirebirdServer();
    void failedRunKeepsTheSettings_data();
    void failedRunKeepsTheSettings();
    void localFirebirdFiles();

private:
    std::optional<TestServers::Firebird> m_server;
    QString m_admin;
    QStringList m_files;
    QTemporaryDir *m_dir = nullptr;
};

void TestWizardFirebird::initTestCase()
{
    m_server = TestServers::firebird();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    m_admin = QStringLiteral("ZUBWIZ") + pid;
    if (m_server) {
        for (const char *name : {"phr", "lic", "sta"})
            m_files << QStringLiteral("%1/wiz_%2_%3.fdb").arg(m_server->data, pid, QString::fromLatin1(name));
    }
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestWizardFirebird::cleanupTestCase()
{
    for (const QString &f : std::as_const(m_files))
        QFile::remove(f);
    if (m_server) {
        TAnyDBData dm;
        dm.DeleteDBUser(m_server->password, m_admin, m_server->host, false, dtFirebird);
    }
}

void TestWizardFirebird::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestWizardFirebird::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestWizardFirebird::fromEmbeddedDefaultToFirebirdServer()
{
    if (!m_server)
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    QStringList written;
    assembly.setConfigFileWriter([&written](const QString &path) { written << path; });
    QVERIFY(ConsoleFixture::activate(w));
    QVERIFY(w.UIEnabled());
    const QString embeddedRegistry = w.settings().LicenseDBLocation;

    BoxAnswerer boxes;
    QStringList lines;
    QString configPath;
    const int result = WizardConsole::runWizard(w, [&](TConfigWiz &wiz) {
        WizardConsole::toLocations(wiz, "KindFirebirdRadio", QString(), m_server->password, m_admin, AdminPass);
        if (wiz.page() != TWizPage::Path)
            return;
        type(&wiz, "HostEdit", m_server->host);
        type(&wiz, "PortEdit", QString::number(m_server->port));
        type(&wiz, "PhrasesPathEdit", m_files.at(0));
        type(&wiz, "LicensePathEdit", m_files.at(1));
        type(&wiz, "StatsPathEdit", m_files.at(2));
        if (!WizardConsole::runSetup(wiz))
            return;
        lines = progressLines(&wiz);
        if (wiz.IsTryAgain() || !child<QPushButton>(&wiz, "NextBtn")->isEnabled())
            return;
        click(&wiz, "NextBtn");
        configPath = wiz.ConfigPath();
        click(&wiz, "NextBtn");
    });
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().join(u'|')));
    QCOMPARE(lines, runLines(true));
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(written, QStringList{configPath});

    // Connected through the server (the location keeps its host), the
    // embedded default left behind.
    const ConsoleSettings &s = w.settings();
    QVERIFY(w.UIEnabled());
    QCOMPARE(s.DBDriver, int(dtFirebird));
    QCOMPARE(s.LicenseDBLocation, m_server->host + u':' + m_files.at(1));
    QCOMPARE(s.PhrasesDBLocation, m_server->host + u':' + m_files.at(0));
    QCOMPARE(s.StatsDBLocation, m_server->host + u':' + m_files.at(2));
    QVERIFY(s.LicenseDBLocation != embeddedRegistry);
    QCOMPARE(s.AdminUserName, m_admin);
    // The status bar shows the new phrase database's version.
    QCOMPARE(child<QLabel>(&w, "StatusPanel1")->text(),
             StatusBarPresenter::versionPanel(true, TAnyDBData::PhrasesVersion).html);
    // The console's connection stays on the registry database after the
    // statistics database was made.
    QVERIFY(w.AnyDBData()->IsConnected());
    QVERIFY2(w.AnyDBData()->ConnectionTarget().lines().contains(QStringLiteral("Database=") + m_files.at(1)),
             qPrintable(w.AnyDBData()->ConnectionTarget().lines().filter(QStringLiteral("Database=")).join(u' ')));

    // The server knows both logins; the administrator opens every database
    // as its administrator and finds its first row.
    FirebirdServiceUsers::Login login;
    login.host = m_server->host;
    login.user = m_server->user;
    login.password = m_server->password;
    const QStringList users = FirebirdServiceUsers(login).users();
    QVERIFY2(users.contains(m_admin.toUpper()), qPrintable(users.join(u',')));
    QVERIFY(users.contains(TAnyDBData::sharedClientUser().toUpper()));
    for (const QString &file : std::as_const(m_files)) {
        DbConnection c;
        c.params() = ConnectionParams{{"DriverID", "FB"}, {"Server", m_server->host}, {"Database", file},
                                      {"User_Name", m_admin}, {"Password", AdminPass}, {"RoleName", "RDB$ADMIN"}};
        c.open();
        QCOMPARE(integer(&c, QStringLiteral("SELECT COUNT(*) FROM options")), 1);
    }
}

// A Firebird run that fails leaves the console's settings as they were,
// whether it failed before the console's connection step (the registry
// cannot be made) or after it (the statistics database cannot be made: the
// console had connected with the run's settings and is disconnected again).
// The databases made before the failure stay. On the server the file lies
// in a folder that does not exist; with local files a file stands where
// the folder would have to be made.
void TestWizardFirebird::failedRunKeepsTheSettings_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("failing"); // index of the file that cannot be made
    QTest::addColumn<QStringList>("lines");
    const QStringList logins{QStringLiteral("Creating the administrator login") + Done,
                             QStringLiteral("Creating the client login") + Done};
    const QString phrases = QStringLiteral("Creating the phrases database") + Done;
    const QString registry = QStringLiteral("Opening the license database");
    const QString stats = QStringLiteral("Creating the statistics database");
    const QString failed = QStringLiteral("\t\tfailed");
    QTest::newRow("server, registry") << true << 1 << (logins + QStringList{phrases, registry + failed});
    QTest::newRow("server, statistics")
        << true << 2 << (logins + QStringList{phrases, registry + Done, stats + failed});
    // A folder that cannot be made is told without marking a line.
    QTest::newRow("local files, registry") << false << 1 << QStringList{phrases, registry};
    QTest::newRow("local files, statistics") << false << 2 << QStringList{phrases, registry + Done, stats};
}

void TestWizardFirebird::failedRunKeepsTheSettings()
{
    QFETCH(bool, server);
    QFETCH(int, failing);
    QFETCH(QStringList, lines);
    if (server && !m_server)
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString folder = server ? m_server->data : m_dir->filePath(QStringLiteral("site"));
    QStringList files;
    for (const char *name : {"phr", "lic", "sta"})
        files << QStringLiteral("%1/wiz_fail_%2_%3.fdb").arg(folder, pid, QString::fromLatin1(name));
    if (server) {
        files[failing] = QStringLiteral("%1/no-such-folder-%2/wiz.fdb").arg(folder, pid);
    } else {
        QDir().mkpath(folder);
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        files[failing] = blocker.fileName() + QStringLiteral("/sub/wiz.fdb");
    }
    const auto removeFiles = qScopeGuard([&files] {
        for (const QString &f : std::as_const(files))
            QFile::remove(f);
    });

    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    w.settings().showCloseConfirm = false;
    QVERIFY(ConsoleFixture::activate(w));
    QVERIFY(w.UIEnabled());
    const ServerSection before = w.settings().serverSection();
    const QString adminBefore = w.settings().AdminUserName;
    QFile shared(w.settings().sharedFileName());
    const QByteArray sharedBefore = shared.open(QIODevice::ReadOnly) ? shared.readAll() : QByteArray();
    shared.close();

    BoxAnswerer boxes;
    QStringList seenLines;
    const int result = WizardConsole::runWizard(w, [&](TConfigWiz &wiz) {
        if (server) {
            WizardConsole::toLocations(wiz, "KindFirebirdRadio", QString(), m_server->password, m_admin, AdminPass);
            if (wiz.page() != TWizPage::Path)
                return;
            type(&wiz, "HostEdit", m_server->host);
            type(&wiz, "PortEdit", QString::number(m_server->port));
        } else {
            click(&wiz, "KindLocalFilesRadio");
            click(&wiz, "NextBtn");
        }
        type(&wiz, "PhrasesPathEdit", files.at(0));
        type(&wiz, "LicensePathEdit", files.at(1));
        type(&wiz, "StatsPathEdit", files.at(2));
        if (!WizardConsole::runSetup(wiz))
            return;
        seenLines = progressLines(&wiz);
        click(&wiz, "CancelBtn");
    });
    QVERIFY2(seenLines == lines, qPrintable(seenLines.join(u'|') + u'#' + boxes.seen().join(u'|')));
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(boxes.seen().size(), 1);

    // The settings it found, disconnected as the run's first step left it.
    const ServerSection after = w.settings().serverSection();
    QCOMPARE(after.driver, before.driver);
    QCOMPARE(after.location, before.location);
    QCOMPARE(after.phrasesLocation, before.phrasesLocation);
    QCOMPARE(after.statsLocation, before.statsLocation);
    QCOMPARE(w.settings().AdminUserName, adminBefore);
    QVERIFY(!w.UIEnabled());
    QVERIFY(!w.AnyDBData()->IsConnected());
    QVERIFY(!child<QLabel>(&w, "StatusPanel0")->text().contains(QStringLiteral("Connected")));
    QFile sharedAfter(w.settings().sharedFileName());
    QCOMPARE(sharedAfter.open(QIODevice::ReadOnly) ? sharedAfter.readAll() : QByteArray(), sharedBefore);
    // The phrases database made before the failure stays.
    QVERIFY(QFile::exists(files.at(0)));
}

// Local files: no logins, the files in the chosen folder (made when
// missing), opened in-process.
void TestWizardFirebird::localFirebirdFiles()
{
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    QVERIFY(ConsoleFixture::activate(w));

    const QString folder = m_dir->filePath(QStringLiteral("site/db"));
    BoxAnswerer boxes;
    QStringList lines;
    const int result = WizardConsole::runWizard(w, [&](TConfigWiz &wiz) {
        click(&wiz, "KindLocalFilesRadio");
        click(&wiz, "NextBtn");
        if (wiz.page() != TWizPage::Path)
            return;
        type(&wiz, "PhrasesPathEdit", folder + QStringLiteral("/zubphrases.fdb"));
        type(&wiz, "LicensePathEdit", folder + QStringLiteral("/zublicense.fdb"));
        type(&wiz, "StatsPathEdit", folder + QStringLiteral("/zubstats.fdb"));
        if (!WizardConsole::runSetup(wiz))
            return;
        lines = progressLines(&wiz);
        if (wiz.IsTryAgain())
            return;
        click(&wiz, "NextBtn");
        click(&wiz, "GenCheck");
        click(&wiz, "NextBtn");
    });
    QCOMPARE(boxes.seen(), QStringList());
    QCOMPARE(lines, runLines(false));
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY2(w.UIEnabled(), qPrintable(w.AnyDBData()->LastDBError()));
    QCOMPARE(w.settings().LicenseDBLocation, folder + QStringLiteral("/zublicense.fdb"));
    QCOMPARE(w.settings().StatsDBLocation, folder + QStringLiteral("/zubstats.fdb"));
    QCOMPARE(w.settings().AdminUserName, TAnyDBData::adminLoginUser());
    for (const char *f : {"zubphrases.fdb", "zublicense.fdb", "zubstats.fdb"})
        QVERIFY(QFile::exists(folder + u'/' + QString::fromLatin1(f)));
}

QTEST_MAIN(TestWizardFirebird)
#include "tst_wizard_firebird.moc"
