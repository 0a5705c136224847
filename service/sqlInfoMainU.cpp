/*
 * Runs the connect service. A DiscoveryServer answers each request through UDPServerUDPRead(),
 * which rereads the settings file each time. When a bind fails, a single-shot timer calls
 * openListener() again one RetryInterval later. ServiceStart() must run first, since it sets the
 * settings file that the reads use.
 */
#include "sqlInfoMainU.h"

#include "DiscoveryProtocol.h"
#include "DiscoveryServer.h"
#include "ServerSection.h"

#include <QTimer>

TsqlInfoMain::TsqlInfoMain(quint16 port, const QString &configFile, QObject *parent)
    : QObject(parent), m_port(port), m_configFile(configFile)
{
    UDPServer = new DiscoveryServer([this] { return UDPServerUDPRead(); }, this);
    RetryTimer = new QTimer(this);
    RetryTimer->setInterval(RetryInterval);
    // Single-shot and restarted by openListener() after each failure, so attempts never overlap
    // and go on without limit.
    RetryTimer->setSingleShot(true);
    connect(RetryTimer, &QTimer::timeout, this, &TsqlInfoMain::RetryTimerTimer);
}

TsqlInfoMain::~TsqlInfoMain() = default;

void TsqlInfoMain::ServiceStart()
{
    CommonAppData = ServerSection::sharedSettingsFolder();
    m_settingsFile = m_configFile.isEmpty() ? CommonAppData + QStringLiteral("config.ini")
                                            : m_configFile;
    openListener();
}

bool TsqlInfoMain::isListening() const
{
    return UDPServer->isActive();
}

void TsqlInfoMain::openListener()
{
    if (!UDPServer->open(m_port))
        RetryTimer->start();
}

void TsqlInfoMain::RetryTimerTimer()
{
    RetryTimer->stop();
    openListener();
}

std::optional<QByteArray> TsqlInfoMain::UDPServerUDPRead() const
{
    // Read for every request, so whatever the console last wrote is answered;
    // a missing file gives no answer.
    const std::optional<ServerSection> server = ServerSection::readFile(m_settingsFile);
    // With no readable section no reply is sent, so clients get silence rather than empty
    // locations. serviceReply() also sends nothing when both locations are empty.
    if (!server)
        return std::nullopt;
    return Discovery::serviceReply(*server);
}
