#pragma once

// A MariaDB server of the suite's own: its own empty data folder, a free
// loopback port, no grant tables (any login gets in). A suite may stop it
// with SIGSTOP without holding up the shared test servers and the suites
// that use them. It dies with the suite's process, however that ends.

#include "ConnectionParams.h"
#include "DbBackend.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

class PrivateMariaDb
{
public:
    PrivateMariaDb() = default;
    ~PrivateMariaDb() { stop(); }
    PrivateMariaDb(const PrivateMariaDb &) = delete;
    PrivateMariaDb &operator=(const PrivateMariaDb &) = delete;

    // Starts the server and waits until it takes logins; false (and why)
    // when the server program is missing or does not come up.
    bool start(QString *why)
    {
        QString program = QStandardPaths::findExecutable(QStringLiteral("mariadbd"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("mariadbd"), {QStringLiteral("/usr/sbin")});
        if (program.isEmpty()) {
            *why = QStringLiteral("mariadbd is not installed");
            return false;
        }
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                *why = QStringLiteral("no free port");
                return false;
            }
            m_port = probe.serverPort();
        }
        const QString data = m_dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        QStringList args{QStringLiteral("--no-defaults"),
                         QStringLiteral("--datadir=%1").arg(data),
                         QStringLiteral("--socket=%1").arg(m_dir.filePath(QStringLiteral("sock"))),
                         QStringLiteral("--pid-file=%1").arg(m_dir.filePath(QStringLiteral("pid"))),
                         QStringLiteral("--log-error=%1").arg(m_dir.filePath(QStringLiteral("err"))),
                         QStringLiteral("--port=%1").arg(m_port),
                         QStringLiteral("--bind-address=127.0.0.1"),
                         QStringLiteral("--skip-grant-tables"),
                         QStringLiteral("--innodb-buffer-pool-size=8M"),
                         QStringLiteral("--performance-schema=OFF")};
        // The server refuses to run as root unless told to.
        if (const passwd *pw = getpwuid(geteuid()))
            args << QStringLiteral("--user=%1").arg(QString::fromLocal8Bit(pw->pw_name));
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Killed with the suite, also when the suite is killed.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("mariadbd did not start: %1").arg(m_process.errorString());
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            if (m_process.state() != QProcess::Running) {
                *why = QStringLiteral("mariadbd ended; see its log");
                return false;
            }
            try {
                ConnectionParams p = params(QStringLiteral("MySQL"));
                p.add(QStringLiteral("LoginTimeout"), QStringLiteral("1"));
                auto db = DbBackend::create(dtMySQL);
                db->open(p);
                db->close();
                return true;
            } catch (const DbException &) {
                QThread::msleep(100);
            }
        }
        *why = QStringLiteral("mariadbd did not take logins within a minute");
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    pid_t pid() const { return pid_t(m_process.processId()); }
    quint16 port() const { return m_port; }

    // The login for a driver ("MySQL", or "MSSQL" with an ODBC driver among
    // the extra lines).
    ConnectionParams params(const QString &driverId, const QStringList &extra = {}) const
    {
        ConnectionParams p;
        p.add(QStringLiteral("DriverID"), driverId);
        for (const QString &line : extra)
            p.addLine(line);
        p.add(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        p.add(QStringLiteral("Port"), QString::number(m_port));
        p.add(QStringLiteral("User_Name"), QStringLiteral("root"));
        return p;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
