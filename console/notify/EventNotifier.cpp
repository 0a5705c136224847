#include "EventNotifier.h"

#include "ClientList.h"
#include "ConsoleSettings.h"
#include "EventRules.h"
#include "FTLanguage.h"
#include "TimerIntervals.h"
#include "Trace.h"

#include <QThread>
#include <QTimer>

EventNotifier::EventNotifier(ConsoleSettings *settings, LastAppError *lastError, QObject *parent)
    : QObject(parent), m_settings(settings), m_lastError(lastError ? lastError : &m_ownLastError)
{
    qRegisterMetaType<SmtpMailer::Result>();
    m_eventTimer = new QTimer(this);
    m_eventTimer->setObjectName(QStringLiteral("EventTimer"));
    m_eventTimer->setInterval(TimerIntervals::interval(QStringLiteral("EventTimer"), TimerIntervals::EventTimer));
    connect(m_eventTimer, &QTimer::timeout, this, &EventNotifier::EventTimerTimer);
    emailSettingsChanged();
}

EventNotifier::~EventNotifier()
{
    QThread *mail = m_mail;
    if (!mail)
        return;
    // The mail's outcome has no one to go to: it is told to stop, and its
    // thread is waited for briefly. A thread that still waits on a server
    // holds copies only; it is left to end with the process.
    mail->disconnect(this);
    m_abort->store(true);
    if (mail->wait(3000))
        delete mail;
}

void EventNotifier::emailSettingsChanged()
{
    const bool valid = MailSettings::isValid(m_settings->emailAddress, m_settings->emailServer);
    if (!valid)
        m_eventTimer->stop();
    else if (!m_eventTimer->isActive())
        m_eventTimer->start();
}

void EventNotifier::EventTimerTimer()
{
    if (m_updateCheck)
        m_updateCheck();
    CheckEvents(Trigger::Timer);
}

void EventNotifier::onApplicationError()
{
    CheckEvents(Trigger::Occasion);
}

void EventNotifier::onDatabaseError(const QString &message)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, message] { onDatabaseError(message); }, Qt::QueuedConnection);
        return;
    }
    m_lastError->set(message);
    // The data module is in the middle of its error handling: the check
    // runs after it.
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            CheckEvents(Trigger::Occasion);
        },
        Qt::QueuedConnection);
}

void EventNotifier::onNewVersion()
{
    CheckEvents(Trigger::Occasion);
}

void EventNotifier::CheckEvents(Trigger trigger)
{
    // 1. Only with valid settings.
    if (!MailSettings::isValid(m_settings->emailAddress, m_settings->emailServer))
        return;
    // One mail at a time: a tick while one is in flight is skipped, an
    // occasion checks once the mail has ended.
    if (m_mail) {
        if (trigger == Trigger::Occasion)
            m_checkAfterMail = true;
        return;
    }
    // After a failed mail only the timer tries again.
    if (m_retryOnTimer && trigger != Trigger::Timer)
        return;
    // 2.
    Trace::log(QStringLiteral("Checking events..."));
    // 3. Every switched-on event whose condition holds, in table order.
    EventRules::Switches switches;
    switches.error = m_settings->doErrorEvent;
    switches.update = m_settings->doUpdateEvent;
    switches.outdated = m_settings->doOutdatedEvent;
    const ClientList *clients = m_clients ? m_clients() : nullptr;
    const EventRules::Collected collected =
        EventRules::collect(switches, m_lastError->text(), clients, ClientRules::translatorTexts());
    // 4.
    if (collected.isEmpty()) {
        m_retryOnTimer = false;
        return;
    }
    // 5. The mail; step 6 follows when it has ended (mailDone).
    m_mailedEvents = collected.fired;
    m_mailedError = m_lastError->text();
    SendNotification(EventRules::eventMailSubject(), EventRules::eventMailBody(collected.text), MailKind::Event);
}

bool EventNotifier::SendNotification(const QString &subject, const QString &body, MailKind kind)
{
    if (m_mail)
        return false;
    Trace::log(QStringLiteral("Sending notifications..."));
    const MailSettings settings = MailSettings::fromSettings(*m_settings);
    SmtpMailer::Message message;
    message.recipients = SmtpMailer::parseAddressList(settings.address);
    message.senderName = TFTLanguage::AppName;
    message.senderAddress = settings.senderAddress(message.recipients);
    message.subject = subject;
    message.body = body;

    // The worker holds copies only: the settings, the message, the sender,
    // the stop flag and the box for its result.
    auto abort = std::make_shared<std::atomic_bool>(false);
    auto result = std::make_shared<SmtpMailer::Result>();
    Sender send = m_send;
    QThread *mail = QThread::create([settings, message, send, abort, result] {
        try {
            *result = send ? send(settings, message) : SmtpMailer::send(settings, message, abort.get());
        } catch (const std::exception &e) {
            result->ok = false;
            result->stage = SmtpMailer::Stage::Send;
            result->error = QString::fromUtf8(e.what());
        }
    });
    mail->setObjectName(QStringLiteral("NotificationMail"));
    m_mail = mail;
    m_abort = abort;
    // finished() comes from the worker: the outcome is handled on this
    // object's thread, and not at all once this object is gone.
    connect(mail, &QThread::finished, this, [this, kind, result] { mailDone(kind, *result); },
            Qt::QueuedConnection);
    mail->start();
    Q_EMIT mailBusyChanged(true);
    return true;
}

void EventNotifier::traceOutcome(const SmtpMailer::Result &result)
{
    if (result.ok)
        Trace::log(QStringLiteral("Notifications sent successfully..."));
    else if (result.stage == SmtpMailer::Stage::Create)
        Trace::log(QStringLiteral("Failed to create notification email: ") + result.error);
    else
        Trace::log(QStringLiteral("Failed to send notification email: ") + result.error);
}

void EventNotifier::mailDone(MailKind kind, const SmtpMailer::Result &result)
{
    if (m_mail) {
        m_mail->wait();
        delete m_mail;
        m_mail = nullptr;
    }
    m_abort.reset();
    traceOutcome(result);
    bool switchedOff = false;
    if (kind == MailKind::Event) {
        // 6. A mailed event notifies once: it is switched off until the
        // administrator switches it on again. An error that came while the
        // mail was on its way stays the last error.
        m_retryOnTimer = !result.ok;
        if (result.ok) {
            for (EventRules::Event e : std::as_const(m_mailedEvents)) {
                switch (e) {
                case EventRules::Event::Error:
                    m_settings->doErrorEvent = false;
                    break;
                case EventRules::Event::Update:
                    m_settings->doUpdateEvent = false;
                    break;
                case EventRules::Event::Outdated:
                    m_settings->doOutdatedEvent = false;
                    break;
                }
            }
            if (m_lastError->text() == m_mailedError)
                m_lastError->clear();
            switchedOff = true;
        }
        m_mailedEvents.clear();
        m_mailedError.clear();
    }
    Q_EMIT mailBusyChanged(false);
    if (switchedOff)
        Q_EMIT eventsSwitchedOff();
    Q_EMIT mailFinished(kind, result);
    if (kind == MailKind::Test)
        Q_EMIT testMailFinished(result.ok ? QString() : result.error);
    // An occasion that came meanwhile.
    if (m_checkAfterMail && !m_mail) {
        m_checkAfterMail = false;
        CheckEvents(Trigger::Occasion);
    }
}

bool EventNotifier::sendTestMail()
{
    return SendNotification(EventRules::testMailSubject(), EventRules::testMailBody(), MailKind::Test);
}
