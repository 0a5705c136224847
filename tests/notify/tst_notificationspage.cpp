// The Notifications page in the console as the program puts it together:
// the fields edit the settings and switch the EventTimer, the test mail
// button and its boxes, and the occasions that mail at once (an exception
// that reaches the event loop, a database error after a connection was
// made), against a real SMTP server.

#include "../core/ConsoleFixture.h"
#include "AnyDBDataU.h"
#include "ConsoleApplication.h"
#include "ConsoleAssembly.h"
#include "EventNotifier.h"
#include "NotificationsPage.h"
#include "SilentRelay.h"
#include "SmtpTestServer.h"
#include "StdSpinEdit.h"
#include "TscmMain.h"
#include "InstallerControls.h"
#include "UpdatesPage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using ConsoleFixture::DialogCloser;

namespace {

const QString kUser = QStringLiteral("notify@example.org");
const QString kPassword = QStringLiteral("page-secret-9");

class Thrower : public QObject
{
    Q_OBJECT
public:
    void fail() { throw std::runtime_error("the slot failed"); }
};

// Types into a field as a user does (every keystroke a change).
void type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

class TestNotificationsPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fieldsEditSettingsAndSwitchTheTimer();
    void testMailButton();
    void exceptionMailsTheErrorOnce();
    void databaseErrorAfterConnectionMails();
    void installerStoreErrorMails();
    void testMailToSilentRelayKeepsTheWindowAnswering();
    void eventMailToSilentRelayGoesOnceAndFailsInTheTrace();
    void windowClosedDuringTheMailIsNotTouched();

private:
    // Fills the e-mail fields for the server (TLS, login, CA file).
    void fillMailFields(const SmtpTestServer &server);
    // Fills them for a relay on loopback without login.
    void fillPlainMailFields(int port);

    QTemporaryDir *m_dir = nullptr;
    TscmMain *m_window = nullptr;
    ConsoleAssembly *m_assembly = nullptr;
    NotificationsPage *m_page = nullptr;
};

void TestNotificationsPage::init()
{
    m_dir = new QTemporaryDir;
    m_window = new TscmMain(ConsoleFixture::context(*m_dir, {QStringLiteral("-debug")}));
    m_assembly = new ConsoleAssembly(*m_window);
    m_page = m_window->findChild<NotificationsPage *>();
    QVERIFY(m_page);
    // Not shown: the first activation (which sets up and connects the
    // embedded default) does not run unless a test shows the window.
    ConsoleApplication::instance()->lastError().clear();
}

void TestNotificationsPage::cleanup()
{
    delete m_assembly;
    delete m_window;
    delete m_dir;
    m_assembly = nullptr;
    m_window = nullptr;
    m_dir = nullptr;
}

void TestNotificationsPage::fillMailFields(const SmtpTestServer &server)
{
    type(m_page->mailEdit, QStringLiteral("admin@example.org"));
    type(m_page->mailServerEdit, QStringLiteral("127.0.0.1"));
    m_page->mailPortEdit->setPosition(server.port());
    type(m_page->mailUsrEdit, kUser);
    type(m_page->mailPwdEdit, kPassword);
    m_page->mailTLSCheck->setChecked(true);
    type(m_page->mailCAFileEdit, server.caFile());
}

void TestNotificationsPage::fillPlainMailFields(int port)
{
    // The port first: typing stores every field.
    m_page->mailPortEdit->setPosition(port);
    type(m_page->mailEdit, QStringLiteral("admin@example.org"));
    type(m_page->mailServerEdit, QStringLiteral("127.0.0.1"));
    m_page->mailUsrEdit->clear();
    m_page->mailPwdEdit->clear();
}

void TestNotificationsPage::fieldsEditSettingsAndSwitchTheTimer()
{
    QTimer *timer = m_assembly->notifier()->eventTimer();
    QVERIFY(!timer->isActive());
    type(m_page->mailEdit, QStringLiteral("admin@example.org"));
    QVERIFY(!timer->isActive());
    type(m_page->mailServerEdit, QStringLiteral("mail.example.org"));
    QVERIFY(timer->isActive());
    QCOMPARE(m_window->settings().emailAddress, QStringLiteral("admin@example.org"));
    QCOMPARE(m_window->settings().emailServer, QStringLiteral("mail.example.org"));
    type(m_page->mailPwdEdit, kPassword);
    QCOMPARE(m_window->settings().emailPassword, kPassword);
    m_page->evOutdatedCheck->setChecked(true);
    QVERIFY(m_window->settings().doOutdatedEvent);
    // The address loses its "@": the periodic check stops.
    type(m_page->mailEdit, QStringLiteral("admin"));
    QVERIFY(!timer->isActive());
}

void TestNotificationsPage::testMailButton()
{
    m_window->showPage(MainPage::Notifications);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    DialogCloser boxes;
    {
        SmtpTestServer server({true, true, QStringLiteral("127.0.0.1"), kUser + u':' + kPassword});
        QVERIFY(server.port());
        fillMailFields(server);
        // The window's event loop runs while the mail goes out: a timer
        // that fires on every pass of the loop counts the passes.
        int passes = 0;
        QTimer everyPass;
        everyPass.setInterval(0);
        QObject::connect(&everyPass, &QTimer::timeout, [&passes] { ++passes; });
        everyPass.start();
        QSignalSpy finished(m_assembly->notifier(), &EventNotifier::testMailFinished);
        int passesAtEnd = -1;
        QObject::connect(m_assembly->notifier(), &EventNotifier::testMailFinished, &everyPass,
                         [&] { passesAtEnd = passes; });
        QTest::mouseClick(m_page->mailTestBtn, Qt::LeftButton);
        QVERIFY(!m_page->mailTestBtn->isEnabled());
        QVERIFY(finished.wait(30000));
        QVERIFY2(passesAtEnd > 0, "the event loop did not run while the mail went out");
        QTRY_COMPARE(boxes.seen(), QStringLiteral("The test e-mail was sent."));
        QVERIFY(m_page->mailTestBtn->isEnabled());
        const QList<QJsonObject> got = server.messages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).value("subject").toString(), QStringLiteral("Wordlark Vantry test e-mail"));
        QVERIFY(got.at(0).value("authenticated").toBool());
    }
    // The server is gone: the error box names the failure, the button is
    // usable again.
    QTest::mouseClick(m_page->mailTestBtn, Qt::LeftButton);
    QTRY_VERIFY2(boxes.seen().contains(QStringLiteral("|The test e-mail could not be sent:\n")), qPrintable(boxes.seen()));
    QVERIFY(m_page->mailTestBtn->isEnabled());
    // Nothing of the password in the trace or the boxes.
    QVERIFY(m_window->debugText().contains(QStringLiteral("Failed to create notification email: ")));
    QVERIFY(!m_window->debugText().contains(kPassword));
    QVERIFY(!boxes.seen().contains(kPassword));
}

void TestNotificationsPage::exceptionMailsTheErrorOnce()
{
    DialogCloser boxes;
    SmtpTestServer server({true, true, QStringLiteral("127.0.0.1"), kUser + u':' + kPassword});
    QVERIFY(server.port());
    fillMailFields(server);
    m_page->evErrorsCheck->setChecked(true);

    Thrower thrower;
    QTimer::singleShot(0, &thrower, &Thrower::fail);
    QTRY_COMPARE(server.messages().size(), 1);
    QCOMPARE(server.messages().at(0).value("body").toString(),
             QStringLiteral("The following events occurred:\r\n\r\nWordlark Vantry reported an error:\r\nthe slot "
                            "failed"));
    QTRY_VERIFY(!m_page->evErrorsCheck->isChecked());
    QVERIFY(!m_window->settings().doErrorEvent);
    QVERIFY(ConsoleApplication::instance()->lastError().isEmpty());

    // Switched off: the next exception sends nothing.
    QTimer::singleShot(0, &thrower, &Thrower::fail);
    QTRY_VERIFY(boxes.seen().count(QStringLiteral("the slot failed")) == 2);
    QCOMPARE(server.messages().size(), 1);
}

void TestNotificationsPage::databaseErrorAfterConnectionMails()
{
    SmtpTestServer server({true, true, QStringLiteral("127.0.0.1"), kUser + u':' + kPassword});
    QVERIFY(server.port());
    fillMailFields(server);
    m_page->evErrorsCheck->setChecked(true);
    TAnyDBData *dm = m_window->AnyDBData();
    // A Firebird server where nothing listens (port 1) cannot be reached.
    const QString missing = QStringLiteral("127.0.0.1/1:/nowhere/zublicense.fdb");
    const auto openMissing = [&] {
        dm->OpenLicenseDatabase(missing, 17000018, QStringLiteral("SYSDBA"), QStringLiteral("x"), QString(), false,
                                dtFirebird, false, false);
    };

    // Before any connection a database error is the connection step's own
    // business.
    QVERIFY(!m_window->UIEnabled());
    openMissing();
    QTest::qWait(50);
    QCOMPARE(server.messages().size(), 0);

    // Once connected, it is the last application error and mailed.
    m_window->setUIEnabled(true);
    openMissing();
    QTRY_COMPARE(server.messages().size(), 1);
    QVERIFY2(server.messages().at(0).value("body").toString().contains(QStringLiteral("reported an error:")),
             qPrintable(m_window->debugText()));
    QVERIFY(!m_page->evErrorsCheck->isChecked());
}

// An installer is stored by a data module of its own on a worker; its
// database error is an error event like the main data module's.
void TestNotificationsPage::installerStoreErrorMails()
{
    SmtpTestServer server({true, true, QStringLiteral("127.0.0.1"), kUser + u':' + kPassword});
    QVERIFY(server.port());
    fillMailFields(server);
    m_page->evErrorsCheck->setChecked(true);
    auto *updates = m_window->findChild<UpdatesPage *>();
    QVERIFY(updates);
    Q_EMIT updates->installerControls()->databaseError(QStringLiteral("lock time-out on table updates"));
    QTRY_COMPARE(server.messages().size(), 1);
    QVERIFY(server.messages().at(0).value("body").toString().contains(QStringLiteral("lock time-out on table updates")));
    QTRY_VERIFY(!m_page->evErrorsCheck->isChecked());
}

void TestNotificationsPage::testMailToSilentRelayKeepsTheWindowAnswering()
{
    m_window->showPage(MainPage::Notifications);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    DialogCloser boxes;
    SilentRelay relay;
    QVERIFY2(relay.port(), "the silent relay did not start");
    fillPlainMailFields(relay.port());
    EventNotifier *notifier = m_assembly->notifier();

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();

    QTest::mouseClick(m_page->mailTestBtn, Qt::LeftButton);
    // The busy sign: the button is disabled, the page shows the busy cursor.
    QVERIFY(!m_page->mailTestBtn->isEnabled());
    QCOMPARE(m_page->cursor().shape(), Qt::BusyCursor);
    QTRY_VERIFY2(relay.accepted() == 1, qPrintable(m_window->debugText() + boxes.seen()));
    QVERIFY(notifier->mailInFlight());

    // The relay keeps silent; the window goes on: its timers fire, the user
    // switches pages.
    const int ticksAtConnect = ticks;
    m_window->showPage(MainPage::Phrases);
    QCOMPARE(m_window->currentPage(), MainPage::Phrases);
    QTest::qWait(300);
    QVERIFY2(ticks > ticksAtConnect, "no timer ran while the mail waited for the relay");
    m_window->showPage(MainPage::Notifications);
    QCOMPARE(m_window->currentPage(), MainPage::Notifications);
    QVERIFY(notifier->mailInFlight());
    QVERIFY(boxes.seen().isEmpty());

    // No second mail while one is on its way.
    QTest::mouseClick(m_page->mailTestBtn, Qt::LeftButton);
    QVERIFY(!notifier->sendTestMail());
    QTest::qWait(200);
    QCOMPARE(relay.accepted(), 1);

    // The relay hangs up: the error box, the button back.
    relay.stop();
    QTRY_VERIFY_WITH_TIMEOUT(boxes.seen().contains(QStringLiteral("The test e-mail could not be sent:")), 30000);
    QVERIFY(m_page->mailTestBtn->isEnabled());
    QCOMPARE(m_page->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!notifier->mailInFlight());
}

void TestNotificationsPage::eventMailToSilentRelayGoesOnceAndFailsInTheTrace()
{
    DialogCloser boxes;
    SilentRelay relay;
    QVERIFY2(relay.port(), "the silent relay did not start");
    fillPlainMailFields(relay.port());
    m_page->evErrorsCheck->setChecked(true);
    EventNotifier *notifier = m_assembly->notifier();

    Thrower thrower;
    QTimer::singleShot(0, &thrower, &Thrower::fail);
    QTRY_COMPARE(relay.accepted(), 1);
    QVERIFY(notifier->mailInFlight());
    // The busy sign of an event mail: the test button waits for it.
    QVERIFY(!m_page->mailTestBtn->isEnabled());

    // Timer ticks and further errors while the mail is on its way send
    // nothing more.
    QSignalSpy ticks(notifier->eventTimer(), &QTimer::timeout);
    notifier->eventTimer()->start(20);
    QTimer::singleShot(0, &thrower, &Thrower::fail);
    QTRY_VERIFY(ticks.size() >= 5);
    notifier->eventTimer()->stop();
    QTest::qWait(100);
    QCOMPARE(relay.accepted(), 1);

    // The relay hangs up: the failure is in the trace, the event stays on
    // for the next tick, and the error that came meanwhile is not mailed at
    // once.
    relay.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!notifier->mailInFlight(), 30000);
    QVERIFY2(m_window->debugText().contains(QStringLiteral("notification email: ")), qPrintable(m_window->debugText()));
    QVERIFY(m_page->evErrorsCheck->isChecked());
    QVERIFY(m_page->mailTestBtn->isEnabled());
    QTest::qWait(100);
    QVERIFY(!notifier->mailInFlight());
}

void TestNotificationsPage::windowClosedDuringTheMailIsNotTouched()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    DialogCloser boxes;
    SilentRelay relay;
    QVERIFY2(relay.port(), "the silent relay did not start");
    fillPlainMailFields(relay.port());
    QTest::mouseClick(m_page->mailTestBtn, Qt::LeftButton);
    QTRY_COMPARE(relay.accepted(), 1);

    // The window goes while the mail waits; the mail's end finds nothing to
    // touch and shows nothing.
    delete m_assembly;
    m_assembly = nullptr;
    delete m_window;
    m_window = nullptr;
    m_page = nullptr;
    relay.stop();
    QTest::qWait(500);
    QVERIFY(boxes.seen().isEmpty());
}

int main(int argc, char *argv[])
{
    ConsoleApplication app(argc, argv);
    TestNotificationsPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notificationspage.moc"
