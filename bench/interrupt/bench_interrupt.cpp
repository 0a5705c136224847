// How soon a call waiting for a stopped database server gets back: at
// DbConnection::interrupt() from another thread, and at the reply time-out
// alone. Prints figures, asserts nothing.
//
// The MariaDB server is one of the bench's own (tests/dbaccess/
// PrivateMariaDb.h); the Firebird server is the test server of
// scripts/test-servers.sh, stopped for a moment: run the bench while holding
// its turn, e.g.
//   source /tmp/zubvantry-test-servers/env.sh
//   flock /tmp/zub-firebird.lock build/bench/interrupt/bench_interrupt

#include "DbConnection.h"
#include "DbQuery.h"
#include "FrozenProcess.h"
#include "PrivateMariaDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

QString selectOne(TDriverType type)
{
    return type == dtFirebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE") : QStringLiteral("SELECT 1");
}

void runQuery(DbConnection &c)
{
    DbQuery q(&c, nullptr);
    q.setSQL(selectOne(c.driverType()));
    q.open();
}

// Milliseconds from the start of the wait (at interrupt(), or at the call
// when interrupt is false) until the call on the stopped server ended; -1
// when it did not end within two minutes or could not be measured.
qint64 measure(const ConnectionParams &params, pid_t pid, bool interrupt, qint64 *interruptCallMs = nullptr)
{
    DbConnection c;
    c.params() = params;
    // The connection is opened and used once while the server still runs, so the timed call later
    // waits on a reply and not on the login; a failure here is printed and counted as -1.
    try {
        c.open();
        runQuery(c);
    } catch (const DbException &e) {
        std::fprintf(stderr, "  cannot connect: %s\n", qPrintable(e.message()));
        return -1;
    }
    // The worker writes these and this thread reads them, hence atomics; endedAt is in
    // milliseconds of clock, stored before ended so that a reader who sees ended true also sees
    // the end time.
    std::atomic<bool> ended{false};
    std::atomic<qint64> endedAt{0};
    QElapsedTimer clock;
    // Stays 0 when interrupt is false, so the result is then measured from clock.start(), just
    // before the worker starts its call.
    qint64 measuredFrom = 0;
    std::thread worker;
    {
        // The server stays stopped for the lifetime of freeze; the worker is joined only after
        // this block, once freeze is destroyed.
        Freeze freeze(pid);
        // Returns before any thread exists; the default-constructed worker is not joinable, so its
        // destructor is harmless.
        if (!freeze.stopped())
            return -1;
        clock.start();
        // Captures by reference; c, clock and the atomics outlive the thread because it is joined
        // below. Whether the call returns or throws a DbException, only the moment it ended is
        // kept.
        worker = std::thread([&] {
            try {
                runQuery(c);
            } catch (const DbException &) {
            }
            endedAt.store(clock.elapsed());
            ended.store(true);
        });
        if (interrupt) {
            QThread::msleep(300); // into its wait
            measuredFrom = clock.elapsed();
            c.interrupt();
            // Receives how long interrupt() itself blocked the calling thread.
            if (interruptCallMs)
                *interruptCallMs = clock.elapsed() - measuredFrom;
        }
        QElapsedTimer patience;
        patience.start();
        // Polls every 5 ms for up to 120000 ms (two minutes); the poll step does not blur the
        // figure, since the worker stamps its own end time.
        while (!ended.load() && patience.elapsed() < 120000)
            QThread::msleep(5);
    }
    worker.join();
    c.close();
    // Example: interrupt() at 300 ms and the call ends at 340 ms, giving 40; with no interrupt and
    // the call ending at 2010 ms, giving 2010. A call that never ended gives -1.
    return ended.load() && endedAt.load() <= clock.elapsed() ? endedAt.load() - measuredFrom : -1;
}

// Takes the list by value and sorts that copy; -1 is shown as "-", so {40, -1, 35} prints "- / 35
// / 40 ms".
void printRow(const char *what, QList<qint64> figures)
{
    std::sort(figures.begin(), figures.end());
    QStringList shown;
    for (qint64 f : figures)
        shown << (f < 0 ? QStringLiteral("-") : QString::number(f));
    std::printf("%-64s %s ms\n", what, qPrintable(shown.join(QLatin1String(" / "))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kRounds = 5;

    struct Server {
        const char *name;
        ConnectionParams params;
        pid_t pid;
    };
    QList<Server> servers;

    PrivateMariaDb mariaDb;
    QString why;
    if (mariaDb.start(&why)) {
        ConnectionParams p = mariaDb.params(QStringLiteral("MySQL"));
        p.add(QStringLiteral("LoginTimeout"), QStringLiteral("5"));
        servers.append({"MariaDB", p, mariaDb.pid()});
    } else {
        std::printf("MariaDB: %s\n", qPrintable(why));
    }
    const QString fbHost = qEnvironmentVariable("ZUB_TEST_FB_HOST");
    // Firebird is measured only when both a host is set and a positive pid was found.
    const pid_t fbPid = testServerPid(QStringLiteral("firebird"));
    const QString fbFile = QDir(qEnvironmentVariable("ZUB_TEST_FB_DATA")).absoluteFilePath(QStringLiteral("zubbench_interrupt.fdb"));
    if (!fbHost.isEmpty() && fbPid > 0) {
        ConnectionParams p{{QStringLiteral("DriverID"), QStringLiteral("FB")},
                           {QStringLiteral("Server"), fbHost},
                           {QStringLiteral("Database"), fbFile},
                           {QStringLiteral("User_Name"), qEnvironmentVariable("ZUB_TEST_FB_USER")},
                           {QStringLiteral("Password"), qEnvironmentVariable("ZUB_TEST_FB_PASSWORD")},
                           {QStringLiteral("LoginTimeout"), QStringLiteral("5")}};
        try {
            // Removing the file first keeps CREATE DATABASE from failing on a file left over from
            // an earlier run.
            QFile::remove(fbFile);
            auto db = DbBackend::create(dtFirebird);
            db->executeScriptCommand(QStringLiteral("CREATE DATABASE '%1'").arg(fbFile), p);
            db->close();
            servers.append({"Firebird over TCP", p, fbPid});
        } catch (const DbException &e) {
            std::printf("Firebird: %s\n", qPrintable(e.message()));
        }
    } else {
        std::printf("Firebird: ZUB_TEST_FB_* not set or the server's pid file is missing\n");
    }

    std::printf("%d rounds each, sorted; a stopped server (SIGSTOP)\n", kRounds);
    for (const Server &s : std::as_const(servers)) {
        ConnectionParams longReply = s.params;
        // 600 seconds is far above the two-minute patience of measure(), so in these rounds only
        // interrupt() can end the call in time.
        longReply.add(QStringLiteral("ReplyTimeout"), QStringLiteral("600"));
        QList<qint64> callEnds;
        QList<qint64> interruptCalls;
        for (int i = 0; i < kRounds; ++i) {
            qint64 callMs = -1;
            callEnds << measure(longReply, s.pid, true, &callMs);
            interruptCalls << callMs;
        }
        printRow(qPrintable(QStringLiteral("%1: interrupt() returns after").arg(QLatin1String(s.name))), interruptCalls);
        printRow(qPrintable(QStringLiteral("%1: the waiting call ends after interrupt() in").arg(QLatin1String(s.name))),
                 callEnds);
        // Without interrupt, each time-out of 2 and 5 seconds is measured three times from the
        // call's own start.
        for (int seconds : {2, 5}) {
            ConnectionParams bounded = s.params;
            bounded.add(QStringLiteral("ReplyTimeout"), QString::number(seconds));
            QList<qint64> ends;
            for (int i = 0; i < 3; ++i)
                ends << measure(bounded, s.pid, false);
            printRow(qPrintable(QStringLiteral("%1: ReplyTimeout=%2 alone ends the call in").arg(QLatin1String(s.name)).arg(seconds)),
                     ends);
        }
    }
    // Removes the Firebird file for each Firebird entry in the list; at most one is ever appended.
    for (const Server &s : std::as_const(servers))
        if (s.params.value(QStringLiteral("DriverID")) == QLatin1String("FB"))
            QFile::remove(fbFile);
    return 0;
}
