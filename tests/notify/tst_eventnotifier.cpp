// The event check without a mail server: when the settings let it run, which
// events fire for which clients, one mail for everything that fired, events
// that notify once, the occasions that run it, and a mail that fails.

#include "ClientList.h"
#include "ConsoleSettings.h"
#include "EventNotifier.h"
#include "EventRules.h"
#include "MailSettings.h"
#include "Trace.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Comp is "PC" followed by the uid, so client 2 appears as OFFICE\PC2\anna in the outdated text.
// The test rows use os 0 for Windows and 1 for Mac.
ClientRec client(int uid, int os, int prod, const QString &ver, bool connected)
{
    ClientRec r;
    r.UID = uid;
    r.Domain = QStringLiteral("OFFICE");
    r.Comp = QStringLiteral("PC%1").arg(uid);
    r.User = QStringLiteral("anna");
    r.OS = os;
    r.Prod = prod;
    r.Ver = ver;
    r.Connected = connected;
    return r;
}

// The notifier with valid settings, a client list of the test's own and a
// sender that records the mails instead of sending them.
struct Fixture {
    // These settings are read live by the notifier. Tests change them after construction to steer
    // the check.
    ConsoleSettings settings;
    LastAppError lastError;
    ClientList clients;
    QList<SmtpMailer::Message> sent;
    // When set, the recording sender still stores the message but reports failure, so a failed
    // attempt still counts in sent.
    bool mailFails = false;
    QStringList trace;
    // The notifier is created after the mail settings are filled in, so its event timer starts
    // active. eventTimerRunsWhileSettingsValid relies on this.
    std::unique_ptr<EventNotifier> notifier;

    Fixture()
    {
        settings.emailAddress = QStringLiteral("admin@example.org");
        settings.emailServer = QStringLiteral("mail.example.org");
        settings.emailUsername = QStringLiteral("admin@example.org");
        settings.emailPassword = QStringLiteral("s3cret");
        notifier = std::make_unique<EventNotifier>(&settings, &lastError);
        // The notifier reads the clients through this callback each time it checks, so rows
        // appended later by a test are seen.
        notifier->setClientSource([this] { return &clients; });
        notifier->setSender([this](const MailSettings &, const SmtpMailer::Message &m) {
            sent << m;
            SmtpMailer::Result r;
            r.ok = !mailFails;
            // The fixed stage and the "Connection refused" text are what the failure trace in
            // failedMailKeepsEventsForTheTimer is matched against.
            r.stage = SmtpMailer::Stage::Send;
            r.error = mailFails ? QStringLiteral("Connection refused") : QString();
            return r;
        });
        // The trace sink is registered under this fixture and removed in its destructor, so trace
        // lines land only in this fixture's list.
        Trace::setSink(this, [this](const QString &line) { trace << line; });
    }
    ~Fixture() { Trace::clearSink(this); }

    // The mail goes out on a worker: waits until it has ended and its
    // outcome was handled.
    void settle()
    {
        // This waits up to 10 s for the worker. processEvents then runs the handling of the
        // outcome, which switching events off and clearing the error depend on.
        QVERIFY(QTest::qWaitFor([this] { return !notifier->mailInFlight(); }, 10000));
        QCoreApplication::processEvents();
    }
};

} // namespace

// QTEST_GUILESS_MAIN runs these tests without a GUI application, since no widgets are involved.
class TestEventNotifier : public QObject
{
    Q_OBJECT
private slots:
    void settingsValidity_data();
    void settingsValidity();
    void eventTimerRunsWhileSettingsValid();
    void timerTickChecksUpdatesThenEvents();
    void eventsThatFire_data();
    void eventsThatFire();
    void twoEventsGiveOneMailAndSwitchOff();
    void applicationErrorMailsAtOnceAndOnce();
    void databaseErrorsGiveOneCheck();
    void newVersionRunsTheCheck();
    void failedMailKeepsEventsForTheTimer();
    void senderAddressIsTheUserWhenItIsAnAddress();
};

void TestEventNotifier::settingsValidity_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("valid");
    // The address needs an @ that is not its first character, judged by the first @ only. The
    // server needs a dot that is not its first character. For example, "a@" with "m." passes,
    // because the @ and the dot both sit at index 1 and nothing after them is required.
    QTest::newRow("valid") << "a@b.org" << "mail.b.org" << true;
    QTest::newRow("no @") << "admin.example.org" << "mail.b.org" << false;
    QTest::newRow("@ first") << "@example.org" << "mail.b.org" << false;
    QTest::newRow("first @ counts") << "@a@b.org" << "mail.b.org" << false;
    QTest::newRow("no dot in server") << "a@b.org" << "localhost" << false;
    QTest::newRow("dot first") << "a@b.org" << ".local" << false;
    QTest::newRow("address from the second character") << "a@" << "m." << true;
    QTest::newRow("empty") << "" << "" << false;
}

void TestEventNotifier::settingsValidity()
{
    QFETCH(QString, address);
    QFETCH(QString, server);
    QFETCH(bool, valid);
    // The static check is tested first, then a full run on the same values.
    QCOMPARE(MailSettings::isValid(address, server), valid);

    // Invalid settings stop the check before any event is looked at.
    Fixture f;
    f.settings.emailAddress = address;
    f.settings.emailServer = server;
    // An armed error event with a stored error makes exactly one mail on valid settings. On
    // invalid ones, nothing is traced, sent or cleared.
    f.settings.doErrorEvent = true;
    f.lastError.set(QStringLiteral("boom"));
    f.notifier->CheckEvents(EventNotifier::Trigger::Timer);
    f.settle();
    QCOMPARE(f.sent.size(), valid ? 1 : 0);
    QCOMPARE(f.trace.contains(QStringLiteral("Checking events...")), valid);
    QCOMPARE(f.lastError.isEmpty(), valid);
}

void TestEventNotifier::eventTimerRunsWhileSettingsValid()
{
    Fixture f;
    QTimer *timer = f.notifier->eventTimer();
    // The interval of 1800000 ms is 30 minutes.
    QCOMPARE(timer->interval(), 1800000);
    QVERIFY(timer->isActive()); // valid settings at start

    f.settings.emailServer = QStringLiteral("localhost");
    f.notifier->emailSettingsChanged();
    QVERIFY(!timer->isActive());
    f.settings.emailServer = QStringLiteral("127.0.0.1");
    f.notifier->emailSettingsChanged();
    QVERIFY(timer->isActive());
}

void TestEventNotifier::timerTickChecksUpdatesThenEvents()
{
    Fixture f;
    QStringList order;
    // The update check stops the timer, so only one tick runs. Its place in order then shows it
    // runs before the event check's mail.
    f.notifier->setUpdateCheck([&] {
        order << QStringLiteral("update check");
        f.notifier->eventTimer()->stop(); // one tick
    });
    f.settings.doErrorEvent = true;
    f.lastError.set(QStringLiteral("boom"));
    f.notifier->setSender([&](const MailSettings &, const SmtpMailer::Message &) {
        order << QStringLiteral("mail");
        SmtpMailer::Result r;
        r.ok = true;
        return r;
    });
    // A 1 ms interval makes the first tick come almost at once. QTRY_COMPARE waits for both steps.
    f.notifier->eventTimer()->start(1);
    QTRY_COMPARE(order.size(), 2);
    QCOMPARE(order, QStringList({QStringLiteral("update check"), QStringLiteral("mail")}));
}

void TestEventNotifier::eventsThatFire_data()
{
    QTest::addColumn<QList<ClientRec>>("clients");
    QTest::addColumn<int>("newestWin");
    QTest::addColumn<bool>("updateOn");
    QTest::addColumn<bool>("outdatedOn");
    QTest::addColumn<QString>("expected"); // the collected text, empty: no mail

    const QString outdated = QStringLiteral("A client uses an outdated version: OFFICE\\PC2\\anna");
    const QString update = QStringLiteral("A new client version is available: 18.1.0");
    // With newestWin at -1 (unknown), 18.0.3 is not outdated while 18.0.2 is, so the outdated
    // threshold does not come from newestWin. Only connected clients count.
    QTest::newRow("Windows 18.0.3 connected is not outdated")
        << QList<ClientRec>{client(1, 0, 0, "18.0.3", true)} << -1 << true << true << QString();
    QTest::newRow("Windows 18.0.2 connected is outdated")
        << QList<ClientRec>{client(1, 0, 0, "18.0.3", true), client(2, 0, 0, "18.0.2", true)} << -1 << true << true
        << outdated;
    QTest::newRow("Windows 18.0.2 disconnected is not outdated")
        << QList<ClientRec>{client(2, 0, 0, "18.0.2", false)} << -1 << false << true << QString();
    QTest::newRow("Mac 6.0.0 is not outdated, 5.9.9 is")
        << QList<ClientRec>{client(1, 1, 0, "6.0.0", true), client(2, 1, 0, "5.9.9", true)} << -1 << false << true
        << outdated;
    // The third product has its own threshold: 4.0.8 is outdated and 4.0.9 is not.
    QTest::newRow("third product 4.0.8 is outdated")
        << QList<ClientRec>{client(2, 0, 1, "4.0.8", true), client(3, 0, 1, "4.0.9", true)} << -1 << false
        << true << outdated;
    QTest::newRow("outdated switched off")
        << QList<ClientRec>{client(2, 0, 0, "18.0.2", true)} << -1 << true << false << QString();
    // The update event fires for a client older than the newest Windows version, even when
    // disconnected. 18001000 is reported as 18.1.0.
    QTest::newRow("disconnected client older than the newest")
        << QList<ClientRec>{client(1, 0, 0, "18.0.9", false)} << 18001000 << true << false << update;
    QTest::newRow("every client at the newest")
        << QList<ClientRec>{client(1, 0, 0, "18.1.0", true)} << 18001000 << true << false << QString();
    QTest::newRow("newest unknown")
        << QList<ClientRec>{client(1, 0, 0, "18.0.9", true)} << -1 << true << false << QString();
    // A Mac client is not compared with the Windows newest, so 6.0.39 triggers nothing.
    QTest::newRow("a Mac client is not measured by the Windows version")
        << QList<ClientRec>{client(1, 1, 0, "6.0.39", true)} << 18001000 << true << false << QString();
    QTest::newRow("update switched off")
        << QList<ClientRec>{client(1, 0, 0, "18.0.9", false)} << 18001000 << false << false << QString();
    // When both fire, the update text comes first, separated from the outdated text by a blank
    // line.
    QTest::newRow("both, update first")
        << QList<ClientRec>{client(1, 0, 0, "18.0.9", false), client(2, 0, 0, "18.0.2", true)} << 18001000 << true
        << true << update + QStringLiteral("\n\n") + outdated;
}

void TestEventNotifier::eventsThatFire()
{
    QFETCH(QList<ClientRec>, clients);
    QFETCH(int, newestWin);
    QFETCH(bool, updateOn);
    QFETCH(bool, outdatedOn);
    QFETCH(QString, expected);

    Fixture f;
    for (const ClientRec &r : clients)
        f.clients.append(r);
    // The newest Windows version travels with the client list, which is where the notifier reads
    // it.
    f.clients.newest.NewAppVer = newestWin;
    f.settings.doUpdateEvent = updateOn;
    f.settings.doOutdatedEvent = outdatedOn;
    f.notifier->CheckEvents(EventNotifier::Trigger::Timer);
    f.settle();
    if (expected.isEmpty()) {
        QCOMPARE(f.sent.size(), 0);
        return;
    }
    QCOMPARE(f.sent.size(), 1);
    // Every mail body starts with the fixed heading and a blank line, followed by the collected
    // event texts.
    QCOMPARE(f.sent.at(0).body, QStringLiteral("The following events occurred:\n\n") + expected);
    QCOMPARE(f.sent.at(0).subject, QStringLiteral("Wordlark Vantry notification"));
}

void TestEventNotifier::twoEventsGiveOneMailAndSwitchOff()
{
    Fixture f;
    f.clients.append(client(2, 0, 0, "18.0.2", true));
    f.settings.doErrorEvent = true;
    f.settings.doUpdateEvent = true;
    f.settings.doOutdatedEvent = true;
    f.lastError.set(QStringLiteral("Deadlock"));
    // The spy counts how often events were switched off. One signal is expected for both mailed
    // events together.
    QSignalSpy switchedOff(f.notifier.get(), &EventNotifier::eventsSwitchedOff);

    f.notifier->CheckEvents(EventNotifier::Trigger::Timer);

    f.settle();
    QCOMPARE(f.sent.size(), 1);
    // The error text comes before the outdated client. Both are in a single mail.
    QCOMPARE(f.sent.at(0).body,
             QStringLiteral("The following events occurred:\n\nWordlark Vantry reported an error:\nDeadlock\n\n"
                            "A client uses an outdated version: OFFICE\\PC2\\anna"));
    QCOMPARE(f.trace, QStringList({QStringLiteral("Checking events..."), QStringLiteral("Sending notifications..."),
                                   QStringLiteral("Notifications sent successfully...")}));
    // The events that were mailed are off; the one that did not fire stays on.
    QVERIFY(!f.settings.doErrorEvent);
    QVERIFY(!f.settings.doOutdatedEvent);
    // The update event did not fire, because no newest version was set, so it stays armed.
    QVERIFY(f.settings.doUpdateEvent);
    QVERIFY(f.lastError.isEmpty());
    QCOMPARE(switchedOff.size(), 1);

    // Nothing is mailed twice.
    f.notifier->CheckEvents(EventNotifier::Trigger::Timer);
    f.settle();
    QCOMPARE(f.sent.size(), 1);
}

void TestEventNotifier::applicationErrorMailsAtOnceAndOnce()
{
    Fixture f;
    f.settings.doErrorEvent = true;
    f.lastError.set(QStringLiteral("the slot failed"));
    // An application error is mailed at once, without waiting for the timer. The error is then
    // cleared and the error event switched off.
    f.notifier->onApplicationError();
    f.settle();
    QCOMPARE(f.sent.size(), 1);
    QVERIFY(f.sent.at(0).body.contains(QStringLiteral("the slot failed")));
    QVERIFY(f.lastError.isEmpty());
    QVERIFY(!f.settings.doErrorEvent);

    // Switched off: the next error is kept but not mailed.
    f.lastError.set(QStringLiteral("again"));
    // With the event now off, the new error is stored but no mail goes out.
    f.notifier->onApplicationError();
    f.settle();
    QCOMPARE(f.sent.size(), 1);
    QCOMPARE(f.lastError.text(), QStringLiteral("again"));
}

void TestEventNotifier::databaseErrorsGiveOneCheck()
{
    Fixture f;
    f.settings.doErrorEvent = true;
    QSignalSpy finished(f.notifier.get(), &EventNotifier::mailFinished);
    // Two errors in a row each overwrite the stored text. Only one deferred check runs, so the
    // mail carries the latest error.
    f.notifier->onDatabaseError(QStringLiteral("lock conflict 1"));
    f.notifier->onDatabaseError(QStringLiteral("lock conflict 2"));
    // Kept at once, checked after the data module's work.
    QCOMPARE(f.lastError.text(), QStringLiteral("lock conflict 2"));
    // Nothing is sent synchronously. The check waits until control returns to the event loop.
    QCOMPARE(f.sent.size(), 0);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(f.sent.size(), 1);
    QVERIFY(f.sent.at(0).body.contains(QStringLiteral("lock conflict 2")));
    // Extra event processing shows that no second, queued check sends another mail.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(f.sent.size(), 1);
    QVERIFY(!f.settings.doErrorEvent);
}

void TestEventNotifier::newVersionRunsTheCheck()
{
    Fixture f;
    f.settings.doUpdateEvent = true;
    f.clients.append(client(1, 0, 0, "18.0.3", false));
    // With no newest version known, the update event has nothing to report. After 18000004 is set,
    // the disconnected 18.0.3 client fires it, and the version is shown as 18.0.4.
    f.notifier->onNewVersion();
    f.settle();
    QCOMPARE(f.sent.size(), 0);
    f.clients.newest.NewAppVer = 18000004;
    f.notifier->onNewVersion();
    f.settle();
    QCOMPARE(f.sent.size(), 1);
    QVERIFY(f.sent.at(0).body.endsWith(QStringLiteral("A new client version is available: 18.0.4")));
}

void TestEventNotifier::failedMailKeepsEventsForTheTimer()
{
    Fixture f;
    f.settings.doErrorEvent = true;
    f.lastError.set(QStringLiteral("boom"));
    f.mailFails = true;
    f.notifier->onApplicationError();
    f.settle();
    QCOMPARE(f.sent.size(), 1);
    // The failure is traced with the sender's error text. The error event stays on and the error
    // text is kept.
    QVERIFY(f.trace.contains(QStringLiteral("Failed to send notification email: Connection refused")));
    // Not sent: nothing is switched off or forgotten.
    QVERIFY(f.settings.doErrorEvent);
    QCOMPARE(f.lastError.text(), QStringLiteral("boom"));

    // More errors do not try again at once; the timer does.
    f.notifier->onApplicationError();
    f.settle();
    f.notifier->onNewVersion();
    QCOMPARE(f.sent.size(), 1);
    f.mailFails = false;
    // The timer-triggered retry succeeds. It then switches the event off and clears the error as a
    // normal send would.
    f.notifier->CheckEvents(EventNotifier::Trigger::Timer);
    f.settle();
    QCOMPARE(f.sent.size(), 2);
    QVERIFY(!f.settings.doErrorEvent);
    QVERIFY(f.lastError.isEmpty());

    // Sent: the occasions run the check again.
    f.settings.doErrorEvent = true;
    f.lastError.set(QStringLiteral("later"));
    f.notifier->onApplicationError();
    f.settle();
    QCOMPARE(f.sent.size(), 3);
}

void TestEventNotifier::senderAddressIsTheUserWhenItIsAnAddress()
{
    Fixture f;
    f.notifier->sendTestMail();
    f.settle();
    QCOMPARE(f.sent.size(), 1);
    const SmtpMailer::Message &m = f.sent.at(0);
    QCOMPARE(m.recipients, QStringList{QStringLiteral("admin@example.org")});
    QCOMPARE(m.senderName, QStringLiteral("Wordlark Vantry"));
    QCOMPARE(m.senderAddress, QStringLiteral("admin@example.org"));
    QCOMPARE(m.subject, QStringLiteral("Wordlark Vantry test e-mail"));
    QCOMPARE(m.body, QStringLiteral("This is a test message from Wordlark Vantry. The e-mail settings work."));

    f.settings.emailUsername = QStringLiteral("admin");
    // Recipients may be separated by ";" or ",", and a quoted display name containing a comma is
    // not split. The list yields three plain addresses.
    f.settings.emailAddress = QStringLiteral("a@example.org; Bob <b@example.org>,\"Doe, Jane\" <c@example.org>");
    f.notifier->sendTestMail();
    f.settle();
    // Not an address: the first recipient rather than the null sender.
    QCOMPARE(f.sent.at(1).senderAddress, QStringLiteral("a@example.org"));
    QCOMPARE(f.sent.at(1).recipients, QStringList({QStringLiteral("a@example.org"), QStringLiteral("b@example.org"),
                                                   QStringLiteral("c@example.org")}));
}

QTEST_GUILESS_MAIN(TestEventNotifier)
#include "tst_eventnotifier.moc"
