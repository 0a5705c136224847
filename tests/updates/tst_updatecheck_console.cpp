// The update check as the console runs it: the first connection to a client
// registry on the Firebird test server starts the automatic check, which
// asks the HTTPS stand-in with the oldest Windows client's version read from
// the registry; cancelling the selection dialog stores the newest client
// version in the registry's options and hands it to the Monitor page.

#include "../core/ConsoleFixture.h"
#include "../db/RegistryFixture.h"
#include "../monitor/RegistryDatabase.h"
#include "ConsoleAssembly.h"
#include "FTLanguage.h"
#include "MonitorPage.h"
#include "ProxySettings.h"
#include "UpdateController.h"
#include "UpdatePeers.h"
#include "UpdatesFeature.h"
#include "UpdatesPage.h"
#include "TextFormat.h"

#include <QLabel>
#include <QtTest>

using namespace UpdatePeers;

class TestUpdateCheckConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void firstConnectionRunsTheAutomaticCheck();
    void checkRestsTheClientRefresh_data();
    void checkRestsTheClientRefresh();
    void downloadingShowsOnce();

private:
    // The client registry on the Firebird test server, made by the tests
    // that connect (the others run without the server).
    bool prepareRegistry();

    RegistryDatabase::FirebirdRegistry m_registry;
    bool m_registryReady = false;
    std::unique_ptr<HttpsStandin> m_standin;
};

void TestUpdateCheckConsole::initTestCase()
{
    m_standin = std::make_unique<HttpsStandin>();
    QVERIFY2(m_standin->ok(), "the HTTPS stand-in did not start");
    m_standin->put(QStringLiteral("update18.php"),
                   "<update><client><versions><majorupdate>18.5.0</majorupdate></versions>"
                   "<installationtype><standard><files><majorupdate>"
                   + m_standin->url(QStringLiteral("setup.exe")).toUtf8()
                   + "</majorupdate></files></standard></installationtype></client></update>");
    ProxySettings::setCurrent({ProxySettings::ModeManual, QString(), 80, QString(), QString()});
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

// The client registry on the Firebird test server (for the tests that
// connect).
bool TestUpdateCheckConsole::prepareRegistry()
{
    if (m_registryReady)
        return true;
    if (!m_registry.createOnServer(QStringLiteral("updatecheck")).isEmpty())
        return false;
    m_registryReady = true;
    // Windows clients of the main product (os 0, prod 0) and others that do
    // not count for the oldest version.
    RegistryFixture::exec(
        m_registry.connection(),
        {QStringLiteral("INSERT INTO users (domain, comp, \"user\", ver, os, prod) VALUES ('O', 'PC1', 'anna', 18000003, 0, 0)"),
         QStringLiteral("INSERT INTO users (domain, comp, \"user\", ver, os, prod) VALUES ('O', 'PC2', 'ben', 18000002, 0, 0)"),
         QStringLiteral("INSERT INTO users (domain, comp, \"user\", ver, os, prod) VALUES ('O', 'MAC', 'carl', 17000001, 1, 0)"),
         QStringLiteral("INSERT INTO users (domain, comp, \"user\", ver, os, prod) VALUES ('O', 'PC3', 'dora', 16000001, 0, 2)")});
    return true;
}

void TestUpdateCheckConsole::cleanupTestCase()
{
    m_registry.drop();
}

void TestUpdateCheckConsole::firstConnectionRunsTheAutomaticCheck()
{
    if (!prepareRegistry())
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    QTemporaryDir dir;
    TscmMain w(ConsoleFixture::context(dir, {QStringLiteral("-nobeta")}));
    ConsoleAssembly assembly(w);
    ConsoleSettings &s = w.settings();
    ConsoleFixture::useFirebirdRegistry(s, m_registry.location(), m_registry.user(), m_registry.password());
    s.updateMode = 1;
    s.updateServiceAddress = m_standin->base();
    s.updateCaFile = m_standin->caFile();
    UpdateController *updates = assembly.updates()->controller();

    ConsoleFixture::DialogCloser closer; // Cancel in the selection dialog
    QVERIFY(ConsoleFixture::activate(w));
    QVERIFY(w.UIEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(updates->checkedSinceStart(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!updates->IsCheckingUpdate(), 60000);

    QCOMPARE(m_standin->requests(), QStringList{"/update18.php?version=18.0.2&langid=09&priority=1"});
    QCOMPARE(closer.seen(), QStringLiteral("Client update available"));
    QCOMPARE(RegistryFixture::integer(m_registry.connection(), QStringLiteral("SELECT maxzubver FROM options")), 18005000);
    QCOMPARE(assembly.monitorPage()->newestVersions().NewAppVer, 18005000);

    // At most one automatic check per run.
    updates->AutoCheckForUpdates();
    QVERIFY(!updates->IsCheckingUpdate());
}

void TestUpdateCheckConsole::checkRestsTheClientRefresh_data()
{
    QTest::addColumn<int>("driver");
    QTest::addColumn<bool>("restarts"); // the refresh runs again after the check
    QTest::newRow("MySQL") << int(dtMySQL) << true;
    QTest::newRow("Firebird: its clients report through events") << int(dtFirebird) << false;
}

// While a check runs the periodic client refresh rests; afterwards it runs
// again unless the back-end is Firebird. A manual check that finds nothing
// new says that the installation is up to date.
void TestUpdateCheckConsole::checkRestsTheClientRefresh()
{
    QFETCH(int, driver);
    QFETCH(bool, restarts);
    QTemporaryDir dir;
    TscmMain w(ConsoleFixture::context(dir, {QStringLiteral("-nobeta")}));
    ConsoleAssembly assembly(w);
    ConsoleSettings &s = w.settings();
    s.DBDriver = driver;
    s.updateServiceAddress = m_standin->base();
    s.updateCaFile = m_standin->caFile();
    w.setUIEnabled(true);
    auto *refresh = w.findChild<QTimer *>(QStringLiteral("UpdateClientsTimer"));
    QVERIFY(refresh);
    refresh->start();
    UpdateController *updates = assembly.updates()->controller();

    ConsoleFixture::DialogCloser closer;
    QVERIFY(updates->CheckForUpdates(false));
    QVERIFY(!refresh->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!updates->IsCheckingUpdate(), 60000);
    QCOMPARE(refresh->isActive(), restarts);
    // Not connected: no oldest client, so nothing is offered.
    QTRY_COMPARE(closer.seen(), numberedText(414));
    QVERIFY(closer.seen().contains(QStringLiteral("up to date")));
}

// "Downloading..." shows in one place on the Online Updates page.
void TestUpdateCheckConsole::downloadingShowsOnce()
{
    QTemporaryDir dir;
    TscmMain w(ConsoleFixture::context(dir, {QStringLiteral("-nobeta")}));
    ConsoleAssembly assembly(w);
    UpdatesPage *page = assembly.updates()->page();
    const auto showing = [page] {
        int n = 0;
        for (QLabel *l : page->findChildren<QLabel *>())
            n += l->text() == numberedText(103) ? 1 : 0;
        return n;
    };
    QCOMPARE(showing(), 0);
    Q_EMIT assembly.updates()->controller()->downloadingChanged(true);
    QCOMPARE(showing(), 1);
    Q_EMIT assembly.updates()->controller()->downloadingChanged(false);
    QCOMPARE(showing(), 0);
}

QTEST_MAIN(TestUpdateCheckConsole)
#include "tst_updatecheck_console.moc"
