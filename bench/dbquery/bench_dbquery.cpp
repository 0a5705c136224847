// Times the client list query through DbConnection/DbQuery (open the
// database, run the query, read every field of every row by name, close)
// beside the engine's own command-line client running the same query with
// its output going to /dev/null. Prints one line of figures per call:
//
//   bench_dbquery --label NAME --runs N --sql QUERY -p Name=Value ... -- CLI ARGS...
//
// --ours-only skips the client (for profiling our side alone).
//
// Both sides run N times, alternating, after one untimed warm-up each; the
// line shows the best and the median of each side and their ratios.

#include "DbConnection.h"
#include "DbException.h"
#include "DbQuery.h"
#include "DbTransaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

struct Options {
    QString label;
    QString sql;
    int runs = 5;
    QStringList params;
    QStringList cli; // program and arguments
    bool oursOnly = false; // for profiling: the client is not run
};

void usage()
{
    std::fprintf(stderr, "usage: bench_dbquery --label NAME --runs N --sql QUERY "
                         "-p Name=Value ... -- CLI-PROGRAM ARGS...\n");
}

bool parse(const QStringList &args, Options *o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&](QString *v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--")) {
            o->cli = args.mid(i + 1);
            break;
        } else if (a == QLatin1String("--ours-only")) {
            o->oursOnly = true;
        } else if (a == QLatin1String("--label") && next(&v)) {
            o->label = v;
        } else if (a == QLatin1String("--sql") && next(&v)) {
            o->sql = v;
        } else if (a == QLatin1String("--runs") && next(&v)) {
            o->runs = std::max(1, v.toInt());
        } else if (a == QLatin1String("-p") && next(&v)) {
            o->params << v;
        } else {
            return false;
        }
    }
    return !o->sql.isEmpty() && !o->params.isEmpty() && !o->cli.isEmpty();
}

// One pass on our side: how the client list reads the registry. Returns the
// number of rows; *checksum keeps the values from being optimised away.
qint64 runOurs(const Options &o, quint64 *checksum)
{
    DbConnection c;
    for (const QString &line : o.params)
        c.params().addLine(line);
    c.open();
    qint64 rows = 0;
    {
        DbTransaction t(&c);
        DbQuery q(&c, &t);
        q.setSQL(o.sql);
        q.open();
        QStringList names;
        for (int i = 0; i < q.fieldCount(); ++i)
            names << q.fieldName(i);
        while (!q.eof()) {
            for (const QString &n : names) {
                const QVariant v = q.fieldByName(n);
                *checksum += quint64(v.isNull() ? 1 : v.typeId());
            }
            ++rows;
            q.next();
        }
        q.close();
        t.commit();
    }
    c.close();
    return rows;
}

// One run of the engine's client; false when it failed.
bool runCli(const Options &o)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(o.cli.first(), o.cli.mid(1));
    if (!p.waitForFinished(-1))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double best(QList<double> v)
{
    return *std::min_element(v.begin(), v.end());
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), &o)) {
        usage();
        return 2;
    }

    quint64 checksum = 0;
    qint64 rows = 0;
    QList<double> ours;
    QList<double> theirs;
    try {
        for (int i = 0; i <= o.runs; ++i) { // run 0 warms the caches
            QElapsedTimer timer;
            timer.start();
            rows = runOurs(o, &checksum);
            const double oursMs = timer.nsecsElapsed() / 1e6;

            if (i > 0)
                ours << oursMs;
            if (o.oursOnly)
                continue;
            timer.restart();
            if (!runCli(o)) {
                std::fprintf(stderr, "%s: the command-line client failed: %s\n", qPrintable(o.label),
                             qPrintable(o.cli.join(QLatin1Char(' '))));
                return 1;
            }
            const double theirsMs = timer.nsecsElapsed() / 1e6;
            if (i > 0)
                theirs << theirsMs;
        }
    } catch (const DbException &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(o.label), qPrintable(e.message()));
        return 1;
    }

    if (o.oursOnly) {
        std::printf("%-20s %7lld %9.1f %9.1f\n", qPrintable(o.label), rows, best(ours), median(ours));
        return checksum == 0 ? 1 : 0;
    }
    std::printf("%-20s %7lld %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f\n", qPrintable(o.label), rows, best(ours),
                median(ours), best(theirs), median(theirs), best(ours) / best(theirs),
                median(ours) / median(theirs));
    std::fflush(stdout);
    return checksum == 0 ? 1 : 0;
}
