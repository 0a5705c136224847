// Re-encoding the macros of phrase texts, two figures:
//
// 1. SQLite: the UPDATE statements of the upgrade at version 16000086
//    (UPDENCRYPTPLAINMACROS on plain, UPDENCRYPTRTFMACROS on rtf1) over
//    phrase rows that hold macros, beside the same UPDATE with a user
//    function that returns its argument (the engine's own cost of calling a
//    function and writing the rows). Each run is rolled back, so every run
//    sees the same rows.
// 2. SQL Server: rows per second of ConvertMSEnc against the recording
//    connection (array batches of 1000): our side's cost alone.
//
//   bench_macros [--rows N] [--repeat R] [--msrows M]
//
// Nothing is asserted.

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "MacroCipher.h"
#include "RecordingBackend.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <tuple>
#include <cstdio>

namespace {

// Flushes after each line so that figures appear while a long run is still going.
void out(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Builds a new cipher on each call from the key and IV in Secrets, taken as UTF-8 bytes.
MacroCipher cipher()
{
    return MacroCipher(Secrets::value(Secrets::MacroCipherKey).toUtf8(),
                       Secrets::value(Secrets::MacroCipherIV).toUtf8());
}

// A phrase as the encoder of version 16000086 wrote it: "embed" and "date"
// enciphered, "insert" in plain; text around the macros.
QPair<QString, QString> oldPhrase(const MacroCipher &c, int i)
{
    // Each row gets a file name that differs by i, while the enciphered date is the same in every
    // row.
    const QString file = c.encipher(QStringLiteral("C:\\Docs\\offer-%1.pdf").arg(i));
    const QString date = c.encipher(QStringLiteral("dd.mm.yyyy"));
    const QString plain = QStringLiteral("Dear customer,\nplease find attached {#embed %1} as of {#date %2}. "
                                         "{#insert Signature %3}\nKind regards")
                              .arg(file, date)
                              .arg(i);
    // In the RTF text the macro braces are escaped as \{ and \}, yet each one still contains "{#",
    // which the UPDATE's LIKE pattern matches.
    const QString rtf = QStringLiteral("{\\rtf1\\ansi Dear customer,\\par please find attached \\{#embed %1\\} as of "
                                       "\\{#date %2\\}. \\{#insert Signature %3\\}\\par Kind regards}")
                            .arg(file, date)
                            .arg(i);
    return {plain, rtf};
}

// Reuses the shared query of dm; it is closed first so that its SQL can be replaced.
void exec(TAnyDBData &dm, const QString &sql)
{
    DbQuery *q = dm.Query();
    q->close();
    q->setSQL(sql);
    q->execSQL();
}

// Takes the upper middle for even counts (index 2 of 4) and gives 0 for an empty list. Example:
// 2,500,000 ns becomes 2.5 ms.
double medianMs(QList<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns.isEmpty() ? 0 : ns.at(ns.size() / 2) / 1e6;
}

// Median time of an UPDATE, each run rolled back.
double timeUpdate(TAnyDBData &dm, const QString &sql, int repeat)
{
    QList<qint64> ns;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer t;
        t.start();
        exec(dm, sql);
        // The time is read before the rollback, so the cost of the rollback is not counted.
        ns << t.nsecsElapsed();
        dm.Transaction()->rollback();
    }
    return medianMs(ns);
}

void sqliteFigures(int rows, int repeat)
{
    QTemporaryDir dir;
    TAnyDBData dm;
    const QString file = dir.filePath(QStringLiteral("phrases.db"));
    // A nonzero result is a failure, and the function returns with nothing measured.
    if (dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, true, false) != 0) {
        out(QStringLiteral("SQLite: the phrases file could not be made: ") + dm.LastDBError());
        return;
    }
    const MacroCipher c = cipher();
    DbQuery *q = dm.Query();
    q->close();
    // The data rows go in first, with the same ids that the phrase rows use. Each parameter gets
    // one value per array index from 0 to rows-1, and execute(rows) sends them all at once.
    q->setSQL(QStringLiteral("INSERT INTO data (id) VALUES (:id)"));
    for (int i = 0; i < rows; ++i)
        q->paramByName(QStringLiteral("id")).setArrayValue(i, QStringLiteral("ID-%1").arg(i));
    q->execute(rows);
    // Clears the bound arrays so none of them remain when the next statement is set.
    q->clearParams();
    q->setSQL(QStringLiteral("INSERT INTO phrases (id, lid, plain, rtf1) VALUES (:id, 1, :plain, :rtf1)"));
    for (int i = 0; i < rows; ++i) {
        const auto phrase = oldPhrase(c, i);
        q->paramByName(QStringLiteral("id")).setArrayValue(i, QStringLiteral("ID-%1").arg(i));
        q->paramByName(QStringLiteral("plain")).setArrayValue(i, phrase.first);
        q->paramByName(QStringLiteral("rtf1")).setArrayValue(i, phrase.second);
    }
    q->execute(rows);
    q->clearParams();
    // Committed, so each rollback in timeUpdate returns to exactly these rows.
    dm.CommitTransaction();

    // Returns its argument unchanged; this is the baseline that gives the engine's own cost of
    // calling a function and writing the rows.
    dm.Database()->registerFunction(QStringLiteral("IDENTITYFN"), [](const QVariant &v) { return v; });
    dm.activateSQLiteFunctions({QStringLiteral("UPDENCRYPTPLAINMACROS"), QStringLiteral("UPDENCRYPTRTFMACROS")});

    const QString plainTemplate =
        QStringLiteral("UPDATE phrases SET \"plain\" = %1(\"plain\") WHERE \"plain\" LIKE '%{#%';");
    const QString rtfTemplate = QStringLiteral("UPDATE phrases SET \"rtf1\" = %1(\"rtf1\") WHERE \"rtf1\" LIKE '%{#%';");
    // One untimed warm-up of each.
    timeUpdate(dm, plainTemplate.arg(QStringLiteral("IDENTITYFN")), 1);
    timeUpdate(dm, plainTemplate.arg(QStringLiteral("UPDENCRYPTPLAINMACROS")), 1);

    out(QStringLiteral("SQLite, %1 phrase rows with macros, median of %2 runs (ms):").arg(rows).arg(repeat));
    out(QStringLiteral("| column | identity function | re-encoding | ratio |"));
    out(QStringLiteral("|---|---:|---:|---:|"));
    for (const auto &[column, sql, function] :
         {std::tuple{QStringLiteral("plain"), plainTemplate, QStringLiteral("UPDENCRYPTPLAINMACROS")},
          std::tuple{QStringLiteral("rtf1"), rtfTemplate, QStringLiteral("UPDENCRYPTRTFMACROS")}}) {
        const double identity = timeUpdate(dm, sql.arg(QStringLiteral("IDENTITYFN")), repeat);
        const double ours = timeUpdate(dm, sql.arg(function), repeat);
        // Ratio example: 40 ms for the identity and 120 ms for the re-encoding give 3.00; an
        // identity time of 0 prints 0 instead of dividing.
        out(QStringLiteral("| %1 | %2 | %3 | %4 |")
                .arg(column)
                .arg(identity, 0, 'f', 0)
                .arg(ours, 0, 'f', 0)
                .arg(identity > 0 ? ours / identity : 0, 0, 'f', 2));
    }
}

void msSqlFigures(int rows, int repeat)
{
    const MacroCipher c = cipher();
    // The rows (id, lid 1, plain, rtf1) are built once, outside any timing, and served again on
    // every run.
    QList<QList<QVariant>> canned;
    canned.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const auto phrase = oldPhrase(c, i);
        canned.append({QStringLiteral("ID-%1").arg(i), qint64(1), phrase.first, phrase.second});
    }
    QList<qint64> ns;
    for (int r = 0; r < repeat; ++r) {
        // A fresh log and data module on each run, so served starts again at 0 and every run pages
        // through all the rows.
        auto log = std::make_shared<RecordingLog>();
        TAnyDBData dm;
        dm.setBackendFactory(RecordingBackend::factory(log));
        // Queries containing "FROM options" get a single row with oid 1 and version 18000003.
        log->answer(QStringLiteral("FROM options"), {QStringLiteral("oid"), QStringLiteral("version")},
                    {{qint64(1), qint64(18000003)}});
        // The server's pages of 1000 rows, one after the other.
        qsizetype served = 0;
        log->answerWith(QStringLiteral("SELECT TOP (1000) [id], [lid], [plain], [rtf1] FROM phrases"),
                        {QStringLiteral("id"), QStringLiteral("lid"), QStringLiteral("plain"), QStringLiteral("rtf1")},
                        [&](const QString &) {
                            // Each matching SELECT gets the next 1000 rows: with 2500 rows the
                            // pages are 1000, 1000 and 500, and then empty lists.
                            const QList<QList<QVariant>> page = canned.mid(served, 1000);
                            served += page.size();
                            return page;
                        });
        if (dm.OpenPhrasesDatabase(QStringLiteral("srv:zubphrases"), QString(), false, dtMSSQL, false, false,
                                   QStringLiteral("sa"), QStringLiteral("pw"))
            != 0) {
            out(QStringLiteral("SQL Server (recording): the open failed"));
            return;
        }
        // Only ConvertMSEnc is timed; opening the database is not.
        QElapsedTimer t;
        t.start();
        const bool ok = dm.ConvertMSEnc();
        ns << t.nsecsElapsed();
        if (!ok) {
            out(QStringLiteral("SQL Server (recording): ConvertMSEnc failed: ") + dm.LastDBError());
            return;
        }
    }
    const double ms = medianMs(ns);
    // Example: 100000 rows in 2000 ms give 50000 rows/s; a median of 0 prints 0.
    out(QStringLiteral("SQL Server re-encoding loop (recording connection, batches of 1000), %1 rows, median of %2 "
                       "runs: %3 ms, %4 rows/s")
            .arg(rows)
            .arg(repeat)
            .arg(ms, 0, 'f', 0)
            .arg(ms > 0 ? rows / (ms / 1000) : 0, 0, 'f', 0));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rows"), QStringLiteral("SQLite phrase rows"), QStringLiteral("N"),
                      QStringLiteral("100000")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("runs per figure"), QStringLiteral("R"),
                      QStringLiteral("5")});
    parser.addOption({QStringLiteral("msrows"), QStringLiteral("rows of the SQL Server loop"), QStringLiteral("M"),
                      QStringLiteral("100000")});
    parser.process(app);
    // Values go through toInt, so text that is not a number becomes 0.
    sqliteFigures(parser.value(QStringLiteral("rows")).toInt(), parser.value(QStringLiteral("repeat")).toInt());
    msSqlFigures(parser.value(QStringLiteral("msrows")).toInt(), parser.value(QStringLiteral("repeat")).toInt());
    return 0;
}
