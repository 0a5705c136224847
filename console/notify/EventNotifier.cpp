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
    : QObject(parent), m_settings(settings), m_lastError(lastError ? lastError : &m_ownLastError),
      m_send(&SmtpMailer::send)
{
    m_eventTimer = new QTimer(this);
    m_eventTimer->setObjectName(QStringLiteral("EventTimer"));
    m_eventTimer->setInterval(TimerIntervals::interval(QStringLiteral("EventTimer"), TimerIntervals::EventTimer));
    connect(m_eventTimer, &QTimer::timeout, this, &EventNotifier::EventTimerTimer);
    emailSettingsChanged();
}

EventNotifier::~EventNotifier() = default;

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
    // (which may block on the mail server) runs after it.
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
    // A mail of this check that fails may itself end in an error: no check
    // inside a check. After a failed mail only the timer tries again.
    if (m_checking || (m_retryOnTimer && trigger != Trigger::Timer))
        return;
    m_checking = true;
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
        m_checking = false;
        m_retryOnTimer = false;
        return;
    }
    // 5.
    const SmtpMailer::Result sent =
        SendNotification(EventRules::eventMailSubject(), EventRules::eventMailBody(collected.text));
    // 6. A mailed event notifies once: it is switched off until the
    // administrator switches it on again.
    m_retryOnTimer = !sent.ok;
    if (sent.ok) {
        for (EventRules::Event e : collected.fired) {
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
        m_lastError->clear();
    }
    m_checking = false;
    if (sent.ok)
        Q_EMIT eventsSwitchedOff();
}

SmtpMailer::Result EventNotifier::SendNotification(const QString &subject, const QString &body)
{
    Trace::log(QStringLiteral("Sending notifications..."));
    const MailSettings settings = MailSettings::fromSettings(*m_settings);
    SmtpMailer::Message message;
    message.recipients = SmtpMailer::parseAddressList(settings.address);
    message.senderName = TFTLanguage::AppName;
    message.senderAddress = settings.senderAddress(message.recipients);
    message.subject = subject;
    message.body = body;

    SmtpMailer::Result result;
    try {
        result = m_send(settings, message);
    } catch (const std::exception &e) {
        result.ok = false;
        result.stage = SmtpMailer::Stage::Send;
        result.error = QString::fromUtf8(e.what());
    }
    if (result.ok)
        Trace::log(QStringLiteral("Notifications sent successfully..."));
    else if (result.stage == SmtpMailer::Stage::Create)
        Trace::log(QStringLiteral("Failed to create notification email: ") + result.error);
    else
        Trace::log(QStringLiteral("Failed to send notification email: ") + result.error);
    return result;
}

SmtpMailer::Result EventNotifier::sendTestMail()
{
    return SendNotification(EventRules::testMailSubject(), EventRules::testMailBody());
}
