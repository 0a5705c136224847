#pragma once

// A discovery client on loopback for the tests: sends datagrams to a
// listener and collects what comes back to its own port. Waiting runs the
// event loop, so a listener in the same process answers meanwhile.

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTest>
#include <QUdpSocket>

#include <optional>

class UdpProbe
{
public:
    explicit UdpProbe(quint16 port = 0)
    {
        m_bound = m_socket.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress);
    }

    bool isBound() const { return m_bound; }
    quint16 port() const { return m_socket.localPort(); }

    void send(const QByteArray &datagram, quint16 to)
    {
        m_socket.writeDatagram(datagram, QHostAddress::LocalHost, to);
    }

    // The next datagram that arrives within timeoutMs, with its source port.
    std::optional<QByteArray> receive(int timeoutMs, quint16 *fromPort = nullptr)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (m_socket.hasPendingDatagrams()) {
                QByteArray data(int(m_socket.pendingDatagramSize()), Qt::Uninitialized);
                quint16 port = 0;
                m_socket.readDatagram(data.data(), data.size(), nullptr, &port);
                if (fromPort)
                    *fromPort = port;
                return data;
            }
            if (deadline.hasExpired())
                return std::nullopt;
            QTest::qWait(5);
        }
    }

    // Asks "where_are_you:<own port>" and waits for the answer.
    std::optional<QByteArray> ask(quint16 to, int timeoutMs = 5000)
    {
        send(request(), to);
        return receive(timeoutMs);
    }

    QByteArray request() const { return "where_are_you:" + QByteArray::number(port()); }

    // A UDP port that was free a moment ago.
    static quint16 freePort()
    {
        QUdpSocket s;
        s.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
        return s.localPort();
    }

private:
    QUdpSocket m_socket;
    bool m_bound = false;
};
