#pragma once

#include "EventRules.h"
#include "LastAppError.h"
#include "SmtpMailer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class ClientList;
class ConsoleSettings;
class QThread;
class QTimer;

// The event check and the notification e-mail of the console. It owns the
// EventTimer (every 30 minutes while the e-mail settings are valid: the
// automatic update check, then the event check), reads the event switches
// and mail settings from the console settings and the last application
// error, and sends one mail that lists every event that fired. An event
// that was mailed is switched off (it notifies once), and the last
// application error is cleared.
//
// The mail goes out on a worker thread of its own: a slow or silent mail
// server never holds the window. One mail at a time: while one is in
// flight no other starts; a timer tick meanwhile is skipped, an occasion
// runs its check once the mail has ended. The outcome is traced, and
// reaches the main thread through mailFinished() (testMailFinished() for
// the test mail).
//
// A mail that could not be sent switches nothing off and keeps the error:
// the next tick of the EventTimer tries again. Until then the occasions
// (an error, a new version) do not try again, so a burst of errors with an
// unreachable mail server does not send over and over.
//
// Lives on the main thread; onDatabaseError() may be called from any.
class EventNotifier : public QObject
{
    Q_OBJECT
public:
    enum class Trigger {
        Timer,    // the EventTimer
        Occasion, // an application or database error, a new client version
    };
    enum class MailKind { Event, Test };
    Q_ENUM(MailKind)

    // lastError: the application's last error (nullptr: one of its own).
    EventNotifier(ConsoleSettings *settings, LastAppError *lastError, QObject *parent = nullptr);
    // A mail in flight is told to stop; its outcome is dropped.
    ~EventNotifier() override;

    // The registered clients with the newest known versions (nullptr while
    // there is no list).
    void setClientSource(std::function<const ClientList *()> source) { m_clients = std::move(source); }
    // The automatic update check that each EventTimer tick runs first.
    void setUpdateCheck(std::function<void()> check) { m_updateCheck = std::move(check); }
    // Sends one mail on the worker thread; tests replace it. Default:
    // SmtpMailer::send, stopped when the notifier goes.
    using Sender = std::function<SmtpMailer::Result(const MailSettings &, const SmtpMailer::Message &)>;
    void setSender(Sender sender) { m_send = std::move(sender); }

    QTimer *eventTimer() const { return m_eventTimer; }
    LastAppError &lastError() { return *m_lastError; }

    // The event check (CheckEvents).
    void CheckEvents(Trigger trigger);
    // Starts one mail to the recipients of the settings; false (nothing
    // sent) while another mail is in flight. Traced, never raises.
    bool SendNotification(const QString &subject, const QString &body, MailKind kind);
    // The test mail (subject text 189, body text 190).
    bool sendTestMail();
    // A mail is on its way.
    bool mailInFlight() const { return m_mail != nullptr; }

public Q_SLOTS:
    // The e-mail address, server, user name or password changed: the
    // EventTimer runs exactly while the settings are valid.
    void emailSettingsChanged();
    // An exception reached the event loop (the application stored it).
    void onApplicationError();
    // A database error (of the data module, a page's own connection or a
    // worker's): it becomes the last application error and a check follows
    // once the current work is done (a burst of errors gives one check).
    // Safe from any thread.
    void onDatabaseError(const QString &message);
    // A newer client version arrived from the update check (after the
    // newest known versions were set).
    void onNewVersion();

Q_SIGNALS:
    // Events were switched off after their mail; the settings hold the new
    // switches.
    void eventsSwitchedOff();
    // A mail started (true) or ended (false).
    void mailBusyChanged(bool busy);
    // A mail ended (after its trace line and, for an event mail, after the
    // events were switched off).
    void mailFinished(EventNotifier::MailKind kind, const SmtpMailer::Result &result);
    // The test mail ended: the error text, empty when it was sent.
    void testMailFinished(const QString &error);

private:
    void EventTimerTimer();
    void mailDone(MailKind kind, const SmtpMailer::Result &result);
    void traceOutcome(const SmtpMailer::Result &result);

    ConsoleSettings *m_settings;
    LastAppError m_ownLastError;
    LastAppError *m_lastError;
    QTimer *m_eventTimer;
    std::function<const ClientList *()> m_clients;
    std::function<void()> m_updateCheck;
    Sender m_send;
    QThread *m_mail = nullptr;               // the mail in flight
    std::shared_ptr<std::atomic_bool> m_abort; // tells it to stop
    // What the event mail in flight reported, switched off once it is sent.
    QList<EventRules::Event> m_mailedEvents;
    QString m_mailedError;
    bool m_checkQueued = false;
    bool m_checkAfterMail = false;
    bool m_retryOnTimer = false;
};
