#pragma once

#include "ServerSection.h"

#include <QObject>
#include <QString>

#include <functional>

class DiscoveryServer;

// The console's discovery listener. The console switches it on while its
// pages are enabled (connected to the databases) and off when they are
// disabled. It answers every request from the console's in-memory settings,
// with the client-facing locations, even when the locations are empty. A
// failure to bind is reported once through failed() as "UDP Server: " and
// the error text; there is no retry.
class DiscoveryListener : public QObject
{
    Q_OBJECT
public:
    explicit DiscoveryListener(QObject *parent = nullptr);
    ~DiscoveryListener() override;

    // The settings answered from; a provider, when set, is asked anew for
    // each request instead.
    void setSettings(const ServerSection &settings);
    void setSettingsProvider(std::function<ServerSection()> provider);
    // The name put in front of locations without a server part; this
    // computer's name unless set.
    void setComputerName(const QString &name);
    // The port to bind when switched on (1047 unless set).
    void setPort(quint16 port);

    // Switches the listener on (binds the port) or off (releases it).
    void setActive(bool active);
    bool isActive() const;

Q_SIGNALS:
    void failed(const QString &message);

private:
    DiscoveryServer *m_server;
    ServerSection m_settings;
    std::function<ServerSection()> m_provider;
    QString m_computerName;
    quint16 m_port;
};
