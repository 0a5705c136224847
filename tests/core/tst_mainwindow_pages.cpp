// The main window without a database: pages and their tabs, the status bar,
// F1 help, the information box, the reload action, the warning at close and
// the timers.

#include "ConsoleFixture.h"
#include "ConnectionSupervisor.h"
#include "DiscoveryProtocol.h"
#include "FTLanguage.h"
#include "InfoBox.h"
#include "MonitorPageApi.h"
#include "ShellPages.h"
#include "TscmMain.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A monitor page that always reports no clients and records how the window drives it: loads and
// refreshes count calls, enabled keeps the last value passed to setUiEnabled, and outdated is
// returned unchanged as the list of outdated connected clients.
class EmptyMonitorPage : public MonitorPageApi
{
public:
    // The grid sits in a vertical layout on the page, so it gets a real geometry that the
    // information box can later be centred against.
    EmptyMonitorPage() : m_grid(new QWidget(this)) { (new QVBoxLayout(this))->addWidget(m_grid); }
    void loadClients() override { ++loads; }
    void refreshClients() override { ++refreshes; }
    void clearClients() override {}
    void setUiEnabled(bool e) override { enabled = e; }
    // Always zero, which the information box check in enabledStateSwitchesPagesAndInformation
    // depends on.
    int clientCount() const override { return 0; }
    QWidget *gridWidget() const override { return m_grid; }
    QStringList outdatedConnectedClients() const override { return outdated; }
    int loads = 0;
    int refreshes = 0;
    bool enabled = false;
    QStringList outdated;

private:
    QWidget *m_grid;
};

// The window with the help browser replaced.
class HelpRecordingMain : public TscmMain
{
public:
    using TscmMain::TscmMain;
    // Each URL the window asked to open, in call order; the override below only appends, so no
    // browser starts.
    QList<QUrl> opened;

protected:
    void openUrl(const QUrl &url) override { opened << url; }
};

} // namespace

using ConsoleFixture::child;

// Each test builds its own TscmMain on the stack, from a temporary directory that init creates and
// cleanup deletes.
class TestMainWindowPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void disconnectedTabsAndTexts();
    void enabledStateSwitchesPagesAndInformation();
    void helpOpensThePageKeyword();
    void shippedTimerIntervals();
    void reloadWithoutLocationDoesNothing();
    void reloadOnlyWhileDisconnected();
    void statusPanelNamesTheServer_data();
    void statusPanelNamesTheServer();
    void outdatedClientsWarnedAtClose();

private:
    // Call this only inside a test function, after init has set m_dir.
    StartupContext context(const QStringList &args = {}) const { return ConsoleFixture::context(*m_dir, args); }
    QTemporaryDir *m_dir = nullptr;
};

void TestMainWindowPages::initTestCase()
{
    // Without this override the timers keep the intervals built into the window, which
    // shippedTimerIntervals compares.
    qunsetenv("ZUB_TEST_TIMER_INTERVALS");
    // Loads the phrase file from the source tree and selects language 0, so the TranslateStr
    // values below match the texts the window shows.
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestMainWindowPages::init()
{
    // A fresh directory per test, so settings one window writes do not reach the next test.
    m_dir = new QTemporaryDir;
}

void TestMainWindowPages::cleanup()
{
    delete m_dir;
}


void TestMainWindowPages::disconnectedTabsAndTexts()
{
    // "-debug" is passed so that the Debug page is expected to be visible below.
    TscmMain w(context({QStringLiteral("-debug")}));
    ConsoleFixture::installShellPages(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Captions are indexed by the MainPage value, from 0 for Monitor to 5 for Debug.
    const QStringList captions{"Monitor", "Phrases", "Clients", "Online Updates", "Notifications", "Debug"};
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(w.pageCaption(MainPage(i)), captions.at(i));
    // Without a connection: Phrases, Notifications and Debug; Phrases active.
    const QList<bool> visible{false, true, false, false, true, true};
    for (int i = 0; i < visible.size(); ++i)
        QCOMPARE(w.pageVisible(MainPage(i)), visible.at(i));
    QCOMPARE(w.currentPage(), MainPage::Phrases);
    auto *panel1 = child<QLabel>(w, "StatusPanel1");
    QCOMPARE(panel1->text(), TFTLanguage::instance().TranslateStr(77));
    // The panel width scales 120 logical pixels by the window DPI over 96, e.g. 180 pixels at 144
    // DPI.
    QCOMPARE(panel1->width(), 120 * w.windowDpi() / 96);
    QVERIFY(child<QLabel>(w, "StatusPanel0")->text().contains(TFTLanguage::instance().TranslateStr(51)));
    QVERIFY(!child<QGroupBox>(w, "HistoryGroup")->isEnabled());
    QLineEdit *server = child<QLineEdit>(w, "ServerEdit");
    QCOMPARE(server->text(), TFTLanguage::instance().TranslateStr(77));
    QCOMPARE(server->palette().color(QPalette::Text), QColor(192, 0, 0));
}

void TestMainWindowPages::enabledStateSwitchesPagesAndInformation()
{
    TscmMain w(context());
    ConsoleFixture::installShellPages(w);
    auto *page = new EmptyMonitorPage;
    w.installPage(page);
    QList<bool> listener;
    // Only the last two entries are compared later, so any emission before the explicit
    // setUIEnabled calls does not matter.
    connect(&w, &TscmMain::uiEnabledChanged, this, [&](bool on) { listener << on; });
    // With DoOsAuth set, the Clients page is expected to be visible once the UI is enabled.
    w.settings().DoOsAuth = true;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    w.setUIEnabled(true);
    QVERIFY(page->enabled);
    QVERIFY(w.pageVisible(MainPage::Monitor));
    QVERIFY(w.pageVisible(MainPage::Clients)); // Windows authentication
    QVERIFY(child<QGroupBox>(w, "HistoryGroup")->isEnabled());
    // No clients: the information box shows over the grid, centred.
    w.showPage(MainPage::Monitor);
    QVERIFY(page->refreshes >= 1); // the page's activation refreshes
    w.setInfoText(TFTLanguage::instance().TranslateStr(433));
    auto *info = child<InfoBox>(w, "InfoBox");
    QTRY_VERIFY(info->isVisible());
    // QTRY because the label gets its final width only after the event loop has run the layout.
    QTRY_COMPARE(info->label()->width(), InfoBox::wrapWidth(w.windowDpi()));
    // The grid rectangle is mapped into the info box's parent coordinates so both centres are
    // compared in one system, with one pixel allowed for rounding.
    const QRect grid(page->gridWidget()->mapTo(info->parentWidget(), QPoint(0, 0)), page->gridWidget()->size());
    QVERIFY(qAbs(info->geometry().center().x() - grid.center().x()) <= 1);
    QCOMPARE(InfoBox::wrapWidth(144), 600);

    // Disabling is expected to hide the box, go back to Phrases, hide Clients and stop
    // UpdateClientsTimer.
    w.setUIEnabled(false);
    QVERIFY(!info->isVisible());
    QCOMPARE(w.currentPage(), MainPage::Phrases);
    QVERIFY(!w.pageVisible(MainPage::Clients));
    QVERIFY(!child<QTimer>(w, "UpdateClientsTimer")->isActive());
    QCOMPARE(listener.mid(listener.size() - 2), (QList<bool>{true, false}));
    QVERIFY(w.debugText().isEmpty()); // no "-debug": the trace is off
}

void TestMainWindowPages::helpOpensThePageKeyword()
{
    HelpRecordingMain w(context());
    // A reference to the window's list, so each later read sees URLs added by the triggers.
    const QList<QUrl> &opened = w.opened;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *help = child<QAction>(w, "HelpAct");
    help->trigger();
    QCOMPARE(opened.size(), 1);
    // The first trigger, before any showPage, must open a URL with the fragment licensedb; on
    // Notifications no fragment is set.
    QCOMPARE(opened.at(0).fragment(), QStringLiteral("licensedb"));
    w.showPage(MainPage::Notifications);
    help->trigger();
    QVERIFY(opened.at(1).fragment().isEmpty());
}

void TestMainWindowPages::shippedTimerIntervals()
{
    TscmMain w(context());
    // Intervals in milliseconds, as QTimer::interval returns them.
    const QList<std::pair<const char *, int>> shipped{
        {"UpdateClientsTimer", 5000}, {"ReconnectTimer", 30000}, {"ConfigTimer", 1000},
        {"DelayTimer", 1000},         {"SearchTimer", 500},      {"UpdateInfoTimer", 50},
        {"CheckUpdatesTimer", 5000}};
    for (const auto &[name, interval] : shipped) {
        // Fails with the timer's name before the next line would dereference a null pointer.
        QVERIFY2(child<QTimer>(w, name), name);
        QCOMPARE(child<QTimer>(w, name)->interval(), interval);
    }
}

void TestMainWindowPages::reloadWithoutLocationDoesNothing()
{
    TscmMain w(context());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A fresh context sets no LicenseDBLocation, so the action is disabled, and even a direct call
    // must start no probe and no reconnect timer.
    QVERIFY(!child<QAction>(w, "ReloadAct")->isEnabled());
    w.ReloadActExecute();
    QVERIFY(!w.Supervisor()->probeRunning());
    QVERIFY(!child<QTimer>(w, "ReconnectTimer")->isActive());
}

void TestMainWindowPages::reloadOnlyWhileDisconnected()
{
    TscmMain w(context());
    ConsoleFixture::installShellPages(w);
    // A location is set so that reloading has a target; whether it is enabled then depends on the
    // connection state alone.
    w.settings().LicenseDBLocation = QStringLiteral("srv:zublicense");
    auto *reload = child<QAction>(w, "ReloadAct");
    auto *button = child<QToolButton>(w, "ReloadBtn");
    QCOMPARE(reload->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(!button->toolTip().isEmpty());

    w.setUIEnabled(false);
    QVERIFY(reload->isEnabled());
    QVERIFY(button->isEnabled());
    // Connected: neither F5 nor the button starts another attempt.
    w.setUIEnabled(true);
    QVERIFY(!reload->isEnabled());
    QVERIFY(!button->isEnabled());
    w.setUIEnabled(false);
    QVERIFY(reload->isEnabled());
}

void TestMainWindowPages::statusPanelNamesTheServer_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("server");
    // The server is the part of the location before the colon; a prefix ending in '|' is dropped,
    // and a local file path names this computer.
    QTest::newRow("server part") << QStringLiteral("db1/3307:zublicense") << QStringLiteral("db1/3307");
    QTest::newRow("prefix dropped") << QStringLiteral("03|db2:zublicense") << QStringLiteral("db2");
    QTest::newRow("local file: this computer")
        << QStringLiteral("/var/lib/zub/zublicense.fdb") << Discovery::computerName();
}

void TestMainWindowPages::statusPanelNamesTheServer()
{
    QFETCH(QString, location);
    QFETCH(QString, server);
    TscmMain w(context());
    w.settings().DBDriver = dtMySQL;
    w.settings().LicenseDBLocation = location;
    w.setUIEnabled(true);
    const QString text = child<QLabel>(w, "StatusPanel0")->text();
    // Escaped because the panel holds rich text; the leading space checks that the name stands as
    // a separate word.
    QVERIFY2(text.contains(QStringLiteral(" ") + server.toHtmlEscaped()), qPrintable(text));
    QVERIFY(!text.contains(u'|'));
}

void TestMainWindowPages::outdatedClientsWarnedAtClose()
{
    // The close warning is modal and appears while the window is destroyed, so this timer polls
    // every 10 ms, records the box's text and title, and clicks Ok to let destruction finish.
    QString warning;
    QString caption;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        warning = box->text();
        caption = box->windowTitle();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    {
        // The inner block ends with the window's destruction, which is what raises the warning.
        TscmMain w(context());
        auto *page = new EmptyMonitorPage;
        page->outdated = {QStringLiteral("OFFICE\\anna (PC1)"), QStringLiteral("OFFICE\\ben (PC2)")};
        w.installPage(page);
    }
    answer.stop();
    QCOMPARE(caption, TFTLanguage::instance().TranslateStr(402));
    // The outdated clients are expected one per line, in the page's order.
    QVERIFY2(warning.contains(QStringLiteral("OFFICE\\anna (PC1)\nOFFICE\\ben (PC2)")), qPrintable(warning));
}

QTEST_MAIN(TestMainWindowPages)
#include "tst_mainwindow_pages.moc"
