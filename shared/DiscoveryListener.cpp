/*
 * Keeps the console's discovery port bound while the listener is switched on. setActive(true)
 * tries one bind, and retry() repeats it on m_retryTimer until m_attemptsLeft runs out.
 * askHolder() then questions the current holder on loopback, with m_probeTimer bounding the wait,
 * and holderAsked() ends that phase with a report. Replies are built per request from the
 * provider, when one is set, or from the stored settings, with m_computerName in front of
 * locations that lack a server.
 */
#include "DiscoveryListener.h"

#include "DiscoveryProtocol.h"
#include "DiscoveryServer.h"

#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

DiscoveryListener::DiscoveryListener(QObject *parent)
    : QObject(parent), m_computerName(Discovery::computerName()), m_port(Discovery::DefaultPort)
{
    m_server = new DiscoveryServer(
        [this]() -> std::optional<QByteArray> {
            // The provider is called on every request, so replies follow the console's current
            // settings without calls to setSettings().
            const ServerSection s = m_provider ? m_provider() : m_settings;
            return Discovery::consoleReply(s, m_computerName);
        },
        this);
    m_retryTimer = new QTimer(this);
    m_retryTimer->setInterval(1000);
    // Unlike the probe timer, this one repeats; retry() stops it on success or when the attempts
    // are used up.
    connect(m_retryTimer, &QTimer::timeout, this, &DiscoveryListener::retry);
    m_probeTimer = new QTimer(this);
    m_probeTimer->setSingleShot(true);
    connect(m_probeTimer, &QTimer::timeout, this, [this] { holderAsked(false); });
}

DiscoveryListener::~DiscoveryListener() = default;

void DiscoveryListener::setSettings(const ServerSection &settings)
{
    m_settings = settings;
}

void DiscoveryListener::setSettingsProvider(std::function<ServerSection()> provider)
{
    m_provider = std::move(provider);
}

void DiscoveryListener::setComputerName(const QString &name)
{
    m_computerName = name;
}

void DiscoveryListener::setPort(quint16 port)
{
    m_port = port;
}

void DiscoveryListener::setRetry(int attempts, int intervalMs, int probeMs)
{
    // Negative attempts mean none, which goes straight to askHolder(); intervals below 1 ms become
    // 1 ms.
    m_attempts = qMax(0, attempts);
    m_retryTimer->setInterval(qMax(1, intervalMs));
    m_probeMs = qMax(1, probeMs);
}

void DiscoveryListener::setActive(bool active)
{
    if (!active) {
        stopRetrying();
        m_server->close();
        return;
    }
    // Switching on again while bound, retrying or probing changes nothing, so failed() comes once
    // per switch-on.
    if (isActive() || isRetrying())
        return;
    if (tryOpen())
        return;
    Q_EMIT failed(QStringLiteral("UDP Server: ") + m_lastError);
    m_attemptsLeft = m_attempts;
    if (m_attemptsLeft > 0)
        m_retryTimer->start();
    else
        askHolder();
}

bool DiscoveryListener::isActive() const
{
    return m_server->isActive();
}

bool DiscoveryListener::isRetrying() const
{
    return m_retryTimer->isActive() || m_probe;
}

bool DiscoveryListener::tryOpen()
{
    if (m_server->open(m_port))
        return true;
    m_lastError = m_server->errorString();
    return false;
}

void DiscoveryListener::retry()
{
    if (tryOpen()) {
        m_retryTimer->stop();
        Q_EMIT note(QStringLiteral("UDP Server: listening on port %1 after %2 more attempt(s)")
                        .arg(m_port)
                        .arg(m_attempts - m_attemptsLeft + 1));
        return;
    }
    // With 10 attempts there are exactly 10 retries: the 10th failure takes the count to 0, and
    // the holder is asked.
    if (--m_attemptsLeft > 0)
        return;
    m_retryTimer->stop();
    askHolder();
}

void DiscoveryListener::askHolder()
{
    // A client's question on loopback, answered to a port of our own: a
    // holder that answers serves the clients in our stead.
    m_probe = new QUdpSocket(this);
    // Port 0 lets the system choose a free port; if even that bind fails, it counts as no answer
    // and unavailable() follows.
    if (!m_probe->bind(QHostAddress::LocalHost, 0)) {
        holderAsked(false);
        return;
    }
    connect(m_probe, &QUdpSocket::readyRead, this, [this] {
        // m_probe is checked on every pass because holderAsked() clears it from within this loop.
        while (m_probe && m_probe->hasPendingDatagrams()) {
            QByteArray data(int(qMax<qint64>(0, m_probe->pendingDatagramSize())), Qt::Uninitialized);
            m_probe->readDatagram(data.data(), data.size());
            if (data.startsWith(Discovery::ReplyPrefix)) {
                holderAsked(true);
                return;
            }
        }
    });
    // The question carries the probe's own port after the colon; the holder's replyPort() reads
    // that port as the one to answer to.
    const QByteArray question = QByteArray(Discovery::Marker) + ':' + QByteArray::number(m_probe->localPort());
    m_probe->writeDatagram(question, QHostAddress::LocalHost, m_port);
    m_probeTimer->start(m_probeMs);
}

void DiscoveryListener::holderAsked(bool answered)
{
    m_probeTimer->stop();
    if (m_probe) {
        // Disconnected before deleteLater(), so datagrams still queued cannot call back after
        // m_probe is cleared.
        m_probe->disconnect(this);
        m_probe->deleteLater();
        m_probe = nullptr;
    }
    if (answered) {
        Q_EMIT note(QStringLiteral("UDP Server: port %1 is held by another program that answers the clients "
                                   "(the connect service or another console)")
                        .arg(m_port));
        return;
    }
    Q_EMIT unavailable(m_port, m_lastError);
}

void DiscoveryListener::stopRetrying()
{
    m_retryTimer->stop();
    m_probeTimer->stop();
    if (m_probe) {
        m_probe->disconnect(this);
        m_probe->deleteLater();
        m_probe = nullptr;
    }
}
