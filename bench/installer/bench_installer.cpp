// Stores a large installer (default 100 MB) with TAnyDBData::SendClientUpdate
// on each engine here and prints, per engine: the time, the growth of this
// process's resident memory during the store (sampled every millisecond),
// the time of the engine's own way of loading the same file into the same
// table (SQLite: readfile() of the sqlcipher shell; MariaDB: LOAD_FILE() on
// the server; Firebird has none), and for reference the same row sent from
// memory (the whole file read into a QByteArray first). Best of the runs;
// nothing is asserted.
//
// Usage: bench_installer [--size MB] [--runs N] [--dir folder]
// The test servers' variables (ZUB_TEST_*) must be set (run.sh does that).

#include "../../tests/installers/InstallerRegistry.h"
#include "AnyDBDataU.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// Reads /proc/self/statm, whose first two fields are the total size and the resident size in
// pages, then multiplies by the page size: 25600 pages × 4096 bytes is 100 MB. Returns 0 when the
// file cannot be opened or parsed.
qint64 residentBytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long size = 0;
    long resident = 0;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// The value -1 means "no figure", and cell prints it as n/a.
struct Figure {
    double ms = -1;
    double rssMb = -1;
};

// Runs fn while a thread samples the resident size; the growth is the peak
// less the size before.
Figure measure(const std::function<bool()> &fn)
{
    // The baseline is taken before the sampler thread starts, so any growth from the thread's own
    // stack is counted as part of the run.
    const qint64 before = residentBytes();
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{before};
    // The sampler is the only thread that writes peak, so a separate load and store cannot lose a
    // larger value. It checks done about once every millisecond.
    std::thread sampler([&] {
        while (!done.load()) {
            const qint64 r = residentBytes();
            if (r > peak.load())
                peak.store(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QElapsedTimer t;
    t.start();
    const bool ok = fn();
    // nsecsElapsed keeps fractions of a millisecond.
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The sampler is stopped and joined before peak is read, so the value cannot change
    // afterwards.
    done.store(true);
    sampler.join();
    // A failed run returns the default Figure (-1, -1), which best skips.
    if (!ok)
        return {};
    return {ms, double(peak.load() - before) / (1024.0 * 1024.0)};
}

// Takes the shortest time and the largest growth among the successful runs, which can come from
// different runs. For example, (1200 ms, 40 MB) and (1100 ms, 55 MB) give (1100, 55). If every run
// failed, the result stays (-1, -1) and prints as n/a.
Figure best(const QList<Figure> &all)
{
    Figure b;
    for (const Figure &f : all) {
        if (f.ms < 0)
            continue;
        if (b.ms < 0 || f.ms < b.ms)
            b.ms = f.ms;
        if (b.rssMb < 0 || f.rssMb > b.rssMb)
            b.rssMb = f.rssMb; // the worst growth of the runs
    }
    return b;
}

QString cell(double v, int decimals = 0)
{
    return v < 0 ? QStringLiteral("n/a") : QString::number(v, 'f', decimals);
}

// Writes 1 MB chunks of pseudo-random data from the fixed seed 42, so every call produces the same
// contents. fillRange fills chunk.size() / 4 = 262144 words. The last write is cut to what is
// left: a size of 2.5 MB ends with a 0.5 MB write.
bool makeFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator g(42);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        g.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        if (f.write(chunk.constData(), qMin<qint64>(chunk.size(), size - written)) < 0)
            return false;
    }
    // Read access for group and others lets another user's process, such as the MariaDB server
    // running LOAD_FILE, read the file.
    f.setPermissions(f.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    return true;
}

// Runs one statement in its own transaction and commits it at once.
void run(DbConnection *c, const QString &sql)
{
    DbTransaction t(c);
    DbQuery q(c, &t);
    q.setSQL(sql);
    q.execSQL();
    t.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMb = 100;
    int runs = 3;
    QString dir = QStringLiteral("/tmp/zub-bench-installer");
    const QStringList args = app.arguments();
    // Options are read in pairs. An unknown option is skipped together with its value, and a final
    // option with no value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size"))
            sizeMb = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    QDir().mkpath(dir);
    // Qt's permission flags use one hex digit per class, so 0x7777 gives read, write and execute
    // to owner, user, group and others.
    QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
    const QString file = dir + QStringLiteral("/WordlarkSetup.exe");
    // Converts megabytes to bytes: 100 becomes 104857600.
    if (!makeFile(file, sizeMb * 1024 * 1024)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    // Single quotes are doubled so the path can sit inside an SQL string literal: a'b becomes
    // a''b.
    QString fileLiteral = file;
    fileLiteral.replace(u'\'', QLatin1String("''"));

    QTextStream out(stdout);
    out << QStringLiteral("Storing a %1 MB installer, best of %2 runs (RSS: largest growth of the runs)\n")
               .arg(sizeMb)
               .arg(runs);
    // A negative width left-aligns the engine name in 18 characters; the other columns are
    // right-aligned.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(QStringLiteral("engine"), -18)
               .arg(QStringLiteral("ours ms"), 9)
               .arg(QStringLiteral("RSS MB"), 7)
               .arg(QStringLiteral("engine ms"), 10)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("memory ms"), 10)
               .arg(QStringLiteral("RSS MB"), 7);
    out.flush();

    using Engine = InstallerRegistry::Engine;
    const QList<QPair<QString, Engine>> engines{{QStringLiteral("Firebird server"), Engine::FirebirdServer},
                                                {QStringLiteral("Firebird embedded"), Engine::FirebirdEmbedded},
                                                {QStringLiteral("MariaDB"), Engine::MariaDb},
                                                {QStringLiteral("SQLite"), Engine::SQLite}};
    for (const auto &[label, engine] : engines) {
        InstallerRegistry registry(engine);
        // oldPacket stays 0 unless the MariaDB setting was changed, and only then is it restored
        // after the engine.
        qint64 oldPacket = 0;
        try {
            // A non-empty reason, such as a missing test server, skips this engine.
            const QString why = registry.create(QStringLiteral("zubbenchinst"));
            if (!why.isEmpty()) {
                out << label << ": " << why << "\n";
                continue;
            }
            if (engine == Engine::MariaDb) {
                // Both ways need the whole file in one packet of the server.
                oldPacket = DbTestSql::integer(registry.other(), QStringLiteral("SELECT @@max_allowed_packet"));
                // Room for the whole file plus 64 MB: 100 MB gives 164 << 20 = 171966464 bytes.
                // The reconnect follows because a global value only reaches sessions opened after
                // it is set.
                run(registry.other(), QStringLiteral("SET GLOBAL max_allowed_packet = %1").arg((sizeMb + 64) << 20));
                registry.other()->close();
                registry.other()->open();
            }
            TAnyDBData dm;
            if (!registry.open(dm)) {
                out << label << ": cannot open: " << dm.LastDBError() << "\n";
                continue;
            }
            QList<Figure> ours, theirs, memory;
            for (int r = 0; r < runs; ++r) {
                // Each measurement starts from an empty table, and each run uses its own version,
                // 18002000 + r.
                registry.clear();
                ours << measure([&] {
                    const bool ok = dm.SendClientUpdate(file, 18002000 + r, 0, 1);
                    if (!ok)
                        out << label << ": " << dm.LastDBError() << "\n";
                    return ok;
                });
                registry.clear();
                memory << measure([&] {
                    QFile f(file);
                    if (!f.open(QIODevice::ReadOnly))
                        return false;
                    // Reuses the data module's query and transaction. The whole file is read into
                    // memory here, so the growth includes that copy. clearParams releases the blob
                    // after the insert.
                    DbQuery *q = dm.Query();
                    q->close();
                    q->setSQL(QStringLiteral("INSERT INTO updates (filename, version, installmode, installtype, "
                                             "setup) VALUES ('WordlarkSetup.exe', %1, 1, 0, :FILEDATA)")
                                  .arg(18002000 + r));
                    q->paramByName(QStringLiteral("FILEDATA")).setAsBlob(f.readAll());
                    q->execSQL();
                    q->clearParams();
                    dm.Transaction()->commit();
                    return true;
                });
                registry.clear();
                // The first arg fills the version. %2 and %3 stay for the function name and the
                // quoted path, giving for example readfile('.../WordlarkSetup.exe').
                const QString insertOwn =
                    QStringLiteral("INSERT INTO updates (filename, version, installmode, installtype, setup) VALUES "
                                   "('WordlarkSetup.exe', %1, 1, 0, %2('%3'))")
                        .arg(18002000 + r);
                if (engine == Engine::SQLite) {
                    theirs << measure([&] {
                        // The sqlcipher shell runs as its own process, so the time includes its
                        // start, and its memory is not part of this process's resident size.
                        return QProcess::execute(QStringLiteral("sqlcipher"),
                                                 {registry.file(), insertOwn.arg(QStringLiteral("readfile"), fileLiteral)})
                            == 0;
                    });
                } else if (engine == Engine::MariaDb) {
                    theirs << measure([&] {
                        // LOAD_FILE yields NULL when the server cannot read the file, so the run
                        // counts only if exactly one row has a non-null setup.
                        run(registry.other(), insertOwn.arg(QStringLiteral("LOAD_FILE"), fileLiteral));
                        return DbTestSql::integer(registry.other(),
                                                  QStringLiteral("SELECT COUNT(*) FROM updates WHERE setup IS NOT NULL"))
                            == 1;
                    });
                }
            }
            // The Firebird engines have no engine figures, so t stays (-1, -1) and both the engine
            // column and the ratio show n/a.
            const Figure o = best(ours);
            const Figure t = best(theirs);
            const Figure m = best(memory);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                       .arg(label, -18)
                       .arg(cell(o.ms), 9)
                       .arg(cell(o.rssMb, 1), 7)
                       .arg(cell(t.ms), 10)
                       .arg(t.ms > 0 && o.ms > 0 ? QString::number(o.ms / t.ms, 'f', 2) : QStringLiteral("n/a"), 6)
                       .arg(cell(m.ms), 10)
                       .arg(cell(m.rssMb, 1), 7);
            out.flush();
            dm.CloseDatabase();
        } catch (const DbException &e) {
            out << label << ": " << e.message() << "\n";
        }
        // Restoring the setting runs even when the measurement threw. It has its own try, so a
        // failure is reported and the next engine still runs.
        if (oldPacket > 0) {
            try {
                run(registry.other(), QStringLiteral("SET GLOBAL max_allowed_packet = %1").arg(oldPacket));
            } catch (const DbException &e) {
                out << label << ": restoring max_allowed_packet failed: " << e.message() << "\n";
            }
        }
    }
    // Only the generated installer is removed; the folder stays.
    QFile::remove(file);
    return 0;
}
