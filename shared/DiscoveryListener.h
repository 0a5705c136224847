#pragma once

#include "ServerSection.h"

#include <QObject>
#include <QString>

#include <functional>

class DiscoveryServer;
class QTimer;
class QUdpSocket;

// The console's discovery listener. The console switches it on while its
// pages are enabled (connected to the databases) and off when they are
// disabled. It answers every request from the console's in-memory settings,
// with the client-facing locations, even when the locations are empty.
//
// The port is held exclusively (no address sharing), so two consoles, or a
// console and the connect service, never both answer. A port that is taken
// is reported once through failed() as "UDP Server: " and the error text,
// then tried again every retry interval a few times: a console that was just
// closed may still hold it for a moment. When the retries are used up the
// listener asks the holder on loopback whether it answers clients itself (the
// connect service or another console does); if it does, that is traced
// (note()); if not, unavailable() tells the user that clients cannot find the
// databases through this console.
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
    // How often and how far apart a taken port is tried again (10 times,
    // 1000 ms unless set), and how long the holder may take to answer the
    // question on loopback (1000 ms).
    void setRetry(int attempts, int intervalMs, int probeMs = 1000);

    // Switches the listener on (binds the port, retrying while it is taken)
    // or off (releases it, stops retrying).
    void setActive(bool active);
    bool isActive() const;
    // Switched on but not bound yet: retrying or asking the holder.
    bool isRetrying() const;

Q_SIGNALS:
    // The first failure to bind: "UDP Server: " and the error text.
    void failed(const QString &message);
    // A line for the trace (bound after retrying, the holder answers).
    void note(const QString &message);
    // The port stays taken by a program that does not answer clients: the
    // port and the last error text, for the user.
    void unavailable(quint16 port, const QString &error);

private:
    bool tryOpen();
    void retry();
    void askHolder();
    void holderAsked(bool answered);
    void stopRetrying();

    DiscoveryServer *m_server;
    ServerSection m_settings;
    std::function<ServerSection()> m_provider;
    QString m_computerName;
    quint16 m_port;
    QTimer *m_retryTimer;
    QTimer *m_probeTimer;
    QUdpSocket *m_probe = nullptr;
    int m_attempts = 10;
    int m_attemptsLeft = 0;
    int m_probeMs = 1000;
    QString m_lastError;
};
