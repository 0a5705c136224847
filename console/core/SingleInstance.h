#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps the console to one instance per user. The instance that takes an
// exclusive lock on "zubvantry.lock" in the user's runtime folder runs; it
// listens on the local socket "zubvantry" beside it. A later start finds the
// lock taken, asks the lock holder over that socket to raise its window and
// ends. The lock goes with the process (the kernel drops it when the process
// ends, however it ends), so only the holder ever removes a socket file left
// behind by an earlier instance: two consoles started together cannot both
// run, and neither can remove the other's live socket.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name = QStringLiteral("zubvantry"), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's full path: the runtime folder + name (Qt's default place
    // when there is no runtime folder).
    static QString socketPath(const QString &name);
    // The lock file's full path: beside the socket, name + ".lock".
    static QString lockPath(const QString &name);

    // Decides at start whether this process is the console that runs. True:
    // this process holds the lock and listens for later starts. False: another
    // instance holds it; it was asked to raise its window (waiting up to
    // timeoutMs for it to listen), and this process is to end.
    bool claim(int timeoutMs = 5000);

    // True when another instance took the request to raise its window.
    bool notifyRunningInstance(int timeoutMs = 2000);
    // Takes the lock and starts listening; false when another instance holds
    // the lock. A socket file found then is a leftover and is replaced.
    bool listen();

signals:
    void raiseRequested();

private:
    enum class Lock { Taken, HeldElsewhere, Unavailable };
    Lock takeLock();
    bool startServer();
    void readRequest();

    QString m_name;
    QString m_path;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
