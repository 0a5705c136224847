#pragma once

// Database servers of the benchmark's own: each in a folder of its own, on a
// free loopback port, so that the benchmark may freeze them (SIGSTOP) without
// touching the servers other programs use. Both stop with their object.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

quint16 freeLoopbackPort();

class PrivateServer
{
public:
    virtual ~PrivateServer();
    quint16 port() const { return m_port; }
    qint64 pid() const;
    // SIGSTOP / SIGCONT of the server process.
    void freeze();
    void resume();
    QString error() const { return m_error; }

protected:
    void stopProcess();
    QString m_folder;
    quint16 m_port = 0;
    QString m_pidFile;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

class PrivateMariaDb : public PrivateServer
{
public:
    ~PrivateMariaDb() override;
    // Installs a data folder in folder and starts mariadbd on it; extra
    // server options follow. False with error() on failure. root may log in
    // without a password over loopback TCP.
    bool start(const QString &folder, const QStringList &options = {});
    QString server() const { return QStringLiteral("127.0.0.1/%1").arg(m_port); }
    // Runs SQL through the command-line client on the server's socket.
    bool sql(const QString &statements, QString *output = nullptr);
};

class PrivateFirebird : public PrivateServer
{
public:
    ~PrivateFirebird() override;
    // A Firebird server with a configuration root of its own (port, lock
    // folder, a copy of the security database with SYSDBA's password set).
    bool start(const QString &folder);
    QString server() const { return QStringLiteral("127.0.0.1/%1").arg(m_port); }
    QString user() const { return QStringLiteral("SYSDBA"); }
    QString password() const { return QStringLiteral("benchkey"); }
    QString dataFolder() const { return m_folder + QStringLiteral("/data"); }
};
