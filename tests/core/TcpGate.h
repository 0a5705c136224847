#pragma once

// A TCP forwarder on its own thread between the console and a database
// server: shutting it drops every connection and refuses new ones, as a
// server that went away does; opening it again on the same port brings the
// server back. Pausing it keeps the connections but relays nothing (the
// kernel still acknowledges, as with a frozen server or a stalled link);
// resuming relays what waited. Retargeting sends new connections to another
// server, as a virtual address that moves to another node does.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

class TcpGateWorker : public QObject
{
    Q_OBJECT
public:
    TcpGateWorker(quint16 targetPort) : m_target(targetPort) {}

public Q_SLOTS:
    quint16 open(quint16 port)
    {
        if (!m_server) {
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, &TcpGateWorker::accept);
        }
        if (!m_server->isListening())
            m_server->listen(QHostAddress::LocalHost, port);
        return m_server->serverPort();
    }
    void pause() { m_paused = true; }
    void resume()
    {
        m_paused = false;
        for (qsizetype i = 0; i + 1 < m_sockets.size(); i += 2) {
            QTcpSocket *in = m_sockets[i];
            QTcpSocket *out = m_sockets[i + 1];
            if (!in || !out)
                continue;
            if (out->state() == QAbstractSocket::ConnectedState)
                out->write(in->readAll());
            in->write(out->readAll());
        }
    }
    void retarget(quint16 targetPort) { m_target = targetPort; }
    void shut()
    {
        if (m_server)
            m_server->close();
        for (const QPointer<QTcpSocket> &s : std::as_const(m_sockets))
            if (s)
                s->abort();
        m_sockets.clear();
    }

private:
    void accept()
    {
        while (QTcpSocket *in = m_server->nextPendingConnection()) {
            auto *out = new QTcpSocket(this);
            in->setParent(this);
            m_sockets << in << out;
            connect(in, &QTcpSocket::readyRead, out, [this, in, out] {
                if (!m_paused && out->state() == QAbstractSocket::ConnectedState)
                    out->write(in->readAll());
            });
            connect(out, &QTcpSocket::connected, in, [this, in, out] {
                if (!m_paused)
                    out->write(in->readAll());
            });
            connect(out, &QTcpSocket::readyRead, in, [this, in, out] {
                if (!m_paused)
                    in->write(out->readAll());
            });
            connect(in, &QTcpSocket::disconnected, out, [out] { out->disconnectFromHost(); });
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            out->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    quint16 m_target;
    bool m_paused = false;
    QTcpServer *m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_sockets;
};

class TcpGate
{
public:
    explicit TcpGate(quint16 targetPort) : m_worker(new TcpGateWorker(targetPort))
    {
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }
    ~TcpGate()
    {
        shut();
        m_thread.quit();
        m_thread.wait();
    }
    quint16 open(quint16 port = 0)
    {
        quint16 result = 0;
        QMetaObject::invokeMethod(m_worker, [&] { result = m_worker->open(port); }, Qt::BlockingQueuedConnection);
        return result;
    }
    void shut() { QMetaObject::invokeMethod(m_worker, [this] { m_worker->shut(); }, Qt::BlockingQueuedConnection); }
    void pause() { QMetaObject::invokeMethod(m_worker, [this] { m_worker->pause(); }, Qt::BlockingQueuedConnection); }
    // Resumes by itself after ms milliseconds (while the caller waits in a call).
    void resumeAfter(int ms)
    {
        QMetaObject::invokeMethod(m_worker, [this, ms] {
            QTimer::singleShot(ms, m_worker, [this] { m_worker->resume(); });
        });
    }
    void retarget(quint16 targetPort)
    {
        QMetaObject::invokeMethod(m_worker, [this, targetPort] { m_worker->retarget(targetPort); },
                                  Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    TcpGateWorker *m_worker;
};
