#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QUdpSocket;

// The UDP side of discovery shared by the console and the connect service:
// binds a port on all IPv4 addresses without address sharing (so the two
// programs exclude each other), reads each datagram (at most 8192 bytes,
// the rest is cut), and answers requests through the same socket, so the
// answer leaves from the listening port. The answer text comes from a
// builder called once per valid request; it returns nothing to stay silent.
// Runs on the thread that owns it; reading and sending never block.
class DiscoveryServer : public QObject
{
    Q_OBJECT
public:
    using ReplyBuilder = std::function<std::optional<QByteArray>()>;

    explicit DiscoveryServer(ReplyBuilder builder, QObject *parent = nullptr);
    ~DiscoveryServer() override;

    // Binds the port; false (with errorString()) when it is taken or cannot
    // be bound. Opening an open server does nothing.
    bool open(quint16 port);
    void close();
    bool isActive() const;
    QString errorString() const { return m_error; }

private:
    void readPending();
    void handle(QByteArrayView datagram, const class QHostAddress &sender);

    ReplyBuilder m_builder;
    QUdpSocket *m_socket = nullptr;
    QString m_error;
};
