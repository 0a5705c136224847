#pragma once

// The peers of the update tests, started by the test on loopback and stopped
// in every path by their destructors: the HTTPS stand-in of the update
// service (https_standin.py, certificate from a test CA) and a tinyproxy with
// basic authentication.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace UpdatePeers {

// A port that was free a moment ago.
inline quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class HttpsStandin
{
public:
    HttpsStandin()
    {
        QDir().mkpath(filesDir());
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The system's Python, which has the distribution's trustme (a
        // private Python earlier on PATH may lack it).
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
        m_proc.start(python,
                     {QStringLiteral(ZUB_TEST_SOURCE_DIR "/https_standin.py"), QStringLiteral("--dir"), filesDir(),
                      QStringLiteral("--ca"), caFile(), QStringLiteral("--log"), logFile()});
        if (!m_proc.waitForStarted(10000))
            return;
        for (int i = 0; i < 200 && m_port == 0; ++i) {
            if (!m_proc.canReadLine() && !m_proc.waitForReadyRead(100))
                continue;
            const QByteArray line = m_proc.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = quint16(line.mid(5).toUInt());
        }
    }
    ~HttpsStandin()
    {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    bool ok() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString url(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString logFile() const { return m_dir.filePath(QStringLiteral("requests.log")); }
    QString filesDir() const { return m_dir.filePath(QStringLiteral("files")); }
    // Puts a file the stand-in serves.
    void put(const QString &name, const QByteArray &data) const
    {
        QFile f(QDir(filesDir()).filePath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(data);
    }
    // The request lines (path and query) received so far.
    QStringList requests() const
    {
        QFile f(logFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    quint16 m_port = 0;
};

class TinyProxy
{
public:
    TinyProxy(const QString &user, const QString &password) : m_port(freePort())
    {
        // tinyproxy drops to an unprivileged account when started as root:
        // it must be able to write its log there.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        QFile conf(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        QByteArray text = "Port " + QByteArray::number(m_port) + "\nListen 127.0.0.1\nTimeout 30\n"
                          "LogFile \"" + logFile().toUtf8() + "\"\nLogLevel Info\nMaxClients 20\n"
                          "Allow 127.0.0.1\nBasicAuth " + user.toUtf8() + " " + password.toUtf8() + "\n";
        if (geteuid() == 0)
            text += "User nobody\nGroup nogroup\n";
        conf.write(text);
        conf.close();
        m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
        m_proc.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
        if (!m_proc.waitForStarted(10000))
            return;
        for (int i = 0; i < 100 && !m_up; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            m_up = probe.waitForConnected(200);
            if (!m_up)
                QTest::qWait(50);
        }
    }
    ~TinyProxy()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    bool ok() const { return m_up; }
    quint16 port() const { return m_port; }
    QString logFile() const { return m_dir.filePath(QStringLiteral("tinyproxy.log")); }
    QString log() const
    {
        QFile f(logFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    quint16 m_port;
    bool m_up = false;
};

} // namespace UpdatePeers
