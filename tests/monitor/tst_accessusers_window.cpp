// The Clients page in the console's window as the program assembles it: the
// window's search timers drive it, and the configuration wizard's timer
// opens it with its hint.

#include "AccessUsersPage.h"
#include "BubbleHelpDlg.h"
#include "ConsoleAssembly.h"
#include "ConsoleFixture.h"
#include "ZubDbTypes.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

using namespace ConsoleFixture;

class TestAccessUsersWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageUsesTheWindowsTimers();
    void configTimerOpensThePageWithItsHint_data();
    void configTimerOpensThePageWithItsHint();
};

void TestAccessUsersWindow::pageUsesTheWindowsTimers()
{
    QTemporaryDir dir;
    TscmMain w(context(dir));
    ConsoleAssembly assembly(w);
    AccessUsersPage *page = assembly.accessUsersPage();
    QVERIFY(page);
    QCOMPARE(page->window(), &w);
    // Typing in the domain box starts the window's DelayTimer.
    auto *delay = child<QTimer>(w, "DelayTimer");
    page->domainCombo()->setEditText(QStringLiteral("SOMEWHERE"));
    QVERIFY(delay->isActive());
    delay->stop();
}

void TestAccessUsersWindow::configTimerOpensThePageWithItsHint_data()
{
    QTest::addColumn<bool>("osAuth");
    QTest::newRow("windows authentication") << true;
    QTest::newRow("server logins") << false;
}

// Without Windows authentication the page has no tab: nothing opens.
void TestAccessUsersWindow::configTimerOpensThePageWithItsHint()
{
    QFETCH(bool, osAuth);
    QTemporaryDir dir;
    TscmMain w(context(dir));
    ConsoleAssembly assembly(w);
    // A back-end whose user list needs no connection.
    w.settings().DBDriver = dtSQLite;
    w.settings().DoOsAuth = osAuth;
    // Not shown: the first activation (the connection step) stays out.
    w.setUIEnabled(true);
    w.showPage(MainPage::Monitor);
    QCOMPARE(w.pageVisible(MainPage::Clients), osAuth);
    QVERIFY(child<QTimer>(w, "ConfigTimer"));
    child<QTimer>(w, "ConfigTimer")->start();
    if (osAuth) {
        QTRY_COMPARE(w.currentPage(), MainPage::Clients);
        QTRY_VERIFY(CurrentBubbleHelp());
        QVERIFY(!CurrentBubbleHelp()->MsgLbl->text().isEmpty());
    } else {
        QTRY_VERIFY(!child<QTimer>(w, "ConfigTimer")->isActive());
        QCOMPARE(w.currentPage(), MainPage::Monitor);
        QVERIFY(!CurrentBubbleHelp());
    }
    CloseBubbleHelp();
}

QTEST_MAIN(TestAccessUsersWindow)
#include "tst_accessusers_window.moc"
