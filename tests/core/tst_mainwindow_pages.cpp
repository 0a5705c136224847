// The main window without a database: pages and their tabs, the status bar,
// private messages, F1 help, the information box and the timers.

#include "ConsoleFixture.h"
#include "ConnectionSupervisor.h"
#include "FTLanguage.h"
#include "InfoBox.h"
#include "MonitorPageApi.h"
#include "PhrasesPage.h"
#include "PrivateMessage.h"
#include "TscmMain.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class EmptyMonitorPage : public MonitorPageApi
{
public:
    EmptyMonitorPage() : m_grid(new QWidget(this)) { (new QVBoxLayout(this))->addWidget(m_grid); }
    void loadClients() override { ++loads; }
    void refreshClients() override { ++refreshes; }
    void clearClients() override {}
    void setUiEnabled(bool e) override { enabled = e; }
    int clientCount() const override { return 0; }
    QWidget *gridWidget() const override { return m_grid; }
    int loads = 0;
    int refreshes = 0;
    bool enabled = false;

private:
    QWidget *m_grid;
};

} // namespace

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
    void privateMessages();
    void shippedTimerIntervals();
    void reloadWithoutLocationDoesNothing();

private:
    StartupContext context(const QStringList &args = {}) const { return ConsoleFixture::context(*m_dir, args); }
    QTemporaryDir *m_dir = nullptr;
};

void TestMainWindowPages::initTestCase()
{
    qunsetenv("ZUB_TEST_TIMER_INTERVALS");
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestMainWindowPages::init()
{
    m_dir = new QTemporaryDir;
}

void TestMainWindowPages::cleanup()
{
    delete m_dir;
}


void TestMainWindowPages::disconnectedTabsAndTexts()
{
    TscmMain w(context({QStringLiteral("-debug")}));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList captions{"Monitor", "Phrases", "Clients", "Online Updates", "Notifications", "Debug"};
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(w.PageControl->tabText(i), captions.at(i));
    // Without a connection: Phrases, Notifications and Debug; Phrases active.
    const QList<bool> visible{false, true, false, false, true, true};
    for (int i = 0; i < visible.size(); ++i)
        QCOMPARE(w.PageControl->isTabVisible(i), visible.at(i));
    QCOMPARE(w.PageControl->currentIndex(), int(MainPage::Phrases));
    QCOMPARE(w.StatusPanel1->text(), TFTLanguage::instance().TranslateStr(77));
    QCOMPARE(w.StatusPanel1->width(), 120 * w.windowDpi() / 96);
    QVERIFY(w.StatusPanel0->text().contains(TFTLanguage::instance().TranslateStr(51)));
    QVERIFY(!w.PhrasesTab->HistoryGroup->isEnabled());
    QLineEdit *server = w.PhrasesTab->Fields[LocationFields::Server];
    QCOMPARE(server->text(), TFTLanguage::instance().TranslateStr(77));
    QCOMPARE(server->palette().color(QPalette::Text), QColor(192, 0, 0));
}

void TestMainWindowPages::enabledStateSwitchesPagesAndInformation()
{
    TscmMain w(context());
    auto *page = new EmptyMonitorPage;
    w.installMonitorPage(page);
    QList<bool> listener;
    w.SwitchDiscoveryListener = [&](bool on, QString *error) {
        listener << on;
        *error = QStringLiteral("port 1047 in use");
        return false;
    };
    w.settings().DoOsAuth = true;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    w.setUIEnabled(true);
    QVERIFY(page->enabled);
    QVERIFY(w.PageControl->isTabVisible(int(MainPage::Monitor)));
    QVERIFY(w.PageControl->isTabVisible(int(MainPage::Clients))); // Windows authentication
    QVERIFY(w.PhrasesTab->HistoryGroup->isEnabled());
    // No clients: the information box shows over the grid, centred.
    w.PageControl->setCurrentIndex(int(MainPage::Monitor));
    QVERIFY(page->refreshes >= 1); // the page's activation refreshes
    w.setInfoText(TFTLanguage::instance().TranslateStr(433));
    QTRY_VERIFY(w.InfoPanel->isVisible());
    QTRY_COMPARE(w.InfoPanel->label()->width(), InfoBox::wrapWidth(w.windowDpi()));
    const QRect grid(page->gridWidget()->mapTo(w.MonitorTab, QPoint(0, 0)), page->gridWidget()->size());
    QVERIFY(qAbs(w.InfoPanel->geometry().center().x() - grid.center().x()) <= 1);
    QCOMPARE(InfoBox::wrapWidth(144), 600);

    w.setUIEnabled(false);
    QVERIFY(!w.InfoPanel->isVisible());
    QCOMPARE(w.PageControl->currentIndex(), int(MainPage::Phrases));
    QVERIFY(!w.PageControl->isTabVisible(int(MainPage::Clients)));
    QVERIFY(!w.UpdateClientsTimer->isActive());
    QCOMPARE(listener.mid(listener.size() - 2), (QList<bool>{true, false}));
    QVERIFY(w.DebugMemo->toPlainText().isEmpty()); // no "-debug": the trace is off
}

void TestMainWindowPages::helpOpensThePageKeyword()
{
    TscmMain w(context());
    QList<QUrl> opened;
    w.OpenUrl = [&](const QUrl &u) { opened << u; };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.HelpAct->trigger();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).fragment(), QStringLiteral("licensedb"));
    w.PageControl->setCurrentIndex(int(MainPage::Notifications));
    w.HelpAct->trigger();
    QVERIFY(opened.at(1).fragment().isEmpty());
}

void TestMainWindowPages::privateMessages()
{
    TscmMain w(context());
    QList<int> stored;
    w.StoreNewestClientVersion = [&](int v) { stored << v; };
    int pages = 0;
    w.OpenUpdateWebPage = [&] { ++pages; };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setUIEnabled(true);

    // Posted from another thread, handled in order on the main thread.
    QThread *poster = QThread::create([&w] {
        PrivateMessage::post(&w, PrivateMessage::NewClientVersion, 18002005);
        PrivateMessage::post(&w, PrivateMessage::UpdateCheckStarted); // not ours: ignored
        PrivateMessage::post(&w, PrivateMessage::NewVersionAndPage, 18003000, 1);
    });
    poster->start();
    poster->wait();
    delete poster;
    QTRY_COMPARE(stored, (QList<int>{18002005, 18003000}));
    QCOMPARE(w.NewAppVer, 18003000);
    QCOMPARE(pages, 1);

    PrivateMessage::post(&w, PrivateMessage::ResetConnection);
    QTRY_VERIFY(!w.UIEnabled());
}

void TestMainWindowPages::shippedTimerIntervals()
{
    TscmMain w(context());
    QCOMPARE(w.UpdateClientsTimer->interval(), 5000);
    QCOMPARE(w.ReconnectTimer->interval(), 30000);
    QCOMPARE(w.ConfigTimer->interval(), 1000);
    QCOMPARE(w.DelayTimer->interval(), 1000);
    QCOMPARE(w.SearchTimer->interval(), 500);
    QCOMPARE(w.UpdateInfoTimer->interval(), 50);
    QCOMPARE(w.CheckUpdatesTimer->interval(), 5000);
    QCOMPARE(w.EventTimer->interval(), 1800000);
    QCOMPARE(w.ReconnectTimer->objectName(), QStringLiteral("ReconnectTimer"));
}

void TestMainWindowPages::reloadWithoutLocationDoesNothing()
{
    TscmMain w(context());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.ReloadAct->isEnabled());
    w.ReloadActExecute();
    QVERIFY(!w.Supervisor()->probeRunning());
    QVERIFY(!w.ReconnectTimer->isActive());
}

QTEST_MAIN(TestMainWindowPages)
#include "tst_mainwindow_pages.moc"
