// Reads the client list ("SELECT * FROM users LEFT OUTER JOIN cons ...") of a
// registry-shaped Firebird database with 10,000 clients, once through the
// access layer (DbConnection/DbQuery, every field read) and once through the
// engine's own command-line client isql-fb, and prints both times and their
// ratio. Needs the test server (scripts/test-servers.sh start, then
// source /tmp/zubvantry-test-servers/env.sh). Asserts nothing.

#include "DbConnection.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// Number of rows written to each of the two tables. Both insert queries get exactly this many
// array entries and are run with execute(kClients).
constexpr int kClients = 10000;
// Each run times both clients once, and main keeps the fastest time of each.
constexpr int kRuns = 3;
// Every users row has exactly one cons row with the same uid, so this join returns kClients rows.
// main also writes the same text, followed by ";\n", into the isql input file.
const char *const kQuery = "SELECT * FROM users LEFT OUTER JOIN cons ON (users.uid = cons.uid)";

// Both database creation and the timed runs build their parameters here, so both reach the same
// server and file named by the ZUB_TEST_FB_* variables.
ConnectionParams paramsFor(const QString &file)
{
    ConnectionParams p;
    p.add(QStringLiteral("DriverID"), QStringLiteral("FB"));
    p.add(QStringLiteral("Server"), qEnvironmentVariable("ZUB_TEST_FB_HOST"));
    p.add(QStringLiteral("Database"), file);
    p.add(QStringLiteral("User_Name"), qEnvironmentVariable("ZUB_TEST_FB_USER"));
    p.add(QStringLiteral("Password"), qEnvironmentVariable("ZUB_TEST_FB_PASSWORD"));
    return p;
}

void createDatabase(const QString &file)
{
    // No open() comes before the script: its first statement creates the database at the same path
    // that the params name.
    DbConnection c;
    c.params() = paramsFor(file);
    DbTransaction tx(&c);
    DbScript script(&c, &tx);
    script.setText(QStringLiteral(
        "CREATE DATABASE '%1' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
        "CREATE TABLE users (uid INTEGER NOT NULL PRIMARY KEY, username VARCHAR(100), computer VARCHAR(100),\n"
        "  version INTEGER, lastseen TIMESTAMP, blocked SMALLINT, rights INTEGER, note BLOB SUB_TYPE TEXT);\n"
        "CREATE TABLE cons (uid INTEGER NOT NULL, address VARCHAR(50), port INTEGER, since TIMESTAMP);\n"
        "CREATE INDEX cons_uid ON cons (uid);\n")
                       .arg(file));
    script.execute();

    // With a batch size of 10000, each query can hold one parameter set per row index i, so each
    // table is filled by a single execute.
    FetchOptions batches;
    batches.arrayDmlSize = 10000;
    DbQuery users(&c, &tx);
    users.setFetchOptions(batches);
    // The INSERT has no column list, so these eight parameters must follow the column order of the
    // users CREATE TABLE above.
    users.setSQL(QStringLiteral("INSERT INTO users VALUES (:uid, :username, :computer, :version, :lastseen, "
                                ":blocked, :rights, :note)"));
    DbQuery cons(&c, &tx);
    cons.setFetchOptions(batches);
    cons.setSQL(QStringLiteral("INSERT INTO cons VALUES (:uid, :address, :port, :since)"));
    const QDateTime now = QDateTime::currentDateTime();
    // Row i gets uid i+1 in both tables. The address is built from i / 250 and i % 250, so i =
    // 1234 gives 10.0.4.234.
    for (int i = 0; i < kClients; ++i) {
        users.paramByName(QStringLiteral("uid")).setArrayValue(i, i + 1);
        users.paramByName(QStringLiteral("username")).setArrayValue(i, QStringLiteral("user%1").arg(i));
        users.paramByName(QStringLiteral("computer")).setArrayValue(i, QStringLiteral("PC-%1").arg(i));
        users.paramByName(QStringLiteral("version")).setArrayValue(i, 18000003);
        users.paramByName(QStringLiteral("lastseen")).setArrayValue(i, now);
        users.paramByName(QStringLiteral("blocked")).setArrayValue(i, 0);
        users.paramByName(QStringLiteral("rights")).setArrayValue(i, 7);
        // An empty QVariant makes note null in every row.
        users.paramByName(QStringLiteral("note")).setArrayValue(i, QVariant());
        cons.paramByName(QStringLiteral("uid")).setArrayValue(i, i + 1);
        cons.paramByName(QStringLiteral("address")).setArrayValue(i, QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250));
        cons.paramByName(QStringLiteral("port")).setArrayValue(i, 1047);
        cons.paramByName(QStringLiteral("since")).setArrayValue(i, now);
    }
    // Both batches run in one transaction and become visible together at the commit.
    users.execute(kClients);
    cons.execute(kClients);
    tx.commit();
    c.close();
}

// Connect, run the query, read every field of every row, close.
qint64 accessLayerRun(const QString &file, int *rows)
{
    // The timer starts before the connection opens, so connecting is part of the figure, as it is
    // for isql-fb, whose time includes process start.
    QElapsedTimer timer;
    timer.start();
    DbConnection c;
    c.params() = paramsFor(file);
    c.open();
    DbTransaction tx(&c);
    DbQuery q(&c, &tx);
    q.setSQL(QString::fromLatin1(kQuery));
    q.open();
    int n = 0;
    // eof() is tested before the first read, so an empty result leaves n at 0. The value of
    // field(i) is discarded; only the call that reads it is wanted.
    while (!q.eof()) {
        for (int i = 0; i < q.fieldCount(); ++i)
            q.field(i);
        ++n;
        q.next();
    }
    // Closing, committing and disconnecting are still inside the timed span.
    q.close();
    tx.commit();
    c.close();
    *rows = n;
    return timer.elapsed();
}

// The same through isql-fb (its output discarded); credentials through its
// environment, not its command line.
qint64 isqlRun(const QString &file, const QString &input)
{
    QProcess isql;
    // ISC_USER and ISC_PASSWORD are the variables isql reads its login from, so the password never
    // appears in the argument list.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), qEnvironmentVariable("ZUB_TEST_FB_USER"));
    env.insert(QStringLiteral("ISC_PASSWORD"), qEnvironmentVariable("ZUB_TEST_FB_PASSWORD"));
    isql.setProcessEnvironment(env);
    // Output goes to the null device, so no pipe fills up and this process reads none of it.
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // The database argument has the form host:path, where the path is the one the server itself
    // sees.
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                           QStringLiteral("-i"), input,
                                           qEnvironmentVariable("ZUB_TEST_FB_HOST") + QLatin1Char(':') + file});
    // The process gets up to 600000 ms. A timeout, a failed start (for example when isql-fb is
    // missing) or a nonzero exit code returns -1, which main ignores.
    if (!isql.waitForFinished(600000) || isql.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without a host or a data folder the benchmark reports that it was skipped and exits with 0,
    // so it does not count as a failure.
    if (qEnvironmentVariableIsEmpty("ZUB_TEST_FB_HOST") || qEnvironmentVariableIsEmpty("ZUB_TEST_FB_DATA")) {
        std::printf("bench_fb_clientquery: skipped (ZUB_TEST_FB_* not set)\n");
        return 0;
    }
    // The process ID goes into the file name, so runs at the same time do not share a file. For
    // example, PID 4242 gives bench_fb_clientquery_4242.fdb in ZUB_TEST_FB_DATA.
    const QString file = QDir(qEnvironmentVariable("ZUB_TEST_FB_DATA"))
                             .filePath(QStringLiteral("bench_fb_clientquery_%1.fdb").arg(QCoreApplication::applicationPid()));
    // Removes any leftover file so that CREATE DATABASE starts with no file at that path.
    QFile::remove(file);
    int result = 0;
    try {
        createDatabase(file);
        // The temporary file lives until the end of the try block, so every isql run can read it.
        QTemporaryFile input;
        input.open();
        input.write(QByteArray(kQuery) + ";\n");
        input.close();

        // A value of -1 means no result yet. ours is set on the first run, because accessLayerRun
        // either returns a time or throws. theirs takes only runs that succeeded: the results -1,
        // 820 and 790 leave theirs at 790.
        qint64 ours = -1, theirs = -1;
        int rows = 0;
        for (int run = 0; run < kRuns; ++run) {
            const qint64 a = accessLayerRun(file, &rows);
            const qint64 b = isqlRun(file, input.fileName());
            if (ours < 0 || a < ours)
                ours = a;
            if (b >= 0 && (theirs < 0 || b < theirs))
                theirs = b;
        }
        // The row count printed is the one from the last run.
        std::printf("Firebird client query, %d clients, %d rows, best of %d runs (connect included)\n", kClients, rows,
                    kRuns);
        std::printf("  access layer: %lld ms\n", static_cast<long long>(ours));
        // The check theirs > 0 also guards the division. For example, 950 ms against 800 ms gives
        // a ratio of 1.19.
        if (theirs > 0) {
            std::printf("  isql-fb:      %lld ms\n", static_cast<long long>(theirs));
            std::printf("  ratio:        %.2f (goal: at most 1.20)\n", double(ours) / double(theirs));
        } else {
            std::printf("  isql-fb:      not available\n");
        }
    } catch (const DbException &e) {
        std::printf("bench_fb_clientquery: %s\n", e.what());
        result = 1;
    }
    QFile::remove(file);
    return result;
}
