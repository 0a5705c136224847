// The Monitor page (offscreen) on a Firebird client registry with 10,000
// clients (or as many as the first argument says), made by the console's own
// schema script on the test server. Prints the main-thread time of the first
// load and of ten refreshes while another connection changes 1 % of the
// clients between refreshes (the rows are read and compared on the page's
// worker thread; the main thread applies what changed and paints), the
// longest time the event loop did not answer, and the resident memory of the
// process. Needs the test server (scripts/test-servers.sh
// start, then source /tmp/zubvantry-test-servers/env.sh). Asserts nothing.

#include "AnyDBDataClients.h"
#include "AnyDBDataU.h"
#include "ClientFetcher.h"
#include "ClientListModel.h"
#include "ConsoleSettings.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "MonitorPage.h"
#include "RegistryDatabase.h"
#include "SqlUtils.h"
#include "TestServers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QThread>

#include <ctime>

#include <algorithm>
#include <functional>
#include <cstdio>

namespace {

int kClients = 10000; // the first argument changes it
int kChanged = kClients / 100;
constexpr int kRefreshes = 10;

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void createRegistry(DbConnection &c)
{
    RegistryDatabase::createFirebird(c);
    RegistryDatabase::insertOptions(c);
    DbTransaction t(&c);
    DbQuery q(&c, &t);
    FetchOptions batches;
    batches.arrayDmlSize = kClients;
    q.setFetchOptions(batches);
    q.setSQL(QStringLiteral("INSERT INTO users (uid, domain, comp, \"user\", ip, ver, canwrite, canconfig, statstime, "
                            "statsmoney, os) VALUES (:uid, 'OFFICE', :comp, :usr, :ip, :ver, -1, 0, :t, :m, :os)"));
    for (int i = 0; i < kClients; ++i) {
        const int uid = i + 1;
        q.paramByName(QStringLiteral("uid")).setArrayValue(i, uid);
        q.paramByName(QStringLiteral("comp")).setArrayValue(i, QStringLiteral("PC-%1").arg(uid, 5, 10, QLatin1Char('0')));
        q.paramByName(QStringLiteral("usr")).setArrayValue(i, QStringLiteral("user%1").arg(uid));
        q.paramByName(QStringLiteral("ip")).setArrayValue(i, QStringLiteral("10.0.%1.%2").arg(uid / 250).arg(uid % 250));
        q.paramByName(QStringLiteral("ver")).setArrayValue(i, uid % 3 ? 18000003 : 18000002);
        q.paramByName(QStringLiteral("t")).setArrayValue(i, uid * 37);
        q.paramByName(QStringLiteral("m")).setArrayValue(i, uid * 0.25);
        q.paramByName(QStringLiteral("os")).setArrayValue(i, uid % 5 == 0 ? 1 : 0);
    }
    q.execute(kClients);
    t.commit();
    q.clearParams();
    q.setSQL(QStringLiteral("INSERT INTO cons (uid, connected) VALUES (:uid, -1)"));
    for (int i = 0; i < kClients / 2; ++i)
        q.paramByName(QStringLiteral("uid")).setArrayValue(i, 2 * i + 1);
    q.execute(kClients / 2);
    t.commit();
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct StepFigures {
    double mainMs = 0;    // CPU time of the main thread
    double wallMs = 0;    // until the list was up to date
    double longestMs = 0; // the longest event handled (or the step's own call)
};

// The application, timing each event it delivers from the event loop: the
// longest of them is the longest time the window could not answer input.
class TimingApp : public QApplication
{
public:
    using QApplication::QApplication;
    double longestMs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread()) // the worker's events are not waited for
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(receiver, event);
        longestMs = std::max(longestMs, t.nsecsElapsed() / 1e6);
        --m_depth;
        return done;
    }

private:
    int m_depth = 0;
};

// Runs a step of the page and waits in the event loop (as the console does)
// until its reads are applied and the grid has painted. The main thread's
// CPU time over the step is its cost (the worker's reading and the waiting
// are not).
StepFigures runStep(TimingApp &app, MonitorPage &page, const std::function<void()> &step)
{
    StepFigures f;
    QEventLoop loop;
    auto *fetcher = page.findChild<ClientFetcher *>();
    // Connected after the page: called once the page has applied the answer.
    auto applied = QObject::connect(fetcher, &ClientFetcher::snapshotReady, &loop, [&] {
        if (!page.readsPending())
            loop.quit();
    });
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = threadCpuMs();
    step();
    app.longestMs = wall.nsecsElapsed() / 1e6;
    if (page.readsPending())
        loop.exec();
    app.processEvents(); // the grid's layout and painting belong to the step
    f.mainMs = threadCpuMs() - cpu0;
    f.wallMs = wall.nsecsElapsed() / 1e6;
    f.longestMs = app.longestMs;
    QObject::disconnect(applied);
    return f;
}

void exec(DbConnection &c, const QString &sql)
{
    DbTransaction t(&c);
    DbQuery q(&c, &t);
    q.setSQL(sql);
    q.execSQL();
    t.commit();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApp app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0) {
        kClients = QByteArray(argv[1]).toInt();
        kChanged = std::max(1, kClients / 100);
    }
    const auto server = TestServers::firebird();
    if (!server) {
        std::printf("Firebird test server not configured (ZUB_TEST_FB_*): nothing measured\n");
        return 0;
    }
    const QString host = server->host;
    const QString user = server->user;
    const QString password = server->password;
    const QString data = server->data;
    const QString file = QStringLiteral("%1/bench_monitor_%2.fdb").arg(data).arg(QCoreApplication::applicationPid());
    QFile::remove(file);

    const long rssStart = residentKb();
    DbConnection other;
    other.params() = ConnectionParams{{"DriverID", "FB"}, {"Server", host}, {"Database", file},
                                      {"User_Name", user}, {"Password", password}};
    try {
        createRegistry(other);

        TAnyDBData dm;
        ConsoleSettings settings;
        MonitorPage page(&dm, &settings, false);
        page.resize(1000, 700);
        page.show();
        app.processEvents();
        if (dm.OpenLicenseDatabase(host + ':' + file, TAnyDBData::LicenseVersion, user, password,
                                   FirebirdAdminRole, false, dtFirebird, false, false) != 0) {
            std::printf("could not open the registry: %s\n", qPrintable(dm.LastDBError()));
            return 1;
        }
        page.setUiEnabled(true);

        const StepFigures load = runStep(app, page, [&page] { page.loadClients(); });
        const long rssLoaded = residentKb();

        QList<double> refreshMs;
        QList<double> refreshWallMs;
        QList<double> refreshLongestMs;
        for (int r = 0; r < kRefreshes; ++r) {
            const int first = 1 + (r * kChanged * 7) % (kClients - kChanged);
            exec(other, QStringLiteral("UPDATE users SET statstime = statstime + 60, ip = '10.9.9.%1' "
                                       "WHERE uid BETWEEN %2 AND %3")
                            .arg(r)
                            .arg(first)
                            .arg(first + kChanged - 1));
            const StepFigures f = runStep(app, page, [&page] { page.refreshClients(); });
            refreshMs << f.mainMs;
            refreshWallMs << f.wallMs;
            refreshLongestMs << f.longestMs;
        }
        std::sort(refreshMs.begin(), refreshMs.end());
        std::sort(refreshWallMs.begin(), refreshWallMs.end());
        std::sort(refreshLongestMs.begin(), refreshLongestMs.end());

        QElapsedTimer timer;
        // The share of the client query itself (rows read, nothing kept).
        QList<double> queryMs;
        for (int r = 0; r < 3; ++r) {
            timer.restart();
            AnyDBDataClients::ReadClients(dm, [](const AnyDBDataClients::ClientRow &) {});
            queryMs << timer.nsecsElapsed() / 1e6;
        }
        std::sort(queryMs.begin(), queryMs.end());
        dm.DoResetAll();

        std::printf("clients:                 %d (%d changed between refreshes)\n", page.model()->rowCount(),
                    kChanged);
        std::printf("first load, main thread: %.1f ms (goal under 300 ms; list complete after %.1f ms)\n", load.mainMs,
                    load.wallMs);
        std::printf("first load, longest wait for the event loop: %.1f ms\n", load.longestMs);
        std::printf("refresh, main thread:    %.1f ms median of %d (min %.1f, max %.1f; goal under 30 ms)\n",
                    refreshMs[refreshMs.size() / 2], kRefreshes, refreshMs.first(), refreshMs.last());
        std::printf("refresh, longest wait for the event loop: %.1f ms (max of %d)\n", refreshLongestMs.last(),
                    kRefreshes);
        std::printf("refresh, until applied:  %.1f ms median (the read runs on the worker thread)\n",
                    refreshWallMs[refreshWallMs.size() / 2]);
        std::printf("client query alone:      %.1f ms (best of 3, on the worker in the console)\n", queryMs.first());
        std::printf("resident memory:         %.1f MB after the load (%.1f MB at start; goal under 150 MB)\n",
                    rssLoaded / 1024.0, rssStart / 1024.0);
    } catch (const std::exception &e) {
        std::printf("bench failed: %s\n", e.what());
    }
    other.close();
    QFile::remove(file);
    return 0;
}
