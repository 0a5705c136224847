#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");

// How long a later start waits between two attempts to reach the lock
// holder, which may not listen yet when both start together.
constexpr int RetryPauseMs = 50;

// True when something answers on the socket (a live instance, not a file
// left behind).
bool socketAnswers(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    return probe.waitForConnected(500);
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_path(socketPath(name))
{
}

SingleInstance::~SingleInstance()
{
    // The server goes first, so no later start finds the lock free while
    // this instance still listens.
    delete m_server;
    m_server = nullptr;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::socketPath(const QString &name)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : runtime + u'/' + name;
}

QString SingleInstance::lockPath(const QString &name)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + u'/' + name + QStringLiteral(".lock");
    // No runtime folder: the shared temporary folder, one file per user.
    return QDir::tempPath() + u'/' + name + u'-' + QString::number(::getuid()) + QStringLiteral(".lock");
}

SingleInstance::Lock SingleInstance::takeLock()
{
    if (m_lockFd >= 0)
        return Lock::Taken;
    const QByteArray path = QFile::encodeName(lockPath(m_name));
    // Not inherited by programs the console starts: the lock ends with this
    // process.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Lock::Unavailable;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_lockFd = fd;
        return Lock::Taken;
    }
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Lock::HeldElsewhere : Lock::Unavailable;
}

bool SingleInstance::claim(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        switch (takeLock()) {
        case Lock::Taken:
            startServer();
            return true;
        case Lock::Unavailable:
            // No lock to be had (the folder cannot be written): the socket
            // alone decides, and a live one is never removed.
            if (notifyRunningInstance(qMax(1, int(qMin<qint64>(deadline.remainingTime(), 2000)))))
                return false;
            startServer();
            return true;
        case Lock::HeldElsewhere:
            break;
        }
        // The holder may not listen yet, or be ending (then its lock goes
        // free and this start takes over).
        if (notifyRunningInstance(qMax(1, int(qMin<qint64>(deadline.remainingTime(), 500)))))
            return false;
        if (deadline.hasExpired())
            return false; // a console runs but does not answer: never a second one
        QThread::msleep(RetryPauseMs);
    }
}

bool SingleInstance::notifyRunningInstance(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    if (takeLock() == Lock::HeldElsewhere)
        return false;
    return startServer();
}

bool SingleInstance::startServer()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    if (m_server->listen(m_path))
        return true;
    // The lock holder owns the name: a socket file there is a leftover of an
    // instance that ended without removing it. Without the lock only a socket
    // that nobody answers on is removed.
    if (m_lockFd < 0 && socketAnswers(m_path))
        return false;
    QLocalServer::removeServer(m_path);
    return m_server->listen(m_path);
}

void SingleInstance::readRequest()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (client->readAll().contains("raise"))
                emit raiseRequested();
        });
        if (client->bytesAvailable() > 0 && client->readAll().contains("raise"))
            emit raiseRequested();
    }
}
