#include "DiscoveryListener.h"

#include "DiscoveryProtocol.h"
#include "DiscoveryServer.h"

DiscoveryListener::DiscoveryListener(QObject *parent)
    : QObject(parent), m_computerName(Discovery::computerName()), m_port(Discovery::DefaultPort)
{
    m_server = new DiscoveryServer(
        [this]() -> std::optional<QByteArray> {
            const ServerSection s = m_provider ? m_provider() : m_settings;
            return Discovery::consoleReply(s, m_computerName);
        },
        this);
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

void DiscoveryListener::setActive(bool active)
{
    if (!active) {
        m_server->close();
        return;
    }
    if (!m_server->open(m_port))
        Q_EMIT failed(QStringLiteral("UDP Server: ") + m_server->errorString());
}

bool DiscoveryListener::isActive() const
{
    return m_server->isActive();
}
