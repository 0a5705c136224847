// The SQL Server conversions of phrase data, which cannot run here: the
// statements, array batches and log lines captured by the recording
// backend, with the rows the server would answer set by the test.

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "MacroVectors.h"
#include "RecordingBackend.h"

#include <QDate>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Runs the SQL Server conversions of a phrases database, the re-encoding of phrase macros and the
// conversion to version 16, against a recording backend, and checks the exact statements, array
// batch sizes, bound rows, trace lines and log lines they produce. Each test builds a Module,
// which opens the database on that backend and then clears what the open recorded. The test then
// registers canned answers for the queries the conversion will run, may arm one statement to fail,
// and calls the conversion. The string constants hold statement texts with "%s" and "%page"
// placeholders, which sent() fills in before any comparison.
const QStringList OptionsColumns{QStringLiteral("oid"), QStringLiteral("version")};
// Sent after SET LOCK_TIMEOUT and SET DATEFORMAT each time a connection is set up; conversion()
// expects it both after the lock and after the final reconnect, and answers it with 1.
const QString SnapshotQuery = QStringLiteral("SELECT snapshot_isolation_state FROM sys.databases WHERE name = DB_NAME()");
// The old database's name, bracketed as it appears in the statements; sent() puts it in place of
// every "%s".
const QString Old = QStringLiteral("[zubphrases]");

// The statements of the conversion to version 16 as the server receives
// them: "%s" is the old database, the desc escape expanded for SQL Server.
QString sent(QString statement, const QString &page = QString())
{
    statement.replace(QLatin1String("%s"), Old);
    // With the default empty page the placeholder simply disappears, giving the unpaged form of
    // CopyData, CopyPhrases and CopyDataLevels; conversionInPages passes an ORDER BY ... OFFSET
    // ... FETCH clause instead.
    statement.replace(QLatin1String("%page"), page);
    return statement;
}

// The general tables keep their own keys, so each insert is wrapped in IDENTITY_INSERT ON/OFF;
// taglevels is inserted without it. Every text column passes through dbo.DecodeUTF8String on the
// way.
const QString GeneralData = QStringLiteral(
    "SET IDENTITY_INSERT users ON; INSERT INTO users (uid, value) SELECT uid, dbo.DecodeUTF8String(value) FROM "
    "%s.dbo.users; SET IDENTITY_INSERT users OFF; SET IDENTITY_INSERT workgroups ON; INSERT INTO workgroups (wid, "
    "value) SELECT wid, dbo.DecodeUTF8String(value) FROM %s.dbo.workgroups; SET IDENTITY_INSERT workgroups OFF; SET "
    "IDENTITY_INSERT domains ON; INSERT INTO domains (did, value) SELECT did, dbo.DecodeUTF8String(value) FROM "
    "%s.dbo.domains; SET IDENTITY_INSERT domains OFF; SET IDENTITY_INSERT levels ON; INSERT INTO levels (lid, hk, "
    "\"desc\") SELECT lid, hk, dbo.DecodeUTF8String(\"desc\") FROM %s.dbo.levels; SET IDENTITY_INSERT levels OFF; "
    "SET IDENTITY_INSERT tags ON; INSERT INTO tags (tid, name) SELECT tid, dbo.DecodeUTF8String(name) FROM "
    "%s.dbo.tags; SET IDENTITY_INSERT tags OFF; INSERT INTO taglevels (tid, lid, name) SELECT tid, lid, "
    "dbo.DecodeUTF8String(name) FROM %s.dbo.taglevels; ");
// The item copy is keyed through #dupids: its rowid becomes the new data rowid, and id and pid
// take the newid and newpid filled in earlier. %page follows the join, so a paged run appends its
// ordering and row window there.
const QString CopyData = QStringLiteral(
    "SET IDENTITY_INSERT data ON; INSERT INTO data (rowid, id, pid, owner, lastmoduser, color, icon, createdate, "
    "moddate, pos, datatype, \"desc\", atexttype, allowedapps, declinedapps, timingtype, timinginterval, cm, editlid, "
    "tag, restorepath, comment) SELECT #dupids.id, newid, newpid, owner, lastmoduser, color, icon, createdate, "
    "moddate, pos, datatype, dbo.DecodeUTF8String(\"desc\"), atexttype, dbo.DecodeUTF8String(allowedapps), "
    "dbo.DecodeUTF8String(declinedapps), timingtype, timinginterval, cm, editlid, tag, "
    "dbo.DecodeUTF8String(restorepath), dbo.DecodeUTF8String(comment) FROM %s.dbo.data d INNER JOIN #dupids ON "
    "(#dupids.id = d.id)%page; SET IDENTITY_INSERT data OFF; ");
// Dependent tables are joined to #dupids on the old item id and written with the new one; the
// other columns are copied, text columns decoded.
const QString CopyFiles = QStringLiteral(
    "INSERT INTO files (id, popupvis, active, info, ltextadd, rtextadd) SELECT newid, popupvis, active, "
    "dbo.DecodeUTF8String(info), dbo.DecodeUTF8String(ltextadd), dbo.DecodeUTF8String(rtextadd) FROM %s.dbo.files d "
    "INNER JOIN #dupids ON (#dupids.id = d.id); ");
// Made by replacing every "files", so the source table %s.dbo.folders changes along with the
// target; the two statements are otherwise the same.
const QString CopyFolders = QString(CopyFiles).replace(QLatin1String("files"), QLatin1String("folders"));
// VARBINARY(MAX): VARBINARY alone would cut the rich-text data to 30 bytes.
const QString CopyPhrases = QStringLiteral(
    "INSERT INTO phrases (id, lid, rtfd, lang, viewmode) SELECT newid, lid, CONVERT(VARBINARY(MAX), rtfd), lang, "
    "viewmode FROM %s.dbo.phrases d INNER JOIN #dupids ON (#dupids.id = d.id)%page; ");
// Both numeric and value columns are copied unchanged here; only the item id is swapped for newid.
const QString CopyVars = QStringLiteral(
    "INSERT INTO vars (id, value, inc) SELECT newid, value, inc FROM %s.dbo.vars d INNER JOIN #dupids ON "
    "(#dupids.id = d.id); ");
const QString CopyComments = QStringLiteral(
    "SET IDENTITY_INSERT comments ON; INSERT INTO comments (cid, id, uid, lid, flag, commentdate, moddate, text) "
    "SELECT cid, newid, uid, lid, flag, commentdate, moddate, dbo.DecodeUTF8String(text) FROM %s.dbo.comments d "
    "INNER JOIN #dupids ON (#dupids.id = d.id); SET IDENTITY_INSERT comments OFF; ");
const QString CopyDataLevels = QStringLiteral(
    "INSERT INTO datalevels (id, lid, \"desc\") SELECT newid, lid, dbo.DecodeUTF8String(\"desc\") FROM "
    "%s.dbo.datalevels d INNER JOIN #dupids ON (#dupids.id = d.id)%page; ");
const QString CopyEmbFiles = QStringLiteral(
    "SET IDENTITY_INSERT embfiles ON; INSERT INTO embfiles (fid, id, lid, type, data, filename) SELECT fid, newid, "
    "lid, type, data, dbo.DecodeUTF8String(filename) FROM %s.dbo.embfiles d INNER JOIN #dupids ON (#dupids.id = "
    "d.id); SET IDENTITY_INSERT embfiles OFF; ");
const QString CopyDataTags = QStringLiteral(
    "INSERT INTO datatags (id, tid) SELECT newid, tid FROM %s.dbo.datatags d INNER JOIN #dupids ON (#dupids.id = "
    "d.id); ");
const QString CopyRights = QStringLiteral(
    "INSERT INTO datausers SELECT newid, uid, rights FROM %s.dbo.datausers d INNER JOIN #dupids ON (#dupids.id = "
    "d.id); INSERT INTO dataworkgroups SELECT newid, wid, rights FROM %s.dbo.dataworkgroups d INNER JOIN #dupids ON "
    "(#dupids.id = d.id); INSERT INTO datadomains SELECT newid, did, rights FROM %s.dbo.datadomains d INNER JOIN "
    "#dupids ON (#dupids.id = d.id); ");
// A phrase counts as having content when any of its four text forms is present. Later, mid(7)
// strips the leading " WHERE " (seven characters) so the condition can be bracketed inside a
// longer WHERE.
const QString ContentCondition = QStringLiteral(
    " WHERE (coalesce(plain, '') <> '') OR (rtf IS NOT NULL) OR (coalesce(rtf1, '') <> '') OR (coalesce(html, '') "
    "<> '')");
// Selects items whose trigger is converted: atexttype other than 2, and rightcharsmode 12, a
// non-empty atext or an hk above 0.
const QString TriggerCondition = QStringLiteral(
    " WHERE (atexttype <> 2) AND ((rightcharsmode = 12) OR (coalesce(atext, '') <> '') OR (coalesce(hk, 0) > 0))");
// In rightcharsmode 12 the desc column supplies atext and is also returned as val2; otherwise
// atext supplies it and val2 is empty. The paged read in conversion() splices "TOP (1000) d.id AS
// oldid," in after SELECT.
const QString ReadTriggers = QStringLiteral(
    "SELECT newid, hk, CASE WHEN rightcharsmode = 12 THEN dbo.DecodeUTF8String(\"desc\") ELSE "
    "dbo.DecodeUTF8String(atext) END as atext, CASE WHEN rightcharsmode <> 12 THEN '' ELSE "
    "dbo.DecodeUTF8String(\"desc\") END as val2, atexttype, dbo.DecodeUTF8String(leftchars) as leftchars, "
    "dbo.DecodeUTF8String(rightchars) as rightchars, leftcharsmode, rightcharsmode, autopaste, replace, removechar, "
    "casesensitive FROM %s.dbo.data d INNER JOIN #dupids ON (#dupids.id = d.id)");
// Column order of the paged trigger read, starting with the oldid added by that splice; the
// trigger rows in answerOldDatabase follow this order.
const QStringList TriggerColumns = {"oldid", "newid",         "hk",        "atext",     "val2",       "atexttype",
                                    "leftchars",     "rightchars", "leftcharsmode", "rightcharsmode", "autopaste",
                                    "replace",       "removechar", "casesensitive"};

// A data module on the recording backend, opened on a phrases database at
// the current version; what it logs is kept as "I line" / "E line".
struct Module {
    // Shared with the backend factory, so the test reads what every backend it creates records:
    // statements, trace lines, opens and the canned answers.
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    TAnyDBData dm;
    // Every OnLog line in arrival order, prefixed "E " for errors and "I " otherwise; tests
    // compare the whole sequence or only the last line.
    QStringList lines;

    // Wraps the data module so that every test starts from an open phrases database with empty
    // records. The default location names the old database zubphrases, which the constants above
    // use.
    explicit Module(const QString &location = QStringLiteral("srv:zubphrases"))
    {
        // Set before opening, so the open itself already goes through the recording backend.
        dm.setBackendFactory(RecordingBackend::factory(log));
        QObject::connect(&dm, &TAnyDBData::OnLog, &dm, [this](QObject *, const QString &line, bool isError) {
            lines << (isError ? QStringLiteral("E ") : QStringLiteral("I ")) + line;
        });
        // Registered before the open, which reads the options table: one row with oid 1 and the
        // version value.
        log->answer(QStringLiteral("FROM options"), OptionsColumns, {{qint64(1), qint64(18000003)}});
        const int opened = dm.OpenPhrasesDatabase(location, QString(), false, dtMSSQL, false, false,
                                                  QStringLiteral("sa"), QStringLiteral("pw"));
        // A result other than 0 is treated as failure; qFatal stops the whole run, since no test
        // could check anything without an open database.
        if (opened != 0)
            qFatal("the recording open failed");
        // The open's statements, trace lines and connection records are cleared, so each test sees
        // only what its own call records; checks such as s.first() and trace.first() rely on this.
        log->statements.clear();
        log->trace.clear();
        log->opens.clear();
    }

    // Sizes of the array batches of statements that begin with head.
    QList<int> batches(const QString &head) const
    {
        // Collects n from each trace line of the form "BATCH n statement" whose statement starts
        // with head, in trace order; for example, 2500 updates give {1000, 1000, 500}.
        QList<int> sizes;
        for (const QString &line : log->trace) {
            // Static, so the pattern is built once for all calls; group 1 is the batch size, group
            // 2 the statement text.
            static const QRegularExpression batch(QStringLiteral("^BATCH (\\d+) (.*)$"));
            const auto m = batch.match(line);
            if (m.hasMatch() && m.captured(2).startsWith(head))
                sizes << m.captured(1).toInt();
        }
        return sizes;
    }
    // Every row the statements beginning with head were executed with.
    QList<QList<BoundValue>> rows(const QString &head) const
    {
        // Concatenates the bound rows of every matching statement in execution order, so rows that
        // were split over several batches or pages come back as one list.
        QList<QList<BoundValue>> all;
        for (const auto &s : log->statements) {
            if (s.sql.startsWith(head))
                all += s.rows;
        }
        return all;
    }
    QStringList statements() const { return log->statementTexts(); }
};

// A bound value of Memo type, the type the expected rows use for the text columns plain, html and
// rtf1.
BoundValue memo(const QVariant &v)
{
    return {TParamType::Memo, v};
}

QByteArray hex(const char *digits)
{
    // Spaces only group the digits for reading and are removed before QByteArray::fromHex; "03 0a"
    // gives the two bytes 0x03 and 0x0a.
    return QByteArray::fromHex(QByteArray(digits).replace(' ', ""));
}

// A phrase's rich-text document: a text item and a macro item whose tag
// refers to item 13; and one of a form the conversion cannot read.
const QByteArray RichDocument = "-8 1 3\r\n0 1 0 0 0 0\r\nGo \r\n2 1 0 1 0 \"[MACRO]{#insert zubref=13}\"\r\n"
                                "{#insert zubref=13}\r\n";
// Built with an explicit length of 15 so the trailing NUL is kept: two control bytes, the twelve
// characters of the text, then the NUL.
const QByteArray UnreadableDocument = QByteArray("\x01\x02old document\x00", 15);

// What the old database holds: its file, its items, phrases and triggers.
void answerOldDatabase(RecordingLog &log, qint64 items, qint64 phrases, qint64 dataLevels)
{
    // The file of the old database; conversion() expects the new database's .mdf in the same
    // directory.
    log.answer(QStringLiteral("FROM sys.master_files WHERE name = 'zubphrases'"), {QStringLiteral("physical_name")},
               {{QStringLiteral("C:\\MSSQL\\DATA\\zubphrases.mdf")}});
    // items sets both the #dupids count and the item count, so the number of new identifiers and
    // of item copy pages follows it.
    log.answer(QStringLiteral("SELECT COUNT(*) FROM #dupids"), {QString()}, {{items}});
    // Registered ahead of the plain data count because answers are matched in order and this text
    // begins with that one. This WHERE form is the trigger count; the same ordering holds for the
    // phrase counts below.
    log.answer(sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.data WHERE")), {QString()}, {{qint64(3)}});
    // A dataLevels of 0 makes the conversion skip the datalevels copy, as conversionInPages
    // checks.
    log.answer(sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.datalevels")), {QString()}, {{dataLevels}});
    log.answer(sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.data")), {QString()}, {{items}});
    log.answer(sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.phrases WHERE")), {QString()}, {{qint64(3)}});
    // phrases sets how many phrase copy pages of 20000 run; 20001 gives two.
    log.answer(sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.phrases")), {QString()}, {{phrases}});
    // The localpath read here is "zubref", the prefix the phrase rows below use in their
    // references, such as "zubref=13".
    log.answer(sent(QStringLiteral("SELECT TOP 1 localpath FROM %s.dbo.files")), {QStringLiteral("localpath")},
               {{QStringLiteral("zubref")}});
    // Maps old ids to new ones for items 12 to 14. 99 has no entry, so the reference to it stays
    // as it is.
    log.answer(QStringLiteral("SELECT id, newid FROM #dupids"), {QStringLiteral("id"), QStringLiteral("newid")},
               {{qint64(12), QStringLiteral("NEW-12")},
                {qint64(13), QStringLiteral("NEW-13")},
                {qint64(14), QStringLiteral("NEW-14")}});
    // A null QVariant stands for a NULL column.
    const QVariant none;
    // Four phrase rows. Item 12 has every form and refers to 13. Item 13 has viewmode 0 and refers
    // to the unknown 99. Item 14 at level 2 has no content. Item 15 carries the unreadable
    // document and refers to 12.
    log.answer(QStringLiteral("SELECT TOP (1000) d.id AS oldid, newid, d.lid, viewmode, plain, rtf, html, rtf1 FROM"),
               {QStringLiteral("oldid"), QStringLiteral("newid"), QStringLiteral("lid"), QStringLiteral("viewmode"),
                QStringLiteral("plain"), QStringLiteral("rtf"), QStringLiteral("html"), QStringLiteral("rtf1")},
               {{qint64(12), QStringLiteral("NEW-12"), qint64(1), qint64(1),
                 QStringLiteral("Go {#insert zubref=13} {#date abc}"), RichDocument, QStringLiteral("<p>Go</p>"),
                 QStringLiteral("\\{#date abc\\}")},
                {qint64(13), QStringLiteral("NEW-13"), qint64(1), qint64(0), QStringLiteral("zubref=99 stays"),
                 QByteArray("doc"), QStringLiteral("h"), QStringLiteral("r")},
                {qint64(14), QStringLiteral("NEW-14"), qint64(2), qint64(1), none, none, none, none},
                {qint64(15), QStringLiteral("NEW-15"), qint64(1), qint64(1), QStringLiteral("x zubref=12"),
                 UnreadableDocument, none, none}});
    // Three trigger rows in TriggerColumns order; conversion() checks the records made from them
    // byte by byte.
    log.answer(QStringLiteral("SELECT TOP (1000) d.id AS oldid, newid, hk, CASE"), TriggerColumns,
               {// a hot key
                {qint64(12), QStringLiteral("NEW-12"), qint64(0x241), QString(), QString(), qint64(0), QString(), QString(),
                 qint64(0), qint64(0), qint64(-1), qint64(0), qint64(0), qint64(0)},
                // two abbreviations with own left characters
                {qint64(13), QStringLiteral("NEW-13"), qint64(0), QStringLiteral("ab|cd|"), QString(), qint64(0),
                 QStringLiteral("x"), QStringLiteral("y"), qint64(10), qint64(3), qint64(0), qint64(-1), qint64(0),
                 qint64(-1)},
                // a text trigger
                {qint64(14), QStringLiteral("NEW-14"), qint64(0), QStringLiteral("Hi"), QString(), qint64(1), QString(),
                 QString(), qint64(0), qint64(0), qint64(-1), qint64(0), qint64(0), qint64(-1)}});
}

} // namespace

// Each private slot is one QtTest case; a slot named X_data supplies rows, and X runs once per row
// with the values taken by QFETCH.
class TestConvertMSSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reencoding_data();
    void reencoding();
    void reencodingFailure();
    void conversion();
    void conversionInPages();
    void phraseContentInPages();
    void longWork();
    void failedStage_data();
    void failedStage();
    void stopsBeforeCopying_data();
    void stopsBeforeCopying();
    void failedSwapGivesTheNameBack();
    void convertedDatabaseInPlaceIsKept();
    void creationLeftoverDropped();
    void nameWithEscapeIsRefused();
};

// Each row gives how many phrases need re-encoding and the batch sizes the update should be sent
// in; 0 expects no update batch at all.
void TestConvertMSSQL::reencoding_data()
{
    QTest::addColumn<int>("changed");
    QTest::addColumn<QList<int>>("batches");
    QTest::newRow("nothing to change") << 0 << QList<int>();
    QTest::newRow("one row") << 1 << QList<int>{1};
    QTest::newRow("one full batch") << 1000 << QList<int>{1000};
    // 2500 rows do not fill the third batch: 1000 + 1000 + 500.
    QTest::newRow("batches of 1000") << 2500 << QList<int>{1000, 1000, 500};
}

void TestConvertMSSQL::reencoding()
{
    QFETCH(int, changed);
    QFETCH(QList<int>, batches);
    const QString abc = MacroVectors::Abc;
    Module m;
    // Rows written by the old encoder (embed enciphered), every other one
    // without RTF text, and rows that are right already.
    QList<QList<QVariant>> rows;
    // Each row is an id, a lid cycling 1, 2, 3, plain text holding an embed macro of the Abc
    // vector, and an rtf1 only for even i.
    for (int i = 0; i < changed; ++i) {
        rows.append({QStringLiteral("ID-%1").arg(i), qint64(1 + i % 3), QStringLiteral("{#embed %1}").arg(abc),
                     i % 2 ? QVariant() : QVariant(QStringLiteral("\\{#embed %1\\}").arg(abc))});
    }
    // Two rows the scan reads but must leave alone; they count towards the pages read, never
    // towards the rows written.
    rows.append({QStringLiteral("SAME-1"), qint64(1), QStringLiteral("{#date %1}").arg(abc), QVariant()});
    rows.append({QStringLiteral("SAME-2"), qint64(1), QStringLiteral("{#insert abc}"), QStringLiteral("x")});
    // The server answers in pages of 1000 rows, ordered by key.
    const QString read = QStringLiteral("SELECT TOP (1000) [id], [lid], [plain], [rtf1] FROM phrases WHERE [plain] "
                                        "LIKE '%{#%'");
    // One answer per page of 1000, registered in order; changed 2500 gives 2502 rows in pages of
    // 1000, 1000 and 502.
    for (qsizetype from = 0; from < rows.size(); from += 1000)
        m.log->answer(read, {QStringLiteral("id"), QStringLiteral("lid"), QStringLiteral("plain"), QStringLiteral("rtf1")},
                      rows.mid(from, 1000), 0, true);

    QVERIFY(m.dm.ConvertMSEnc());

    const QString update = QStringLiteral("UPDATE phrases SET plain = ?, rtf1 = ? WHERE id = ? AND lid = ?");
    // Page after page, each after the last key of the one before.
    const QStringList reads = m.statements().filter(read);
    // rows.size() is never a multiple of 1000 here, so reads equal pages: 2 rows give 1 read, 1002
    // rows give 2, and 2502 rows give 3.
    QCOMPARE(reads.size(), rows.size() / 1000 + 1);
    // The first page has no key condition, only the ordering on the full key.
    QCOMPARE(reads.first(), read + QStringLiteral(" ORDER BY [id], [lid]"));
    if (reads.size() > 1) {
        // Keyset paging on (id, lid): the last row of page one is i = 999, with id ID-999 and lid
        // 1 + 999 % 3 = 1.
        QCOMPARE(reads[1], read + QStringLiteral(" AND ([id] > 'ID-999' OR ([id] = 'ID-999' AND [lid] > 1)) ORDER BY "
                                                 "[id], [lid]"));
    }
    QCOMPARE(m.batches(update), batches);
    // One transaction: the re-encoding is committed whole or not at all.
    QCOMPARE(m.log->trace.filter(QStringLiteral("COMMIT")).size(), 1);
    // Long work: the conversion runs with the stall limit, then the reply limit holds again.
    QCOMPARE(m.log->trace.first(), QStringLiteral("REPLYLIMIT 600"));
    QCOMPARE(m.log->trace.last(), QStringLiteral("REPLYLIMIT 20"));
    // Only the changed rows are written; the two unchanged rows never appear among the bound rows.
    const auto written = m.rows(update);
    QCOMPARE(written.size(), changed);
    // The first two rows cover both rtf1 cases: i = 0 has an rtf1, and i = 1 has none, which is
    // bound as a null Memo rather than left out.
    for (int i = 0; i < qMin(changed, 2); ++i) {
        // Bound in the order of the update's placeholders: plain and rtf1 as Memo, then id as
        // WideString and lid as Integer.
        const QList<BoundValue> expected = {
            memo(QStringLiteral("{#embed abc}")),
            memo(i % 2 ? QVariant() : QVariant(QStringLiteral("\\{#embed abc\\}"))),
            {TParamType::WideString, QStringLiteral("ID-%1").arg(i)},
            {TParamType::Integer, qint64(1 + i % 3)}};
        QCOMPARE(written.at(i), expected);
    }
    QVERIFY(m.log->trace.contains(QStringLiteral("COMMIT")));
}

void TestConvertMSSQL::reencodingFailure()
{
    Module m;
    // One row that needs changing, so the update is reached; the pattern is only part of the
    // read's text, without the SELECT TOP prefix.
    m.log->answer(QStringLiteral("[id], [lid], [plain], [rtf1] FROM phrases"),
                  {QStringLiteral("id"), QStringLiteral("lid"), QStringLiteral("plain"), QStringLiteral("rtf1")},
                  {{QStringLiteral("A"), qint64(1), QStringLiteral("{#embed %1}").arg(MacroVectors::Abc), QVariant()}});
    // Arms a lock time-out with code 1222 for the next statement matching UPDATE phrases.
    m.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("Lock request time out period exceeded."),
                                         TDBErrorKind::ekRecordLocked, 1222),
                             QStringLiteral("UPDATE phrases"));
    QVERIFY(!m.dm.ConvertMSEnc());
    // The server's message and code come back as the last error unchanged.
    QCOMPARE(m.dm.LastDBError(), QStringLiteral("Lock request time out period exceeded."));
    QCOMPARE(m.dm.LastDBErrorCode(), 1222);
    // The failure rolls back the single transaction, so no re-encoded row is kept.
    QVERIFY(m.log->trace.contains(QStringLiteral("ROLLBACK")));
    QVERIFY(!m.log->trace.contains(QStringLiteral("COMMIT")));
    QVERIFY2(m.lines.contains(QStringLiteral("E Failed to re-encipher the phrase macros: Lock request time out "
                                             "period exceeded.")),
             qPrintable(m.lines.join(u'\n')));
}

void TestConvertMSSQL::conversion()
{
    Module m;
    answerOldDatabase(*m.log, 3, 3, 3);
    // The new database allows snapshot isolation, as the creation sets it.
    m.log->answer(SnapshotQuery, {QString()}, {{qint64(1)}});
    QVERIFY(m.dm.ConvertPhrases16());

    // SQL Server refuses ALTER TABLE inside a snapshot transaction: the
    // conversion's statements run read committed.
    QString isolation;
    // Keeps the last ISOLATION line seen before constraints are disabled, which is the level in
    // force when the first ALTER TABLE runs.
    for (const QString &line : std::as_const(m.log->trace)) {
        if (line.startsWith(QLatin1String("ISOLATION ")))
            isolation = line;
        if (line.contains(QLatin1String("NOCHECK CONSTRAINT")))
            break;
    }
    QCOMPARE(isolation, QStringLiteral("ISOLATION READ COMMITTED"));

    const QStringList s = m.statements();
    // Today's date formatted ddMMyyyy, as it appears in the new database's name and in the name
    // the old one is moved to.
    const QString date = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    // The first statement after the open looks up the old database's file by its logical name.
    QCOMPARE(s.first(), QStringLiteral("SELECT physical_name FROM sys.master_files WHERE name = 'zubphrases'"));
    // The new database beside the old file, made by the SQL Server creation.
    const QRegularExpression create(
        QStringLiteral("^CREATE DATABASE \\[(phrases16_%1_[0-9A-F]{8})\\] ON  PRIMARY \\( NAME = N'\\1', FILENAME = "
                       "N'C:\\\\MSSQL\\\\DATA\\\\\\1\\.mdf'")
            .arg(date));
    const auto created = s.filter(QStringLiteral("CREATE DATABASE"));
    QCOMPARE(created.size(), 1);
    const auto match = create.match(created.first());
    QVERIFY2(match.hasMatch(), qPrintable(created.first()));
    // The generated name, phrases16_ with the date and eight hex digits, taken from the one CREATE
    // DATABASE for use in the rename checks.
    const QString newName = match.captured(1);
    // The name the old database is moved to, bracketed as in the rename statements.
    const QString before = QStringLiteral("[zubphrases_%1_before16]").arg(date);

    // The expected sequence starts where the old database is put in single-user mode; the file
    // lookup and creation before it are checked above.
    const qsizetype from = s.indexOf(QStringLiteral("ALTER DATABASE [zubphrases] SET SINGLE_USER WITH ROLLBACK IMMEDIATE;"));
    QVERIFY(from > 0);
    // In order: lock, connection setup, version row, general data, constraints off, the id map and
    // its new ids, parent ids by MERGE, one combined copy, phrase content, triggers with the dates
    // trigger off, cleanup, the name swap, unlock and reconnect.
    const QStringList expected = {
        QStringLiteral("ALTER DATABASE [zubphrases] SET SINGLE_USER WITH ROLLBACK IMMEDIATE;"),
        QStringLiteral("SET LOCK_TIMEOUT 200"),
        QStringLiteral("SET DATEFORMAT ymd"),
        SnapshotQuery,
        QStringLiteral("INSERT INTO options (version) VALUES(18000003)"),
        sent(GeneralData),
        QStringLiteral("EXEC sp_MSforeachtable \"ALTER TABLE ? NOCHECK CONSTRAINT all\";"),
        QStringLiteral("CREATE TABLE #dupids ([rowid] [int] IDENTITY(1,1) PRIMARY KEY, [newid] [nvarchar](36) COLLATE "
                       "DATABASE_DEFAULT, [newpid] [nvarchar](36) COLLATE DATABASE_DEFAULT, [id] [int]);"),
        sent(QStringLiteral("INSERT INTO #dupids (id) SELECT id FROM %s.dbo.data;")),
        QStringLiteral("SELECT COUNT(*) FROM #dupids"),
        QStringLiteral("UPDATE #dupids SET newid = ? WHERE rowid = ?"),
        sent(QStringLiteral("MERGE #dupids AS d  USING(SELECT newid, d3.id FROM #dupids INNER JOIN %s.dbo.data d3 ON "
                            "(d3.pid = #dupids.id)) AS d2 ON d2.id=d.id WHEN MATCHED THEN UPDATE SET d.newpid = "
                            "d2.newid;")),
        sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.data")),
        sent(CopyData) + sent(CopyFiles) + sent(CopyFolders) + sent(CopyPhrases) + sent(CopyVars) + sent(CopyComments)
            + sent(CopyDataLevels) + sent(CopyEmbFiles) + sent(CopyDataTags) + sent(CopyRights),
        sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.phrases") + ContentCondition),
        sent(QStringLiteral("SELECT TOP 1 localpath FROM %s.dbo.files")),
        sent(QStringLiteral("SELECT TOP (1000) d.id AS oldid, newid, d.lid, viewmode, plain, rtf, html, rtf1 FROM "
                            "%s.dbo.phrases d INNER JOIN #dupids ON (#dupids.id = d.id) WHERE (")
             + ContentCondition.mid(7) + QStringLiteral(") ORDER BY d.id, d.lid")),
        // Only the items this page refers to.
        QStringLiteral("SELECT id, newid FROM #dupids WHERE id IN (12, 13, 99)"),
        QStringLiteral("UPDATE phrases SET plain = ?, rtf = ?, html = ?, rtf1 = ? WHERE id = ? AND lid = ?"),
        sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.data") + TriggerCondition),
        QStringLiteral("DISABLE TRIGGER [dbo].[DATA_SETDATES_UPD] ON [dbo].[data]; "),
        sent(QString(ReadTriggers).replace(QLatin1String("SELECT newid,"),
                                           QLatin1String("SELECT TOP (1000) d.id AS oldid, newid,"))
             + QStringLiteral(" WHERE (") + TriggerCondition.mid(7) + QStringLiteral(") ORDER BY d.id")),
        QStringLiteral("UPDATE data SET \"trigger\" = ? WHERE id = ?"),
        QStringLiteral("ENABLE TRIGGER [dbo].[DATA_SETDATES_UPD] ON [dbo].[data]; "),
        QStringLiteral("DROP TABLE #dupids;"),
        QStringLiteral("exec sp_MSforeachtable \"ALTER TABLE ? WITH CHECK CHECK CONSTRAINT all\";"),
        QStringLiteral("ALTER DATABASE [zubphrases] MODIFY NAME = %1;").arg(before),
        QStringLiteral("ALTER DATABASE [%1] MODIFY NAME = [zubphrases];").arg(newName),
        QStringLiteral("ALTER DATABASE [zubphrases] SET MULTI_USER"),
        QStringLiteral("ALTER DATABASE %1 SET MULTI_USER").arg(before),
        QStringLiteral("SET LOCK_TIMEOUT 200"),
        QStringLiteral("SET DATEFORMAT ymd"),
        SnapshotQuery,
    };
    // Compared to the end of the recorded statements, so nothing may run after the final
    // reconnect's snapshot query.
    QCOMPARE(s.mid(from), expected);

    // Every item got a new identifier, rows numbered from 1.
    const auto ids = m.rows(QStringLiteral("UPDATE #dupids"));
    // One row per item in batch order: parameter 0 is the new 36-character identifier, and
    // parameter 1 is the #dupids rowid, 1 to 3.
    QCOMPARE(ids.size(), 3);
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(ids[r][1], (BoundValue{TParamType::Integer, qint64(r + 1)}));
        QCOMPARE(ids[r][0].value.toString().size(), 36);
    }

    // Phrase content: references to converted items get the new
    // identifier, in the plain text and in the rich-text document (the
    // macro item's tag; the text it shows stays); macros are enciphered; a
    // document that cannot be read is copied as it is; a plain-only phrase
    // keeps no rich text.
    const QString abc = MacroVectors::Abc;
    const QVariant none;
    // Rows bound to the phrase update, in order plain, rtf, html, rtf1, id, lid. In the document
    // of item 12 only the text followed by a quote, the macro item's tag, changes to NEW-13; the
    // displayed line is kept.
    const QList<QList<BoundValue>> content = {
        {memo(QStringLiteral("Go {#insert zubref=NEW-13} {#date %1}").arg(abc)),
         {TParamType::Blob, QByteArray(RichDocument).replace("zubref=13}\"", "zubref=NEW-13}\"")},
         memo(QStringLiteral("<p>Go</p>")),
         memo(QStringLiteral("\\{#date %1\\}").arg(abc)),
         {TParamType::WideString, QStringLiteral("NEW-12")},
         {TParamType::Integer, qint64(1)}},
        {memo(QStringLiteral("zubref=99 stays")), {TParamType::Blob, none}, memo(none), memo(none),
         {TParamType::WideString, QStringLiteral("NEW-13")}, {TParamType::Integer, qint64(1)}},
        {memo(none), {TParamType::Blob, none}, memo(none), memo(none), {TParamType::WideString, QStringLiteral("NEW-14")},
         {TParamType::Integer, qint64(2)}},
        {memo(QStringLiteral("x zubref=NEW-12")), {TParamType::Blob, UnreadableDocument}, memo(none), memo(none),
         {TParamType::WideString, QStringLiteral("NEW-15")}, {TParamType::Integer, qint64(1)}},
    };
    // All four content rows come in one batch and in read order, including item 14, which has no
    // content.
    QCOMPARE(m.rows(QStringLiteral("UPDATE phrases")), content);

    // The trigger records, byte by byte.
    const QList<QList<BoundValue>> triggers = {
        {{TParamType::Blob, hex("03 0a000000 01 41020000")}, {TParamType::WideString, QStringLiteral("NEW-12")}},
        {{TParamType::Blob,
          hex("03"
              "07000000 00 01 00 01 0a000000 03000000 00 00000000 04000000 61006200 00000000 02000000 7800 00000000"
              "07000000 00 01 00 01 0a000000 03000000 00 00000000 04000000 63006400 00000000 02000000 7800 00000000")},
         {TParamType::WideString, QStringLiteral("NEW-13")}},
        {{TParamType::Blob, hex("03 09000000 01 00 01 04000000 48006900")},
         {TParamType::WideString, QStringLiteral("NEW-14")}},
    };
    // One record per item in read order, each bound with the item's new id.
    QCOMPARE(m.rows(QStringLiteral("UPDATE data SET")), triggers);

    // The full progress log; the unreadable document adds an info line, not an error, so the
    // conversion still reports success.
    QCOMPARE(m.lines,
             (QStringList{
                 QStringLiteral("I Initializing convertion to version 16"),
                 QStringLiteral("I Locking database"),
                 QStringLiteral("I Initializing convertion parameters"),
                 QStringLiteral("I Copying general data"),
                 QStringLiteral("I Disabling constraints"),
                 QStringLiteral("I Converting IDs"),
                 QStringLiteral("I Converting PIDS"),
                 QStringLiteral("I Copying data"),
                 QStringLiteral("I Converting phrase content"),
                 QStringLiteral("I Rich-text document of phrase NEW-15 (level 1) cannot be read: copied unchanged, "
                                "its references keep the old identifiers"),
                 QStringLiteral("I Converting triggers"),
                 QStringLiteral("I Data migration complete"),
                 QStringLiteral("I Convertion complete successfully"),
             }));
    // Back on the converted database under the old name.
    QCOMPARE(m.log->opens.last().value(QStringLiteral("Database")), QStringLiteral("zubphrases"));
    // The connection stays open after the reconnect onto the converted database.
    QVERIFY(m.dm.IsConnected());
}

void TestConvertMSSQL::conversionInPages()
{
    Module m;
    // 45000 items and 20001 phrases each exceed a page of 20000; 0 datalevels skip that table.
    answerOldDatabase(*m.log, 45000, 20001, 0);
    QVERIFY(m.dm.ConvertPhrases16());

    // Copies: the items in pages of 20000, then the dependent tables one by
    // one, phrases in pages too; no page for the empty datalevels. Pages
    // follow the table's whole key, so that no row falls between two pages
    // or stands in both (a phrase is one row per item and language).
    const auto page = [](int offset, const QString &key = QStringLiteral("d.id")) {
        // For offset 20000 this gives " ORDER BY d.id OFFSET 20000 ROWS FETCH NEXT 20000 ROWS
        // ONLY".
        return QStringLiteral(" ORDER BY %1 OFFSET %2 ROWS FETCH NEXT 20000 ROWS ONLY").arg(key).arg(offset);
    };
    const QStringList s = m.statements();
    // Starts at the item count, which precedes the item copy pages.
    const qsizetype from = s.indexOf(sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.data")));
    QVERIFY(from > 0);
    const QStringList expected = {
        sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.data")),
        sent(CopyData, page(0)),
        sent(CopyData, page(20000)),
        sent(CopyData, page(40000)),
        sent(CopyFiles),
        sent(CopyFolders),
        sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.phrases")),
        sent(CopyPhrases, page(0, QStringLiteral("d.id, d.lid"))),
        sent(CopyPhrases, page(20000, QStringLiteral("d.id, d.lid"))),
        sent(CopyVars),
        sent(CopyComments),
        sent(QStringLiteral("SELECT COUNT(*) FROM %s.dbo.datalevels")),
        sent(CopyEmbFiles),
        sent(CopyDataTags),
        sent(CopyRights),
    };
    // Only as many statements as expected are compared from that point on; the phrase content and
    // trigger stages that follow are not part of this check.
    QCOMPARE(s.mid(from, expected.size()), expected);

    // 45000 new identifiers in batches of 1000, rows 1 to 45000.
    QCOMPARE(m.batches(QStringLiteral("UPDATE #dupids")), QList<int>(45, 1000));
    const auto ids = m.rows(QStringLiteral("UPDATE #dupids"));
    QCOMPARE(ids.size(), 45000);
    // The rowids run without gaps, from 1 for the first bound row to 45000 for the last.
    QCOMPARE(ids.first()[1].value.toLongLong(), 1);
    QCOMPARE(ids.last()[1].value.toLongLong(), 45000);
}

void TestConvertMSSQL::phraseContentInPages()
{
    // 1001 phrases: a full page, then one more; each refers to the next item.
    const QString read = QStringLiteral("SELECT TOP (1000) d.id AS oldid, newid, d.lid, viewmode, plain");
    QList<QList<QVariant>> rows;
    for (int i = 0; i < 1001; ++i) {
        // Row i is item 100 + i at lid 1 or 2 in turn, plain only, and refers to item 101 + i; the
        // last, 1100, refers to 1101.
        rows.append({qint64(100 + i), QStringLiteral("NEW-%1").arg(100 + i), qint64(1 + i % 2), qint64(0),
                     QStringLiteral("zubref=%1").arg(101 + i), QVariant(), QVariant(), QVariant()});
    }
    const QStringList columns = {QStringLiteral("oldid"), QStringLiteral("newid"), QStringLiteral("lid"),
                                 QStringLiteral("viewmode"), QStringLiteral("plain"), QStringLiteral("rtf"),
                                 QStringLiteral("html"), QStringLiteral("rtf1")};
    // Ahead of the answers of answerOldDatabase: the first matching answer wins.
    Module paged;
    // Two answers in page order: 1000 rows, then the single last row.
    paged.log->answer(read, columns, rows.mid(0, 1000), 0, true);
    paged.log->answer(read, columns, rows.mid(1000), 0, true);
    answerOldDatabase(*paged.log, 3, 3, 3);
    QVERIFY(paged.dm.ConvertPhrases16());

    const QStringList s = paged.statements();
    const QStringList reads = s.filter(read);
    QCOMPARE(reads.size(), 2);
    // The first page has no key condition, only the ordering.
    QVERIFY(reads[0].endsWith(QLatin1String(") ORDER BY d.id, d.lid")));
    // The last row of page one is i = 999: id 1099, lid 1 + 999 % 2 = 2.
    QVERIFY2(reads[1].endsWith(QLatin1String(") AND (d.id > 1099 OR (d.id = 1099 AND d.lid > 2)) ORDER BY d.id, d.lid")),
             qPrintable(reads[1]));
    // Each page looks up the items it refers to, in lists of at most 1000.
    const QStringList lookups = s.filter(QStringLiteral("SELECT id, newid FROM #dupids WHERE id IN ("));
    QCOMPARE(lookups.size(), 2);
    // Page one refers to items 101 to 1100, exactly 1000 ids, so a single IN list covers it; page
    // two refers to 1101 alone.
    QVERIFY(lookups[0].startsWith(QLatin1String("SELECT id, newid FROM #dupids WHERE id IN (101, 102, ")));
    QVERIFY(lookups[0].endsWith(QLatin1String(", 1100)")));
    QCOMPARE(lookups[1], QStringLiteral("SELECT id, newid FROM #dupids WHERE id IN (1101)"));
    // One update batch per page: 1000 rows, then 1.
    QCOMPARE(paged.batches(QStringLiteral("UPDATE phrases SET plain")), (QList<int>{1000, 1}));
}

void TestConvertMSSQL::longWork()
{
    Module m;
    answerOldDatabase(*m.log, 3, 3, 3);
    QVERIFY(m.dm.ConvertPhrases16());
    // Every statement of the conversion runs with the stall limit of long
    // work; afterwards the reply limit of ordinary calls holds again.
    const QStringList limits = m.log->trace.filter(QStringLiteral("REPLYLIMIT"));
    QVERIFY(!limits.isEmpty());
    QCOMPARE(m.log->trace.first(), QStringLiteral("REPLYLIMIT 600"));
    QCOMPARE(limits.last(), QStringLiteral("REPLYLIMIT 20"));
    // The final restore of the ordinary reply limit; the checks below must fall before it.
    const qsizetype end = m.log->trace.lastIndexOf(QStringLiteral("REPLYLIMIT 20"));
    // The MERGE is traced with an EXEC prefix; it must fall after the first trace line, which sets
    // the long limit, and before that restore.
    const qsizetype merge = m.log->trace.indexOf(QRegularExpression(QStringLiteral("EXEC MERGE #dupids.*")));
    QVERIFY2(merge > 0 && merge < end, qPrintable(QStringLiteral("%1 %2").arg(merge).arg(end)));
    // The reconnect onto the converted database keeps the long limit.
    const qsizetype reopen = m.log->trace.lastIndexOf(QStringLiteral("OPEN"));
    QVERIFY(reopen > 0 && reopen < end);
    QCOMPARE(m.log->trace.value(reopen + 1), QStringLiteral("REPLYLIMIT 600"));
}

void TestConvertMSSQL::failedStage_data()
{
    QTest::addColumn<QString>("failing");      // the statement that fails
    QTest::addColumn<QString>("line");         // its log line
    QTest::addColumn<bool>("cleanUp");         // #dupids dropped, constraints checked again
    QTest::addColumn<bool>("triggerEnabled");  // the dates trigger enabled again
    // The first stage fails before #dupids exists, so neither the drop of #dupids nor the
    // constraint check is expected.
    QTest::newRow("general data") << "SET IDENTITY_INSERT users ON" << "E Failed to copy general data: " << false
                                  << false;
    // From the id stage on, #dupids and the disabled constraints are cleaned up; only the last two
    // stages expect the dates trigger enabled again.
    QTest::newRow("identifiers") << "MERGE #dupids" << "E Failed to convert IDs: " << true << false;
    QTest::newRow("copy") << "SET IDENTITY_INSERT data ON" << "E Failed to copy data: " << true << false;
    // Would leave the new database without phrase texts.
    QTest::newRow("phrase content") << "UPDATE phrases SET plain" << "E Failed to convert phrase content: " << true
                                    << true;
    QTest::newRow("triggers") << "UPDATE data SET" << "E Failed to convert triggers: " << true << true;
}

void TestConvertMSSQL::failedStage()
{
    QFETCH(QString, failing);
    QFETCH(QString, line);
    QFETCH(bool, cleanUp);
    QFETCH(bool, triggerEnabled);
    Module m;
    answerOldDatabase(*m.log, 3, 3, 3);
    // DB_ID of the new database answers 9, so the cleanup finds it and drops it.
    m.log->answer(QStringLiteral("SELECT DB_ID('phrases16_"), {QString()}, {{qint64(9)}});
    // Code 50000 and a message that the stage's log line must end with.
    m.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("stage broke"), TDBErrorKind::ekOther, 50000),
                             failing);
    QVERIFY(!m.dm.ConvertPhrases16());

    const QStringList s = m.statements();
    // The database the conversion made goes again, after the connection is
    // back on the old one; the old one is never dropped.
    const QStringList drops = s.filter(QStringLiteral("DROP DATABASE"));
    QCOMPARE(drops.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^DROP DATABASE \\[phrases16_\\d{8}_[0-9A-F]{8}\\]$")).match(drops.first()).hasMatch(),
             qPrintable(drops.first()));
    // The drop is traced after the last OPEN, so it runs only once the connection is back on the
    // old database.
    QVERIFY(m.log->trace.lastIndexOf(QStringLiteral("EXEC ") + drops.first())
            > m.log->trace.lastIndexOf(QStringLiteral("OPEN")));
    QCOMPARE(m.log->opens.last().value(QStringLiteral("Database")), QStringLiteral("zubphrases"));
    // Strips "DROP DATABASE [" (15 characters) and the closing bracket: a name of n characters
    // makes a statement of 16 + n, and mid(15, n) gives the bare name.
    const QString droppedName = drops.first().mid(15, drops.first().size() - 16);
    QVERIFY2(m.lines.contains(QStringLiteral("I Dropped the database %1 that the failed convertion made").arg(droppedName)),
             qPrintable(m.lines.join(u'\n')));
    QCOMPARE(s.contains(QStringLiteral("DROP TABLE #dupids;")), cleanUp);
    QCOMPARE(s.contains(QStringLiteral("exec sp_MSforeachtable \"ALTER TABLE ? WITH CHECK CHECK CONSTRAINT all\";")),
             cleanUp);
    QCOMPARE(s.contains(QStringLiteral("ENABLE TRIGGER [dbo].[DATA_SETDATES_UPD] ON [dbo].[data]; ")), triggerEnabled);
    // The old database stays in use as it was: no rename, given back to all users.
    QVERIFY(s.filter(QStringLiteral("MODIFY NAME")).isEmpty());
    // Exactly one MULTI_USER, for the old database under its own name.
    QCOMPARE(s.filter(QStringLiteral("MULTI_USER")), QStringList{QStringLiteral("ALTER DATABASE [zubphrases] SET MULTI_USER")});
    QVERIFY2(m.lines.contains(line + QStringLiteral("stage broke")), qPrintable(m.lines.join(u'\n')));
    // The failing stage stops the migration, so its completion line never appears.
    QVERIFY(!m.lines.contains(QStringLiteral("I Data migration complete")));
    QCOMPARE(m.lines.last(), QStringLiteral("E Convertion complete with errors (1)"));
    QCOMPARE(m.log->opens.last().value(QStringLiteral("Database")), QStringLiteral("zubphrases"));
}

void TestConvertMSSQL::stopsBeforeCopying_data()
{
    QTest::addColumn<bool>("fileKnown");
    QTest::addColumn<QString>("line");
    QTest::newRow("no file of the old database") << false << "E Could not determine a path for converted DB";
    QTest::newRow("creation fails") << true << "E Failed to create DB for convertion";
}

void TestConvertMSSQL::stopsBeforeCopying()
{
    QFETCH(bool, fileKnown);
    QFETCH(QString, line);
    Module m;
    // Without answerOldDatabase nothing answers the file lookups and no path is found; with it,
    // the armed CREATE DATABASE failure is reached.
    if (fileKnown)
        answerOldDatabase(*m.log, 3, 3, 3);
    m.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("no room"), TDBErrorKind::ekOther, 1105),
                             QStringLiteral("CREATE DATABASE"));
    QVERIFY(!m.dm.ConvertPhrases16());
    const QString byName = QStringLiteral("SELECT physical_name FROM sys.master_files WHERE name = 'zubphrases'");
    const QStringList s = m.statements();
    QCOMPARE(s.first(), byName);
    // Without a file the conversion tries by logical name, then by database id excluding .ldf
    // files, and stops there: exactly two statements.
    if (!fileKnown) {
        QCOMPARE(s, (QStringList{byName, QStringLiteral("SELECT physical_name FROM sys.master_files WHERE database_id "
                                                        "= DB_ID('zubphrases') AND physical_name NOT LIKE '%.ldf'")}));
    }
    // The stop comes before SINGLE_USER, so the old database is never locked.
    QVERIFY(s.filter(QStringLiteral("SINGLE_USER")).isEmpty());
    QCOMPARE(m.lines.last(), line);
    // opens may be empty, since Module clears it and a stop this early need not reconnect; in
    // either case the database must be zubphrases.
    QCOMPARE(m.log->opens.isEmpty() ? QStringLiteral("zubphrases")
                                    : m.log->opens.last().value(QStringLiteral("Database")),
             QStringLiteral("zubphrases"));
    QVERIFY(m.dm.IsConnected());
}

void TestConvertMSSQL::failedSwapGivesTheNameBack()
{
    Module m;
    answerOldDatabase(*m.log, 3, 3, 3);
    m.log->answer(QStringLiteral("SELECT DB_ID('phrases16_"), {QString()}, {{qint64(9)}});
    // Fails the rename of the new database onto the old name, with code 5030.
    m.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("in use"), TDBErrorKind::ekOther, 5030),
                             QStringLiteral("MODIFY NAME = [zubphrases];"));
    QVERIFY(!m.dm.ConvertPhrases16());
    // The new database did not take the old one's place: it goes again.
    const QStringList drops = m.statements().filter(QStringLiteral("DROP DATABASE"));
    QCOMPARE(drops.size(), 1);
    QVERIFY2(drops.first().startsWith(QLatin1String("DROP DATABASE [phrases16_")), qPrintable(drops.first()));
    const QString before = QStringLiteral("[zubphrases_%1_before16]")
                               .arg(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
    const QStringList s = m.statements();
    const QStringList renames = s.filter(QStringLiteral("MODIFY NAME"));
    // Three renames: the old database to the _before16 name, the failed one, and _before16 back to
    // zubphrases.
    QCOMPARE(renames.size(), 3);
    QCOMPARE(renames.first(), QStringLiteral("ALTER DATABASE [zubphrases] MODIFY NAME = %1;").arg(before));
    QCOMPARE(renames.last(), QStringLiteral("ALTER DATABASE %1 MODIFY NAME = [zubphrases];").arg(before));
    // Only zubphrases is given back to all users; the _before16 unlock seen in a successful run is
    // absent.
    QCOMPARE(s.filter(QStringLiteral("MULTI_USER")), QStringList{QStringLiteral("ALTER DATABASE [zubphrases] SET MULTI_USER")});
    QVERIFY(m.lines.contains(QStringLiteral("E Failed to rename new DB: in use")));
    QCOMPARE(m.lines.last(), QStringLiteral("E Convertion complete with errors (1)"));
}

void TestConvertMSSQL::convertedDatabaseInPlaceIsKept()
{
    // Once the converted database has the old name it is the database in
    // use: a later failure (here: giving the old one back to all users) never
    // drops anything.
    Module m;
    answerOldDatabase(*m.log, 3, 3, 3);
    // Answered so that a DB_ID check would find a database; the test then asserts that no such
    // check is ever sent.
    m.log->answer(QStringLiteral("SELECT DB_ID("), {QString()}, {{qint64(9)}});
    // Fails the unlock of the renamed old database, which runs after the swap has succeeded.
    m.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("busy"), TDBErrorKind::ekOther, 5061),
                             QStringLiteral("_before16] SET MULTI_USER"));
    QVERIFY(!m.dm.ConvertPhrases16());
    QVERIFY(m.lines.contains(QStringLiteral("E Failed to unlock old DB: busy")));
    QVERIFY(m.statements().filter(QStringLiteral("DROP DATABASE")).isEmpty());
    QVERIFY(m.statements().filter(QStringLiteral("DB_ID(")).isEmpty());
}

void TestConvertMSSQL::creationLeftoverDropped()
{
    // A creation that failed half-way may leave its database: it goes again.
    Module m;
    answerOldDatabase(*m.log, 3, 3, 3);
    m.log->answer(QStringLiteral("SELECT DB_ID('phrases16_"), {QString()}, {{qint64(9)}});
    // Fails the first CREATE TABLE; the expected log line places it within the creation of the new
    // database, after CREATE DATABASE has run.
    m.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("no room"), TDBErrorKind::ekOther, 1105),
                             QStringLiteral("CREATE TABLE"));
    QVERIFY(!m.dm.ConvertPhrases16());
    const QStringList drops = m.statements().filter(QStringLiteral("DROP DATABASE"));
    QCOMPARE(drops.size(), 1);
    QVERIFY2(drops.first().startsWith(QLatin1String("DROP DATABASE [phrases16_")), qPrintable(drops.first()));
    QVERIFY(m.lines.contains(QStringLiteral("E Failed to create DB for convertion")));
    // The drop's info line comes last, after the creation error.
    QVERIFY(m.lines.last().startsWith(QLatin1String("I Dropped the database phrases16_")));
    QCOMPARE(m.log->opens.last().value(QStringLiteral("Database")), QStringLiteral("zubphrases"));
}

void TestConvertMSSQL::nameWithEscapeIsRefused()
{
    // Braces in the name would be read as condition escapes of the
    // statements that name the old database.
    Module m(QStringLiteral("srv:zub{fi}phrases"));
    QVERIFY(!m.dm.ConvertPhrases16());
    // Refused before any statement is sent, so nothing is recorded after Module's clearing.
    QVERIFY(m.statements().isEmpty());
    QCOMPARE(m.lines.last(), QStringLiteral("E The database name cannot be used for the convertion: zub{fi}phrases"));
}

// Runs the class without a GUI application; the moc include supplies the meta-object for the
// Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestConvertMSSQL)
#include "tst_convert_mssql.moc"
