#pragma once

// A real SMTP server for the tests: smtp_server.py (aiosmtpd) on a free
// loopback port, started by the test and stopped when this object goes,
// whatever the test's outcome. The messages it accepted are read back from
// its JSON-lines record.

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class SmtpTestServer
{
public:
    struct Options {
        bool tls = false;        // offer STARTTLS (certificate from a test CA)
        bool requireTls = false; // nothing but STARTTLS before TLS
        QString certHost = QStringLiteral("127.0.0.1");
        QString login;           // "user:password": AUTH LOGIN required
        bool implicitTls = false; // TLS from the first byte instead of STARTTLS (with tls)
    };

    explicit SmtpTestServer(const Options &options)
    {
        QStringList args{QStringLiteral(ZUB_TEST_SOURCE_DIR "/smtp_server.py"), QStringLiteral("--out"), recordFile()};
        if (options.tls)
            args << QStringLiteral("--tls") << m_dir.path() << QStringLiteral("--cert-host") << options.certHost;
        if (options.requireTls)
            args << QStringLiteral("--require-tls");
        if (options.implicitTls)
            args << QStringLiteral("--implicit-tls");
        if (!options.login.isEmpty())
            args << QStringLiteral("--auth") << options.login;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python(), args);
        if (!m_process.waitForStarted(10000))
            return;
        // The script prints "READY <port>" once it accepts connections.
        QDeadlineTimer deadline(20000);
        while (m_process.state() == QProcess::Running && !m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(200);
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("READY "))
            m_port = line.mid(6).toInt();
    }

    ~SmtpTestServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel(); // the script ends when its input closes
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // 0 when the server did not come up.
    int port() const { return m_port; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }

    // Every message accepted so far, oldest first.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> out;
        QFile f(recordFile());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
        return out;
    }

    static QString python()
    {
        // The system interpreter carries the distribution's aiosmtpd and
        // trustme; ZUB_PYTHON3 may name another.
        const QString configured = qEnvironmentVariable("ZUB_PYTHON3");
        if (!configured.isEmpty())
            return configured;
        if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
            return QStringLiteral("/usr/bin/python3");
        return QStringLiteral("python3");
    }

private:
    QString recordFile() const { return m_dir.filePath(QStringLiteral("messages.jsonl")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
