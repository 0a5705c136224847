#pragma once

// A process stopped with SIGSTOP for a while: a database server that stops
// answering (the kernel still accepts and acknowledges TCP, nothing replies).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Stops a process and resumes it when destroyed. A forked guardian waits on
// a pipe and resumes the process as soon as this test process goes away,
// even by a crash, so a server is never left stopped.
class Freeze
{
public:
    explicit Freeze(pid_t pid) : m_pid(pid)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t guardian = fork();
        if (guardian == 0) {
            // Out of the test's process group and deaf to its signals, so a
            // test killed on time-out still has its server resumed.
            setsid();
            for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
                signal(sig, SIG_IGN);
            close(fds[1]);
            char c;
            while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
            }
            kill(m_pid, SIGCONT);
            _exit(0);
        }
        close(fds[0]);
        if (guardian < 0) {
            close(fds[1]);
            return;
        }
        m_guardian = guardian;
        m_pipe = fds[1];
        // The stop takes effect asynchronously: wait until every thread of
        // the process is stopped, or a statement may still be answered.
        m_stopped = kill(m_pid, SIGSTOP) == 0 && QTest::qWaitFor([this] { return allThreadsStopped(); }, 10000);
    }
    ~Freeze()
    {
        kill(m_pid, SIGCONT);
        if (m_pipe >= 0)
            close(m_pipe);
        if (m_guardian > 0)
            waitpid(m_guardian, nullptr, 0);
    }
    bool stopped() const { return m_stopped; }

private:
    bool allThreadsStopped() const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_pid);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty())
            return false;
        for (const QString &tid : threads) {
            QFile stat(tasks + u'/' + tid + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue; // the thread has ended
            // "tid (name) S ...": the state follows the last closing parenthesis.
            const QByteArray line = stat.readAll();
            const qsizetype paren = line.lastIndexOf(')');
            if (paren < 0 || paren + 2 >= line.size() || line.at(paren + 2) != 'T')
                return false;
        }
        return true;
    }

    pid_t m_pid;
    pid_t m_guardian = -1;
    int m_pipe = -1;
    bool m_stopped = false;
};

// The process of a test server (scripts/test-servers.sh) by the name of its
// pid file ("mariadb", "firebird"), beside the MariaDB socket; 0 when unknown.
inline pid_t testServerPid(const QString &name)
{
    const QString folder = QFileInfo(qEnvironmentVariable("ZUB_TEST_MARIADB_SOCKET")).absolutePath();
    QFile f(folder + u'/' + name + QStringLiteral(".pid"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(f.readAll().trimmed().toInt());
}
