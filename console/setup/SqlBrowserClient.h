#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One SQL Server instance as the SQL Server Browser service describes it.
struct SqlServerInstance
{
    QString serverName;   // ServerName: the machine's name
    QString instanceName; // InstanceName
    QString version;      // Version
    QString tcpPort;      // tcp: the port the instance listens on, if any
    bool clustered = false;

    // The default instance ("MSSQLSERVER") has no instance part in its name.
    bool isDefault() const;
    // "server\instance", the name a named instance is reached by.
    QString name() const;
};

// The client side of the SQL Server Browser protocol (UDP port 1434): asks
// every local IPv4 network by broadcast (CLNT_BCAST_EX, the byte 0x02) and
// named hosts directly (CLNT_UCAST_EX, 0x03), and reads the answers
// (SVR_RESP: 0x05, the data length as 16-bit little-endian, then records
// "ServerName;X;InstanceName;Y;IsClustered;No;Version;...;tcp;port;;").
// Widget-free and blocking: runs on the thread that calls search(), which
// needs no event loop.
class SqlBrowserClient
{
public:
    static constexpr quint16 DefaultPort = 1434;
    static constexpr char BroadcastRequest = 0x02;
    static constexpr char UnicastRequest = 0x03;
    static constexpr char ServerResponse = 0x05;
    // How long answers are awaited.
    static constexpr int DefaultListenMs = 2000;

    // The instances of one answer; none for anything that is not a
    // well-formed answer. Records without server or instance name are left out.
    static QList<SqlServerInstance> parseReply(QByteArrayView datagram);

    // The broadcast addresses of the local IPv4 networks (interfaces that
    // are up and not the loopback).
    static QList<QHostAddress> broadcastAddresses();

    // The Browser's UDP port (tests use another).
    void setPort(quint16 port) { m_port = port; }
    // Hosts asked directly, by name or address.
    void setHosts(const QStringList &hosts) { m_hosts = hosts; }
    // Whether the local networks are asked by broadcast (on by default).
    void setBroadcast(bool on) { m_broadcast = on; }
    void setListenTime(int ms) { m_listenMs = ms; }

    // Sends the requests, then hands every instance to found the first time
    // it is seen, until the listen time has passed or stop() returns true.
    // False when no request could be sent (errorString() says why).
    bool search(const std::function<bool()> &stop, const std::function<void(const SqlServerInstance &)> &found);
    QString errorString() const { return m_error; }

private:
    quint16 m_port = DefaultPort;
    QStringList m_hosts;
    bool m_broadcast = true;
    int m_listenMs = DefaultListenMs;
    QString m_error;
};
