#pragma once

#include "LastAppError.h"
#include "SmtpMailer.h"

#include <QObject>
#include <QString>

#include <functional>

class ClientList;
class ConsoleSettings;
class QTimer;

// The event check and the notification e-mail of the console. It owns the
// EventTimer (every 30 minutes while the e-mail settings are valid: the
// automatic update check, then the event check), reads the event switches
// and mail settings from the console settings and the last application
// error, and sends one mail that lists every event that fired. An event
// that was mailed is switched off (it notifies once), and the last
// application error is cleared.
//
// A mail that could not be sent switches nothing off and keeps the error:
// the next tick of the EventTimer tries again. Until then the occasions
// (an error, a new version) do not try again, so a burst of errors with an
// unreachable mail server does not block the window over and over.
//
// Main thread only; the SMTP transaction blocks while it runs.
class EventNotifier : public QObject
{
    Q_OBJECT
public:
    enum class Trigger {
        Timer,    // the EventTimer
        Occasion, // an application or database error, a new client version
    };

    // lastError: the application's last error (nullptr: one of its own).
    EventNotifier(ConsoleSettings *settings, LastAppError *lastError, QObject *parent = nullptr);
    ~EventNotifier() override;

    // The registered clients with the newest known versions (nullptr while
    // there is no list).
    void setClientSource(std::function<const ClientList *()> source) { m_clients = std::move(source); }
    // The automatic update check that each EventTimer tick runs first.
    void setUpdateCheck(std::function<void()> check) { m_updateCheck = std::move(check); }
    // Sends one mail; tests replace it. Default: SmtpMailer::send.
    using Sender = std::function<SmtpMailer::Result(const MailSettings &, const SmtpMailer::Message &)>;
    void setSender(Sender sender) { m_send = std::move(sender); }

    QTimer *eventTimer() const { return m_eventTimer; }
    LastAppError &lastError() { return *m_lastError; }

    // The event check (CheckEvents).
    void CheckEvents(Trigger trigger);
    // One mail to the recipients of the settings; traced, never raises.
    SmtpMailer::Result SendNotification(const QString &subject, const QString &body);
    // The test mail (subject text 189, body text 190).
    SmtpMailer::Result sendTestMail();

public Q_SLOTS:
    // The e-mail address, server, user name or password changed: the
    // EventTimer runs exactly while the settings are valid.
    void emailSettingsChanged();
    // An exception reached the event loop (the application stored it).
    void onApplicationError();
    // The data module reported a database error: it becomes the last
    // application error and a check follows once the current work is done
    // (a burst of errors gives one check). Safe from any thread.
    void onDatabaseError(const QString &message);
    // A newer client version arrived from the update check (after the
    // newest known versions were set).
    void onNewVersion();

Q_SIGNALS:
    // Events were switched off after their mail; the settings hold the new
    // switches.
    void eventsSwitchedOff();

private:
    void EventTimerTimer();

    ConsoleSettings *m_settings;
    LastAppError m_ownLastError;
    LastAppError *m_lastError;
    QTimer *m_eventTimer;
    std::function<const ClientList *()> m_clients;
    std::function<void()> m_updateCheck;
    Sender m_send;
    bool m_checking = false;
    bool m_checkQueued = false;
    bool m_retryOnTimer = false;
};
