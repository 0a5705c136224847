#include "DiscoveryServer.h"

#include "DiscoveryProtocol.h"

#include <QHostAddress>
#include <QUdpSocket>
#include <QVariant>

DiscoveryServer::DiscoveryServer(ReplyBuilder builder, QObject *parent)
    : QObject(parent), m_builder(std::move(builder))
{
}

DiscoveryServer::~DiscoveryServer() = default;

bool DiscoveryServer::open(quint16 port)
{
    if (isActive())
        return true;
    m_error.clear();
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
        m_error = socket->errorString();
        delete socket;
        return false;
    }
    // Room for a burst of requests while the thread is busy elsewhere (the
    // kernel caps this at net.core.rmem_max).
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(1 << 20));
    m_socket = socket;
    connect(m_socket, &QUdpSocket::readyRead, this, &DiscoveryServer::readPending);
    return true;
}

void DiscoveryServer::close()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
}

bool DiscoveryServer::isActive() const
{
    return m_socket && m_socket->state() == QAbstractSocket::BoundState;
}

void DiscoveryServer::readPending()
{
    // Reads until the socket has nothing more (readDatagram then gives 0
    // without a datagram); an empty datagram also ends the round, and the
    // socket's read notification brings the rest. No separate look-ahead per
    // datagram: each one costs one receive and at most one send.
    char buffer[Discovery::MaxDatagramSize];
    QHostAddress sender;
    while (m_socket) {
        const qint64 n = m_socket->readDatagram(buffer, sizeof buffer, &sender);
        if (n <= 0)
            break;
        handle(QByteArrayView(buffer, n), sender);
    }
}

void DiscoveryServer::handle(QByteArrayView datagram, const QHostAddress &sender)
{
    const std::optional<Discovery::Answer> a = Discovery::answer(datagram, m_builder);
    if (a && m_socket) // the builder may have switched the server off
        m_socket->writeDatagram(a->text, sender, a->port);
}
