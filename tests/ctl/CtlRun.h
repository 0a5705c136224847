#pragma once

// Runs zubvantryctl as a child process, the way scripts run it: its exit
// status, standard output and standard error. The test's event loop keeps
// running meanwhile (a test may answer the program's questions on a socket).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#ifndef ZUB_CTL_PROGRAM
#error "ZUB_CTL_PROGRAM (the path of zubvantryctl) must be defined"
#endif

namespace CtlRun {

struct Result {
    int status = -1;
    QString out;
    QString err;
    bool crashed = false;
};

inline QString program()
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral(ZUB_CTL_PROGRAM)));
}

// env: the environment of the run (default: this process's).
inline Result run(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                  int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice()); // no terminal: nothing is asked
    p.start(program(), args);
    Result r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString();
        return r;
    }
    QElapsedTimer t;
    t.start();
    while (!p.waitForFinished(10)) {
        QCoreApplication::processEvents();
        if (t.elapsed() > timeoutMs) {
            p.kill();
            p.waitForFinished();
            // What it wrote until then tells where it stood.
            r.out = QString::fromUtf8(p.readAllStandardOutput());
            r.err = QStringLiteral("timed out after: ") + r.out + QString::fromUtf8(p.readAllStandardError());
            return r;
        }
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs the program with its standard error on a terminal (a pseudo
// terminal this process reads while the program runs), as an administrator
// at a shell sees it; Result::err holds what the terminal received.
inline Result runOnTerminal(const QStringList &args, int timeoutMs = 120000)
{
    Result r;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        r.err = QStringLiteral("no pseudo terminal");
        if (master >= 0)
            ::close(master);
        return r;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const QString slaveName = QString::fromLocal8Bit(::ptsname(master));
    // Held open here too, so that what the program wrote last is still
    // there to read after it ended.
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QByteArray terminal;
    auto drain = [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            terminal.append(buffer, n);
        }
    };
    {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardErrorFile(slaveName);
        p.start(program(), args);
        if (!p.waitForStarted(10000)) {
            r.err = p.errorString();
            ::close(slave);
            ::close(master);
            return r;
        }
        QElapsedTimer t;
        t.start();
        // Read on while it runs: a full terminal buffer would stop the program.
        while (!p.waitForFinished(10)) {
            drain();
            QCoreApplication::processEvents();
            if (t.elapsed() > timeoutMs) {
                p.kill();
                p.waitForFinished();
                break;
            }
        }
        drain();
        r.crashed = p.exitStatus() != QProcess::NormalExit;
        r.status = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
    }
    ::close(slave);
    ::close(master);
    r.err = QString::fromUtf8(terminal);
    return r;
}

// The settings file of the console under a configuration home.
inline bool writeSettings(const QString &configHome, const QString &text)
{
    const QString dir = configHome + QStringLiteral("/Wordlark Vantry");
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/config.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(text.toUtf8());
    return true;
}

// The environment with another configuration home.
inline QProcessEnvironment withConfigHome(const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

} // namespace CtlRun
