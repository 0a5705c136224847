// scratch: the client list model and grid without a database
#include "AnyDBDataU.h"
#include "ClientGrid.h"
#include "ClientListModel.h"
#include "ClientListSync.h"
#include "ConsoleSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace {
// Returns the VmRSS figure of /proc/self/status in kB, or -1 when the file cannot be read or has
// no such line.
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

// Every field follows from uid; round only adds 60 per round to TimeSaved, so with round 0 a row
// equals its load row. Example: uid 7, round 2 gives "PC-00007" and TimeSaved 7*37+120 = 379.
ClientRec row(int uid, int round)
{
    ClientRec r;
    r.UID = uid;
    r.Domain = QStringLiteral("OFFICE");
    r.Comp = QStringLiteral("PC-%1").arg(uid, 5, 10, QLatin1Char('0'));
    r.User = QStringLiteral("user%1").arg(uid);
    r.IP = QStringLiteral("10.0.%1.%2").arg(uid / 250).arg(uid % 250);
    r.Ver = uid % 3 ? QStringLiteral("18.0.3") : QStringLiteral("18.0.2");
    r.TimeSaved = uid * 37 + round * 60;
    r.MoneySaved = uid * 0.25;
    r.OS = uid % 5 == 0;
    r.Connected = uid % 2;
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the grid can be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    const int scatter = argc > 2 ? atoi(argv[2]) : 0;
    TAnyDBData dm;
    ConsoleSettings settings;
    // A sortColumn of -1 runs the bench unsorted.
    if (qEnvironmentVariableIsSet("NOSORT")) settings.sortColumn = -1;
    ClientListModel model;
    ClientGrid grid(&model, &settings.columns, &settings.sortColumn, &settings.sortAscending);
    grid.resize(1000, 700);
    grid.show();
    app.processEvents();
    ClientListSync sync(&dm, &model);
    const long rss0 = residentKb();

    QElapsedTimer t;
    {
        ClientSnapshot load;
        load.kind = ClientSnapshot::Kind::Load;
        ClientListSync::Collector c(load, ClientReadBase{});
        for (int i = 1; i <= n; ++i)
            c.take(row(i, 0));
        c.finish();
        // Started only after collecting, so just the apply is timed.
        t.start();
        sync.apply(std::move(load));
    }
    const double applyMs = t.nsecsElapsed() / 1e6;
    t.restart();
    app.processEvents();
    std::printf("load: apply %.1f ms, paint %.1f ms, rss %.1f MB (start %.1f)\n", applyMs, t.nsecsElapsed() / 1e6,
                residentKb() / 1024.0, rss0 / 1024.0);
    grid.selectUid(n / 2);
    for (int r = 1; r <= 5; ++r) {
        ClientSnapshot s;
        s.kind = ClientSnapshot::Kind::Refresh;
        // Example: n=100000 and r=1 give first = 1 + 7000 % 99000 = 7001, so rows 7001 to 8000
        // change.
        const int first = 1 + (r * n / 100 * 7) % (n - n / 100);
        {
            // The model's current records are the base that this refresh is compared against.
            ClientListSync::Collector c(s, ClientReadBase{model.list().records(), {}});
            for (int i = 1; i <= n; ++i) {
                // A nonzero scatter spreads the changes so that about one row in 100 changes;
                // otherwise one block of n/100 rows changes.
                const bool changed = scatter ? (i * 7919 + r) % 100 == 0 : (i >= first && i < first + n / 100);
                c.take(row(i, changed ? r : 0));
            }
            c.finish();
        }
        t.restart();
        sync.apply(std::move(s));
        const double a = t.nsecsElapsed() / 1e6;
        t.restart();
        app.processEvents();
        std::printf("refresh: apply %.1f ms, paint %.1f ms\n", a, t.nsecsElapsed() / 1e6);
    }
    return 0;
}
