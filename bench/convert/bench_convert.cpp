// Upgrading and converting a large phrases database: time and peak memory.
//
// 1. SQLite: a phrases file of N phrases at version 16000083 is opened with
//    upgrades allowed; the upgrade repairs the texts' encoding (UTF8CONVERT)
//    and enciphers the macros (ENCRYPTPLAINMACROS, ENCRYPTRTFMACROS) inside
//    the engine. Beside it: the engine's own bulk copy of the same rows
//    (CREATE TABLE ... AS SELECT).
// 2. SQL Server (the recording connection answers, SQL Server cannot run
//    here): the conversion to version 16 (ConvertPhrases16) and the macro
//    re-encoding (ConvertMSEnc) over N phrases, served in pages as the
//    server would; our side's cost alone. Beside it: the same pages passed
//    through the same connection unchanged.
//
// Each measured run is a child process of its own, so that its peak
// resident memory (VmHWM) is its own; the figures are printed for N/10 and
// N phrases to show whether memory grows with the phrase count.
//
//   bench_convert [--phrases N] [--part sqlite|mssql|all]
//
// Nothing is asserted.

#include "AnyDBDataU.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "MacroCipher.h"
#include "PhrasesUpgradeFixture.h"
#include "RecordingBackend.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void out(const QString &line)
{
    // Flushing after every line keeps lines in the order they were printed relative to stderr,
    // which children forward to the parent's stderr.
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Peak resident memory of this process in MB.
double peakRssMb()
{
    // VmHWM in /proc/self/status is the high-water mark of resident memory in kB, so the value is
    // the peak up to this call, not current use. Without this file, or without the line, the
    // result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmHWM:    123456 kB" gives "123456" after the label, trimming and the
        // split, and 123456 / 1024 ≈ 120.6 MB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The texts of phrase i as a client of version 16 stored them: macros with
// plain arguments, a reference to another phrase.
QString plainText(qint64 i)
{
    // For i = 7 this names offer-7.pdf and refers to zubref=8, so each phrase but the last points
    // at the next phrase of the file.
    return QStringLiteral("Dear customer,\nplease find attached {#embed C:\\Docs\\offer-%1.pdf} as of {#date "
                          "dd.mm.yyyy}. See also zubref=%2 {#insert Signature}\nKind regards")
        .arg(i)
        .arg(i + 1);
}

QString rtfText(qint64 i)
{
    // The RTF form escapes the macro braces and the path's backslashes. It carries the embed and
    // date macros of the plain text but no phrase reference.
    return QStringLiteral("{\\rtf1\\ansi Dear customer,\\par please find attached \\{#embed C:\\\\Docs\\\\offer-%1.pdf\\} "
                          "as of \\{#date dd.mm.yyyy\\}.\\par Kind regards}")
        .arg(i);
}

// A phrase as the encoder of version 16000086 wrote it ("embed" and "date"
// enciphered), which the re-encoding changes.
QString reencodedBefore(const MacroCipher &c, qint64 i)
{
    // The path and the date format are enciphered with the given cipher, while the insert macro
    // stays plain. The served pages store this one text as both plain and rtf1.
    return QStringLiteral("Dear customer,\nplease find attached {#embed %1} as of {#date %2}. {#insert Signature}")
        .arg(c.encipher(QStringLiteral("C:\\Docs\\offer-%1.pdf").arg(i)), c.encipher(QStringLiteral("dd.mm.yyyy")));
}

void exec(DbQuery *q, const QString &sql)
{
    // Closing first lets one query object run statement after statement.
    q->close();
    q->setSQL(sql);
    q->execSQL();
}

// --- SQLite ---------------------------------------------------------------

// Makes the file: the schema of version 16000083 (the creation script
// without what later steps add), N items and phrases (inserted in chunks),
// the options row at 16000083.
bool makeSqliteFile(const QString &file, qint64 phrases)
{
    // The file is built at this old version so that opening it in the child has upgrade steps to
    // run.
    constexpr int Old = 16000083;
    DbConnection c;
    c.params() = TAnyDBData::BuildMainParams(TZubDbKind::Phrases, dtSQLite, QString(), file, QString(), false,
                                             QString(), QString(), false, QString());
    try {
        c.open();
        // The schema comes from the creation script as of 16000083, so the tables lack what later
        // steps add, and the child's open must add it.
        PhrasesUpgradeFixture::runStatements(&c, dtSQLite, PhrasesUpgradeFixture::creationAt(dtSQLite, Old));
        DbTransaction t(&c);
        DbQuery q(&c, &t);
        // The version in the options row marks the file as 16000083.
        exec(&q, QStringLiteral("INSERT INTO options (version) VALUES(%1)").arg(Old));
        // One level row; every phrase below is inserted with lid 1.
        exec(&q, QStringLiteral("INSERT INTO levels (\"desc\", hk) VALUES('', 0)"));
        // Rows go in through array parameters, one execution per chunk for n rows at once. For
        // 25000 phrases the chunks are 10000, 10000 and 5000.
        constexpr int Chunk = 10000;
        for (qint64 from = 0; from < phrases; from += Chunk) {
            const int n = int(qMin<qint64>(Chunk, phrases - from));
            q.close();
            q.setSQL(QStringLiteral("INSERT INTO data (id, datatype, \"desc\") VALUES (:id, 4, :d)"));
            for (int r = 0; r < n; ++r) {
                // Item and phrase get the same id text ID-<number>, which joins each phrase to its
                // item row.
                q.paramByName(QStringLiteral("id")).setArrayValue(r, QStringLiteral("ID-%1").arg(from + r));
                q.paramByName(QStringLiteral("d")).setArrayValue(r, QStringLiteral("Phrase %1").arg(from + r));
            }
            q.execute(n);
            // The item statement's arrays are dropped before the phrase statement, whose
            // parameters differ.
            q.clearParams();
            q.setSQL(QStringLiteral("INSERT INTO phrases (id, lid, plain, rtf1, viewmode) VALUES (:id, 1, :p, :r, 1)"));
            for (int r = 0; r < n; ++r) {
                q.paramByName(QStringLiteral("id")).setArrayValue(r, QStringLiteral("ID-%1").arg(from + r));
                q.paramByName(QStringLiteral("p")).setArrayValue(r, plainText(from + r));
                q.paramByName(QStringLiteral("r")).setArrayValue(r, rtfText(from + r));
            }
            q.execute(n);
            q.clearParams();
            // Committing after every chunk keeps each transaction to at most 10000 items and
            // phrases rather than all N.
            t.commit();
        }
        q.close();
        // This final commit also covers the options and level rows when phrases is 0 and the loop
        // never runs.
        t.commit();
    } catch (const std::exception &e) {
        // A failure here returns false, and sqliteFigures then stops at this size without running
        // the remaining ones.
        out(QStringLiteral("SQLite: the file of version %1 could not be made: %2").arg(Old).arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

// Child: the upgrade of the file, then the engine's bulk copy of the rows.
int sqliteChild(const QString &file)
{
    // The timed span is the whole open, upgrade included.
    QElapsedTimer t;
    t.start();
    TAnyDBData dm;
    const int opened = dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, false, true);
    const qint64 upgradeMs = t.elapsed();
    // Success needs both a zero return and the file now at PhrasesVersion. Otherwise the failure
    // line carries the return code, the version reached and the last error after RESULT.
    if (opened != 0 || dm.DBVersion() != TAnyDBData::PhrasesVersion) {
        out(QStringLiteral("RESULT failed %1 %2 %3").arg(opened).arg(dm.DBVersion()).arg(dm.LastDBError()));
        return 1;
    }
    // Read before the copy, so this peak belongs to the open and upgrade alone.
    const double upgradeRss = peakRssMb();
    DbQuery *q = dm.Query();
    t.restart();
    // The engine's own copy of the same two tables is the reference that the upgrade time is
    // divided by in the ratio column.
    exec(q, QStringLiteral("CREATE TABLE phrasescopy AS SELECT * FROM phrases"));
    exec(q, QStringLiteral("CREATE TABLE datacopy AS SELECT * FROM data"));
    // The commit lies inside the timed span, so the copy time includes writing the copies.
    dm.CommitTransaction();
    const qint64 copyMs = t.elapsed();
    // Three fields in the order sqliteFigures reads them: upgrade ms, peak MB with one decimal,
    // copy ms.
    out(QStringLiteral("RESULT %1 %2 %3").arg(upgradeMs).arg(upgradeRss, 0, 'f', 1).arg(copyMs));
    return 0;
}

// --- SQL Server through the recording connection --------------------------

// The server's pages: rows key+1 ... of at most 1000, the key taken from the
// statement's "after" condition.
qint64 keyAfter(const QString &sql, const QString &column)
{
    // Two forms match. One is a key with the ID- prefix, quoted or not, in group 1; the other is a
    // bare number, in group 2. For "[id] > 'ID-000000999'" group 1 is 000000999, giving 999.
    const QRegularExpression after(QRegularExpression::escape(column) + QStringLiteral(" > '?ID-(\\d+)'?|")
                                   + QRegularExpression::escape(column) + QStringLiteral(" > (\\d+)"));
    const auto m = after.match(sql);
    // With no such condition the first page is meant: -1 makes the pages start at id 0.
    if (!m.hasMatch())
        return -1;
    return (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toLongLong();
}

std::shared_ptr<RecordingLog> serverLog(qint64 phrases)
{
    auto log = std::make_shared<RecordingLog>();
    log->keepHistory = false;
    const QVariant n = phrases;
    // The options row reports version 18000003 to the opening code.
    log->answer(QStringLiteral("FROM options"), {QStringLiteral("oid"), QStringLiteral("version")},
                {{qint64(1), qint64(18000003)}});
    log->answer(QStringLiteral("FROM sys.master_files WHERE name"), {QStringLiteral("physical_name")},
                {{QStringLiteral("C:\\MSSQL\\DATA\\zubphrases.mdf")}});
    log->answer(QStringLiteral("SELECT COUNT(*) FROM #dupids"), {QString()}, {{n}});
    // The datalevels count comes before the general [zubphrases].dbo. count, whose text it also
    // contains. The datalevels count answers 0, and the other tables N.
    log->answer(QStringLiteral("SELECT COUNT(*) FROM [zubphrases].dbo.datalevels"), {QString()}, {{qint64(0)}});
    log->answer(QStringLiteral("SELECT COUNT(*) FROM [zubphrases].dbo."), {QString()}, {{n}});
    log->answer(QStringLiteral("SELECT TOP 1 localpath"), {QStringLiteral("localpath")}, {{QStringLiteral("zubref")}});
    // Each phrase row carries the version-16 plain and rtf1 texts, empty html and rtf, and the new
    // id NEW-<id>.
    log->answerWith(QStringLiteral("d.id AS oldid, newid, d.lid, viewmode"),
                    {QStringLiteral("oldid"), QStringLiteral("newid"), QStringLiteral("lid"), QStringLiteral("viewmode"),
                     QStringLiteral("plain"), QStringLiteral("rtf"), QStringLiteral("html"), QStringLiteral("rtf1")},
                    [phrases](const QString &sql) {
                        QList<QList<QVariant>> page;
                        // Keys run from the one after the statement's key, at most 1000, ending
                        // before N. For N = 2500 the pages hold ids 0-999, 1000-1999 and
                        // 2000-2499, and the page after 2499 is empty, which ends the paging.
                        for (qint64 id = keyAfter(sql, QStringLiteral("d.id")) + 1; id < phrases && page.size() < 1000;
                             ++id)
                            page.append({id, QStringLiteral("NEW-%1").arg(id), qint64(1), qint64(0), plainText(id),
                                         QVariant(), QVariant(), rtfText(id)});
                        return page;
                    });
    log->answerWith(QStringLiteral("SELECT id, newid FROM #dupids WHERE id IN ("),
                    {QStringLiteral("id"), QStringLiteral("newid")}, [](const QString &sql) {
                        QList<QList<QVariant>> rows;
                        // The id list is what lies between the first opening parenthesis and the
                        // last character. For "... IN (3, 4)" it is "3, 4", answered with rows (3,
                        // NEW-3) and (4, NEW-4), so the statement must end with the closing
                        // parenthesis.
                        const QString list = sql.mid(sql.indexOf(u'(') + 1).chopped(1);
                        for (const QString &id : list.split(QStringLiteral(", ")))
                            rows.append({id.toLongLong(), QStringLiteral("NEW-%1").arg(id)});
                        return rows;
                    });
    log->answerWith(QStringLiteral("d.id AS oldid, newid, hk, CASE"),
                    {QStringLiteral("oldid"), QStringLiteral("newid"), QStringLiteral("hk"), QStringLiteral("atext"),
                     QStringLiteral("val2"), QStringLiteral("atexttype"), QStringLiteral("leftchars"),
                     QStringLiteral("rightchars"), QStringLiteral("leftcharsmode"), QStringLiteral("rightcharsmode"),
                     QStringLiteral("autopaste"), QStringLiteral("replace"), QStringLiteral("removechar"),
                     QStringLiteral("casesensitive")},
                    [phrases](const QString &sql) {
                        QList<QList<QVariant>> page;
                        // The same paging as the phrase rows, with fixed field values in each row.
                        for (qint64 id = keyAfter(sql, QStringLiteral("d.id")) + 1; id < phrases && page.size() < 1000;
                             ++id)
                            page.append({id, QStringLiteral("NEW-%1").arg(id), qint64(0x241), QStringLiteral("ab|cd"),
                                         QString(), qint64(0), QString(), QString(), qint64(0), qint64(0), qint64(-1),
                                         qint64(0), qint64(0), qint64(0)});
                        return page;
                    });
    log->answerWith(QStringLiteral("SELECT TOP (1000) [id], [lid], [plain], [rtf1] FROM phrases"),
                    {QStringLiteral("id"), QStringLiteral("lid"), QStringLiteral("plain"), QStringLiteral("rtf1")},
                    [phrases, c = std::make_shared<MacroCipher>(Secrets::value(Secrets::MacroCipherKey).toUtf8(),
                                                                  Secrets::value(Secrets::MacroCipherIV).toUtf8())](
                        const QString &sql) {
                        QList<QList<QVariant>> page;
                        for (qint64 id = keyAfter(sql, QStringLiteral("[id]")) + 1; id < phrases && page.size() < 1000;
                             ++id) {
                            const QString plain = reencodedBefore(*c, id);
                            // Ids are zero-padded to nine digits so that their text order is their
                            // numeric order, which paging by ORDER BY [id] and [id] > '...'
                            // depends on. Id 42 becomes ID-000000042.
                            page.append({QStringLiteral("ID-%1").arg(id, 9, 10, QLatin1Char('0')), qint64(1), plain,
                                         plain});
                        }
                        return page;
                    });
    return log;
}

bool openRecorded(TAnyDBData &dm, const std::shared_ptr<RecordingLog> &log)
{
    // The factory is set before opening, so the connection opened next goes through the recording
    // backend and gets the log's answers.
    dm.setBackendFactory(RecordingBackend::factory(log));
    return dm.OpenPhrasesDatabase(QStringLiteral("srv:zubphrases"), QString(), false, dtMSSQL, false, false,
                                  QStringLiteral("sa"), QStringLiteral("pw"))
        == 0;
}

// Child: the conversion to version 16, the re-encoding, and the same pages
// passed through unchanged.
int msSqlChild(qint64 phrases)
{
    // The log is built in the child, so what it serves counts in this process's peak memory.
    auto log = serverLog(phrases);
    TAnyDBData dm;
    if (!openRecorded(dm, log)) {
        out(QStringLiteral("RESULT failed open"));
        return 1;
    }
    QElapsedTimer t;
    // Each of the two steps is timed on its own.
    t.start();
    const bool converted = dm.ConvertPhrases16();
    const qint64 convertMs = t.elapsed();
    t.restart();
    const bool reencoded = dm.ConvertMSEnc();
    const qint64 reencodeMs = t.elapsed();
    // Both steps run before this check, so the re-encoding runs even after a failed conversion.
    // The failure line shows both results and the last error.
    if (!converted || !reencoded) {
        out(QStringLiteral("RESULT failed %1 %2 %3").arg(converted).arg(reencoded).arg(dm.LastDBError()));
        return 1;
    }
    // The same pages through the same connection, written back unchanged.
    t.restart();
    // Reading and writing use two query objects. The update statement is set once and only its
    // parameter arrays change per page.
    DbQuery *read = dm.Query();
    DbQuery *write = dm.Query2();
    write->close();
    write->setSQL(QStringLiteral("UPDATE phrases SET plain = :plain, rtf1 = :rtf WHERE id = :id AND lid = :lid"));
    QString after;
    for (;;) {
        read->close();
        // The statement begins with the same text the log answers for the re-encoding's read, so
        // these are the same pages of rows.
        read->setSQL(QStringLiteral("SELECT TOP (1000) [id], [lid], [plain], [rtf1] FROM phrases WHERE [plain] LIKE "
                                    "'%{#%'%1 ORDER BY [id], [lid]")
                         .arg(after));
        int n = 0;
        QString last;
        // n counts the rows and is the array index that each row's values go to.
        for (read->open(); !read->eof(); read->next(), ++n) {
            last = read->asString(QStringLiteral("id"));
            write->paramByName(QStringLiteral("plain")).setArrayValue(n, read->fieldByName(QStringLiteral("plain")));
            write->paramByName(QStringLiteral("rtf")).setArrayValue(n, read->fieldByName(QStringLiteral("rtf1")));
            write->paramByName(QStringLiteral("id")).setArrayValue(n, last);
            write->paramByName(QStringLiteral("lid")).setArrayValue(n, read->fieldByName(QStringLiteral("lid")));
        }
        read->close();
        // An empty page writes nothing.
        if (n > 0)
            write->execute(n);
        write->clearParams();
        // A page under 1000 rows is the last one.
        if (n < 1000)
            break;
        // Keyset paging on (id, lid). After a page ending at ID-000000999, the condition holds
        // "[id] > 'ID-000000999'", from which the log's next page starts at 1000.
        after = QStringLiteral(" AND ([id] > '%1' OR ([id] = '%1' AND [lid] > 1))").arg(last);
    }
    dm.CommitTransaction();
    const qint64 passMs = t.elapsed();
    // Four fields. Read only at the end, the peak covers conversion, re-encoding and pass-through
    // together.
    out(QStringLiteral("RESULT %1 %2 %3 %4").arg(convertMs).arg(reencodeMs).arg(passMs).arg(peakRssMb(), 0, 'f', 1));
    return 0;
}

// --- Parent ---------------------------------------------------------------

QStringList runChild(const QStringList &arguments)
{
    // Each measurement reruns this executable with a --child- option, so the child's VmHWM holds
    // its own run only.
    QProcess child;
    // The child's errors go straight to this process's stderr, and standard output is kept for the
    // RESULT line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // No timeout: a large run is waited for as long as it takes.
    child.waitForFinished(-1);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    // The first RESULT line ends the scan, and its fields are split on spaces. Other non-empty
    // lines before it are printed as they came. Without a RESULT line the result is the single
    // field failed.
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(QLatin1String("RESULT ")))
            return line.mid(7).split(u' ');
        if (!line.isEmpty())
            out(line);
    }
    return {QStringLiteral("failed")};
}

void sqliteFigures(const QList<qint64> &sizes)
{
    out(QStringLiteral("SQLite: upgrade 16000083 -> 18000003 (UTF8CONVERT, ENCRYPTPLAINMACROS, ENCRYPTRTFMACROS, "
                       "the later steps' columns and table) beside the engine's copy of the same rows"));
    out(QStringLiteral("| phrases | upgrade (ms) | peak RSS of the upgrade (MB) | CREATE TABLE AS SELECT of phrases "
                       "and data (ms) | ratio |"));
    out(QStringLiteral("|---:|---:|---:|---:|---:|"));
    for (const qint64 n : sizes) {
        // A fresh temporary directory for each size, removed with its file when the iteration
        // ends.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("phrases.db"));
        // The file is made here in the parent, so building it counts in neither the child's memory
        // nor its time.
        if (!makeSqliteFile(file, n))
            return;
        const QStringList r = runChild({QStringLiteral("--child-sqlite"), file});
        // Short results, such as the single field failed, are printed as they are in a two-column
        // row.
        if (r.size() < 3) {
            out(QStringLiteral("| %1 | %2 |").arg(n).arg(r.join(u' ')));
            continue;
        }
        // ratio = upgrade / copy: 4200 ms against 1400 ms gives 3.00. A copy time of 0 gives 0
        // instead of a division by zero.
        const double ratio = r[2].toDouble() > 0 ? r[0].toDouble() / r[2].toDouble() : 0;
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |").arg(n).arg(r[0], r[1], r[2]).arg(ratio, 0, 'f', 2));
    }
}

void msSqlFigures(const QList<qint64> &sizes)
{
    out(QStringLiteral("SQL Server through the recording connection (our side alone): conversion to version 16 and "
                       "macro re-encoding beside the same pages passed through unchanged"));
    out(QStringLiteral("| phrases | ConvertPhrases16 (ms) | ConvertMSEnc (ms) | pass-through (ms) | peak RSS (MB) |"));
    out(QStringLiteral("|---:|---:|---:|---:|---:|"));
    for (const qint64 n : sizes) {
        // The child gets the phrase count as its argument and builds its own log.
        const QStringList r = runChild({QStringLiteral("--child-mssql"), QString::number(n)});
        if (r.size() < 4) {
            out(QStringLiteral("| %1 | %2 |").arg(n).arg(r.join(u' ')));
            continue;
        }
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |").arg(n).arg(r[0], r[1], r[2], r[3]));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child modes are dispatched before the parser runs, since the parser does not know the
    // --child- options.
    if (args.size() >= 3 && args[1] == QLatin1String("--child-sqlite"))
        return sqliteChild(args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("--child-mssql"))
        return msSqlChild(args[2].toLongLong());

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("phrases"), QStringLiteral("phrases of the large run (the small one has a "
                                                                "tenth)"),
                      QStringLiteral("N"), QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("part"), QStringLiteral("sqlite, mssql or all"), QStringLiteral("part"),
                      QStringLiteral("all")});
    parser.process(app);
    const qint64 n = parser.value(QStringLiteral("phrases")).toLongLong();
    // The default 1000000 gives runs of 100000 and 1000000 phrases.
    const QList<qint64> sizes = {n / 10, n};
    const QString part = parser.value(QStringLiteral("part"));
    // A part value other than all, sqlite or mssql runs nothing.
    if (part == QLatin1String("all") || part == QLatin1String("sqlite"))
        sqliteFigures(sizes);
    if (part == QLatin1String("all") || part == QLatin1String("mssql"))
        msSqlFigures(sizes);
    return 0;
}
