// The Monitor page (offscreen) on a Firebird client registry with 10,000
// clients, made by the console's own schema script on the test server. Prints
// the main-thread time of the first load and of one refresh while another
// connection changes 1 % of the clients between refreshes, and the resident
// memory of the process. Needs the test server (scripts/test-servers.sh
// start, then source /tmp/zubvantry-test-servers/env.sh). Asserts nothing.

#include "AnyDBDataClients.h"
#include "AnyDBDataU.h"
#include "ClientListModel.h"
#include "ConsoleSettings.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbScriptsResource.h"
#include "DbTransaction.h"
#include "MonitorPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kClients = 10000;
constexpr int kChanged = kClients / 100;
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

void createRegistry(DbConnection &c, const QString &file, const QString &user, const QString &password)
{
    initDbScripts();
    QFile f(QStringLiteral(":/scripts/CREATELICDB0"));
    f.open(QIODevice::ReadOnly);
    QString script = QString::fromUtf8(f.readAll());
    script.remove(QStringLiteral("SET SQL DIALECT 3;"));
    script.remove(QStringLiteral("SET NAMES UTF8;"));
    for (const QString &value : {file, user, password})
        script.replace(script.indexOf(QLatin1String("%s")), 2, value);
    DbTransaction t(&c);
    DbScript create(&c, &t);
    create.setText(script);
    create.execute();

    DbQuery q(&c, &t);
    q.setSQL(QStringLiteral("INSERT INTO options (oid, version) VALUES (1, %1)").arg(TAnyDBData::LicenseVersion));
    q.execSQL();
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
    QApplication app(argc, argv);
    const QString host = qEnvironmentVariable("ZUB_TEST_FB_HOST");
    const QString user = qEnvironmentVariable("ZUB_TEST_FB_USER");
    const QString password = qEnvironmentVariable("ZUB_TEST_FB_PASSWORD");
    const QString data = qEnvironmentVariable("ZUB_TEST_FB_DATA");
    if (host.isEmpty() || user.isEmpty() || data.isEmpty()) {
        std::printf("Firebird test server not configured (ZUB_TEST_FB_*): nothing measured\n");
        return 0;
    }
    const QString file = QStringLiteral("%1/bench_monitor_%2.fdb").arg(data).arg(QCoreApplication::applicationPid());
    QFile::remove(file);

    const long rssStart = residentKb();
    DbConnection other;
    other.params() = ConnectionParams{{"DriverID", "FB"}, {"Server", host}, {"Database", file},
                                      {"User_Name", user}, {"Password", password}};
    try {
        createRegistry(other, file, user, password);

        TAnyDBData dm;
        ConsoleSettings settings;
        MonitorPage page(&dm, &settings, false);
        page.resize(1000, 700);
        page.show();
        app.processEvents();
        if (dm.OpenLicenseDatabase(host + ':' + file, TAnyDBData::LicenseVersion, user, password,
                                   QStringLiteral("RDB$ADMIN"), false, dtFirebird, false, false) != 0) {
            std::printf("could not open the registry: %s\n", qPrintable(dm.LastDBError()));
            return 1;
        }
        page.setUiEnabled(true);

        QElapsedTimer timer;
        timer.start();
        page.loadClients();
        app.processEvents(); // the grid's layout and painting belong to the load
        const double loadMs = timer.nsecsElapsed() / 1e6;
        const long rssLoaded = residentKb();

        QList<double> refreshMs;
        for (int r = 0; r < kRefreshes; ++r) {
            const int first = 1 + (r * kChanged * 7) % (kClients - kChanged);
            exec(other, QStringLiteral("UPDATE users SET statstime = statstime + 60, ip = '10.9.9.%1' "
                                       "WHERE uid BETWEEN %2 AND %3")
                            .arg(r)
                            .arg(first)
                            .arg(first + kChanged - 1));
            timer.restart();
            page.refreshClients();
            app.processEvents();
            refreshMs << timer.nsecsElapsed() / 1e6;
        }
        std::sort(refreshMs.begin(), refreshMs.end());

        // The share of the client query itself (rows read, nothing kept).
        QList<double> queryMs;
        for (int r = 0; r < 3; ++r) {
            timer.restart();
            AnyDBDataClients::ReadClients(dm, [](const DbQuery &) {});
            queryMs << timer.nsecsElapsed() / 1e6;
        }
        std::sort(queryMs.begin(), queryMs.end());
        dm.DoResetAll();

        std::printf("clients:                 %d (%d changed between refreshes)\n", page.model()->rowCount(),
                    kChanged);
        std::printf("first load:              %.1f ms (goal under 300 ms)\n", loadMs);
        std::printf("refresh, median of %d:   %.1f ms (min %.1f, max %.1f; goal under 30 ms)\n", kRefreshes,
                    refreshMs[refreshMs.size() / 2], refreshMs.first(), refreshMs.last());
        std::printf("client query alone:      %.1f ms (best of 3; part of load and refresh)\n", queryMs.first());
        std::printf("resident memory:         %.1f MB after the load (%.1f MB at start; goal under 150 MB)\n",
                    rssLoaded / 1024.0, rssStart / 1024.0);
    } catch (const std::exception &e) {
        std::printf("bench failed: %s\n", e.what());
    }
    other.close();
    QFile::remove(file);
    return 0;
}
