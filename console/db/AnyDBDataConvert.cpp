#include "AnyDBDataU.h"

#include "AnsiText.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "MacroCodec.h"
#include "PhraseReferences.h"
#include "RichTextReferences.h"
#include "Secrets.h"
#include "SqlUtils.h"
#include "TriggerRecord.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>

// Conversions of phrase contents that some upgrade steps need: the SQLite
// user functions, the SQL Server re-encoding of macro arguments and the SQL
// Server conversion of databases older than version 16 into a new database.
// Neither the cipher key nor any phrase text is ever written to a log.

namespace {

// Rows per array batch, and rows per page of the copies inside the server:
// they keep memory bounded on large databases.
constexpr int ConvertBatchRows = 1000;
constexpr int ConvertPageRows = 20000;

// The user functions that live as long as the connection; the others only
// around the upgrade statements that use them.
const QStringList ConnectionFunctions = {QStringLiteral("NEWID"), QStringLiteral("LOWERUNICODE"),
                                         QStringLiteral("UPPERUNICODE")};

// A new identifier: a GUID in upper-case hexadecimal, 36 characters with
// hyphens, without braces.
QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

MacroCodec macroCodecFromSettings()
{
    return MacroCodec(MacroCipher(Secrets::value(Secrets::MacroCipherKey).toUtf8(),
                                  Secrets::value(Secrets::MacroCipherIV).toUtf8()));
}

// A function of a text argument; null and values other than text are
// returned as they are.
DbBackend::ScalarFunction textFunction(std::function<QString(const QString &)> fn)
{
    return [fn = std::move(fn)](const QVariant &arg) -> QVariant {
        if (arg.isNull() || arg.typeId() != QMetaType::QString)
            return arg;
        return fn(arg.toString());
    };
}

// A macro function: one codec (and so one keyed cipher) per activation.
DbBackend::ScalarFunction macroFunction(const std::function<QString(const MacroCodec &, const QString &)> &fn)
{
    auto codec = std::make_shared<MacroCodec>(macroCodecFromSettings());
    return textFunction([codec, fn](const QString &text) { return fn(*codec, text); });
}

// The SQLite user function of a name; empty for an unknown name.
DbBackend::ScalarFunction sqliteUserFunction(const QString &name)
{
    using Form = MacroCodec::Form;
    const QString n = name.toUpper();
    if (n == QLatin1String("NEWID"))
        return [](const QVariant &) -> QVariant { return newIdentifier(); };
    if (n == QLatin1String("LOWERUNICODE"))
        return textFunction([](const QString &s) { return s.toLower(); });
    if (n == QLatin1String("UPPERUNICODE"))
        return textFunction([](const QString &s) { return s.toUpper(); });
    if (n == QLatin1String("UTF8CONVERT"))
        return textFunction(&AnsiText::utf8ReadAsAnsiRepaired);
    if (n == QLatin1String("ENCRYPTPLAINMACROS"))
        return macroFunction([](const MacroCodec &c, const QString &s) { return c.encode(s, Form::Plain); });
    if (n == QLatin1String("ENCRYPTRTFMACROS"))
        return macroFunction([](const MacroCodec &c, const QString &s) { return c.encode(s, Form::Rtf); });
    if (n == QLatin1String("UPDENCRYPTPLAINMACROS"))
        return macroFunction([](const MacroCodec &c, const QString &s) { return c.reencode(s, Form::Plain); });
    if (n == QLatin1String("UPDENCRYPTRTFMACROS"))
        return macroFunction([](const MacroCodec &c, const QString &s) { return c.reencode(s, Form::Rtf); });
    return {};
}

// One parameter of an array statement.
struct ArrayParam {
    QString name;
    TParamType type;
};

// Runs the statement of q once per row (values in the order of params) as
// array execution in batches of at most ConvertBatchRows rows, then
// empties rows.
void runArrayRows(DbQuery *q, const QList<ArrayParam> &params, QList<QList<QVariant>> &rows)
{
    if (rows.isEmpty())
        return;
    const FetchOptions saved = q->fetchOptions();
    FetchOptions batches = saved;
    batches.arrayDmlSize = ConvertBatchRows;
    q->setFetchOptions(batches);
    q->clearParams();
    for (qsizetype c = 0; c < params.size(); ++c) {
        DbParam &p = q->paramByName(params[c].name);
        p.setDataType(params[c].type);
        for (qsizetype r = 0; r < rows.size(); ++r)
            p.setArrayValue(int(r), rows[r].value(c));
    }
    try {
        q->execute(int(rows.size()));
    } catch (...) {
        q->setFetchOptions(saved);
        throw;
    }
    q->setFetchOptions(saved);
    q->clearParams();
    rows.clear();
}

// --- The statements of the conversion to version 16. "%1" is the old
// database's name as a bracketed identifier.

const QString PhysicalFileByName = QStringLiteral("SELECT physical_name FROM sys.master_files WHERE name = %1");
const QString PhysicalFileById = QStringLiteral(
    "SELECT physical_name FROM sys.master_files WHERE database_id = DB_ID(%1) AND physical_name NOT LIKE '%.ldf'");
const QString SingleUser = QStringLiteral("ALTER DATABASE %1 SET SINGLE_USER WITH ROLLBACK IMMEDIATE;");
const QString MultiUser = QStringLiteral("ALTER DATABASE %1 SET MULTI_USER");
const QString RenameDatabase = QStringLiteral("ALTER DATABASE %1 MODIFY NAME = %2;");
// The database a failed conversion made: whether it exists ("%1" its name
// as a literal), and its removal ("%1" as an identifier).
const QString ConvertedExists = QStringLiteral("SELECT DB_ID(%1)");
const QString DropConverted = QStringLiteral("DROP DATABASE %1");

#define ZUB_DESC "{iif (MSSQL, \"desc\", SQLite, \"desc\", MySQL, `desc`)}"

const QString GeneralData = QStringLiteral(
    "SET IDENTITY_INSERT users ON; INSERT INTO users (uid, value) SELECT uid, dbo.DecodeUTF8String(value) FROM "
    "%1.dbo.users; SET IDENTITY_INSERT users OFF; SET IDENTITY_INSERT workgroups ON; INSERT INTO workgroups (wid, "
    "value) SELECT wid, dbo.DecodeUTF8String(value) FROM %1.dbo.workgroups; SET IDENTITY_INSERT workgroups OFF; SET "
    "IDENTITY_INSERT domains ON; INSERT INTO domains (did, value) SELECT did, dbo.DecodeUTF8String(value) FROM "
    "%1.dbo.domains; SET IDENTITY_INSERT domains OFF; SET IDENTITY_INSERT levels ON; INSERT INTO levels (lid, hk, " ZUB_DESC
    ") SELECT lid, hk, dbo.DecodeUTF8String(" ZUB_DESC ") FROM %1.dbo.levels; SET IDENTITY_INSERT levels OFF; SET "
    "IDENTITY_INSERT tags ON; INSERT INTO tags (tid, name) SELECT tid, dbo.DecodeUTF8String(name) FROM %1.dbo.tags; "
    "SET IDENTITY_INSERT tags OFF; INSERT INTO taglevels (tid, lid, name) SELECT tid, lid, "
    "dbo.DecodeUTF8String(name) FROM %1.dbo.taglevels; ");

const QString DisableConstraints = QStringLiteral("EXEC sp_MSforeachtable \"ALTER TABLE ? NOCHECK CONSTRAINT all\";");
const QString CheckConstraints =
    QStringLiteral("exec sp_MSforeachtable \"ALTER TABLE ? WITH CHECK CHECK CONSTRAINT all\";");

const QString CreateDupIds = QStringLiteral(
    "CREATE TABLE #dupids ([rowid] [int] IDENTITY(1,1) PRIMARY KEY, [newid] [nvarchar](36) COLLATE DATABASE_DEFAULT, "
    "[newpid] [nvarchar](36) COLLATE DATABASE_DEFAULT, [id] [int]);");
const QString FillDupIds = QStringLiteral("INSERT INTO #dupids (id) SELECT id FROM %1.dbo.data;");
const QString CountDupIds = QStringLiteral("SELECT COUNT(*) FROM {IF MSSQL}#{fi}dupids");
const QString SetNewId = QStringLiteral("UPDATE {IF MSSQL}#{fi}dupids SET newid = :newid WHERE rowid = :o");
const QString MergeParentIds = QStringLiteral(
    "MERGE #dupids AS d  USING(SELECT newid, d3.id FROM #dupids INNER JOIN %1.dbo.data d3 ON (d3.pid = #dupids.id)) "
    "AS d2 ON d2.id=d.id WHEN MATCHED THEN UPDATE SET d.newpid = d2.newid;");
const QString DropDupIds = QStringLiteral("DROP TABLE #dupids;");

const QString CountItems = QStringLiteral("SELECT COUNT(*) FROM %1.dbo.data");
const QString CountPhrases = QStringLiteral("SELECT COUNT(*) FROM %1.dbo.phrases");
const QString CountDataLevels = QStringLiteral("SELECT COUNT(*) FROM %1.dbo.datalevels");
// Inserted before the closing ";" of a paged copy: the table's key, offset
// and page size. The order must be the whole key: with ties, SQL Server may
// order them differently from one page to the next.
const QString PageClause = QStringLiteral(" ORDER BY %1 OFFSET %2 ROWS FETCH NEXT %3 ROWS ONLY");

// Copies of data and its dependent tables; "%2" takes the page clause in
// the copies that run in pages. The rich-text data of a phrase (rtfd) is
// converted to VARBINARY(MAX): VARBINARY without a length would cut it to
// 30 bytes.
const QString CopyData = QStringLiteral(
    "SET IDENTITY_INSERT data ON; INSERT INTO data (rowid, id, pid, owner, lastmoduser, color, icon, createdate, "
    "moddate, pos, datatype, " ZUB_DESC ", atexttype, allowedapps, declinedapps, timingtype, timinginterval, cm, "
    "editlid, tag, restorepath, comment) SELECT #dupids.id, newid, newpid, owner, lastmoduser, color, icon, "
    "createdate, moddate, pos, datatype, dbo.DecodeUTF8String(" ZUB_DESC "), atexttype, "
    "dbo.DecodeUTF8String(allowedapps), dbo.DecodeUTF8String(declinedapps), timingtype, timinginterval, cm, editlid, "
    "tag, dbo.DecodeUTF8String(restorepath), dbo.DecodeUTF8String(comment) FROM %1.dbo.data d INNER JOIN #dupids ON "
    "(#dupids.id = d.id)%2; SET IDENTITY_INSERT data OFF; ");
const QString CopyFiles = QStringLiteral(
    "INSERT INTO files (id, popupvis, active, info, ltextadd, rtextadd) SELECT newid, popupvis, active, "
    "dbo.DecodeUTF8String(info), dbo.DecodeUTF8String(ltextadd), dbo.DecodeUTF8String(rtextadd) FROM %1.dbo.files d "
    "INNER JOIN #dupids ON (#dupids.id = d.id); ");
const QString CopyFolders = QStringLiteral(
    "INSERT INTO folders (id, popupvis, active, info, ltextadd, rtextadd) SELECT newid, popupvis, active, "
    "dbo.DecodeUTF8String(info), dbo.DecodeUTF8String(ltextadd), dbo.DecodeUTF8String(rtextadd) FROM "
    "%1.dbo.folders d INNER JOIN #dupids ON (#dupids.id = d.id); ");
const QString CopyPhrases = QStringLiteral(
    "INSERT INTO phrases (id, lid, rtfd, lang, viewmode) SELECT newid, lid, CONVERT(VARBINARY(MAX), rtfd), lang, "
    "viewmode FROM %1.dbo.phrases d INNER JOIN #dupids ON (#dupids.id = d.id)%2; ");
const QString CopyVars = QStringLiteral(
    "INSERT INTO vars (id, value, inc) SELECT newid, value, inc FROM %1.dbo.vars d INNER JOIN #dupids ON "
    "(#dupids.id = d.id); ");
const QString CopyComments = QStringLiteral(
    "SET IDENTITY_INSERT comments ON; INSERT INTO comments (cid, id, uid, lid, flag, commentdate, moddate, text) "
    "SELECT cid, newid, uid, lid, flag, commentdate, moddate, dbo.DecodeUTF8String(text) FROM %1.dbo.comments d "
    "INNER JOIN #dupids ON (#dupids.id = d.id); SET IDENTITY_INSERT comments OFF; ");
const QString CopyDataLevels = QStringLiteral(
    "INSERT INTO datalevels (id, lid, " ZUB_DESC ") SELECT newid, lid, dbo.DecodeUTF8String(" ZUB_DESC
    ") FROM %1.dbo.datalevels d INNER JOIN #dupids ON (#dupids.id = d.id)%2; ");
const QString CopyEmbFiles = QStringLiteral(
    "SET IDENTITY_INSERT embfiles ON; INSERT INTO embfiles (fid, id, lid, type, data, filename) SELECT fid, newid, "
    "lid, type, data, dbo.DecodeUTF8String(filename) FROM %1.dbo.embfiles d INNER JOIN #dupids ON "
    "(#dupids.id = d.id); SET IDENTITY_INSERT embfiles OFF; ");
const QString CopyDataTags = QStringLiteral(
    "INSERT INTO datatags (id, tid) SELECT newid, tid FROM %1.dbo.datatags d INNER JOIN #dupids ON "
    "(#dupids.id = d.id); ");
const QString CopyRights = QStringLiteral(
    "INSERT INTO datausers SELECT newid, uid, rights FROM %1.dbo.datausers d INNER JOIN #dupids ON "
    "(#dupids.id = d.id); INSERT INTO dataworkgroups SELECT newid, wid, rights FROM %1.dbo.dataworkgroups d INNER "
    "JOIN #dupids ON (#dupids.id = d.id); INSERT INTO datadomains SELECT newid, did, rights FROM %1.dbo.datadomains "
    "d INNER JOIN #dupids ON (#dupids.id = d.id); ");

const QString PhraseContentCondition = QStringLiteral(
    "(coalesce(plain, '') <> '') OR (rtf IS NOT NULL) OR (coalesce(rtf1, '') <> '') OR (coalesce(html, '') <> '')");
const QString CountPhraseContent = QStringLiteral("SELECT COUNT(*) FROM %1.dbo.phrases WHERE ") + PhraseContentCondition;
const QString ReferenceMarker = QStringLiteral("SELECT TOP 1 localpath FROM %1.dbo.files");
// The new identifiers of the items a page of phrases refers to ("%1": a
// list of old integer identifiers).
const QString ReadNewIds = QStringLiteral("SELECT id, newid FROM #dupids WHERE id IN (%1)");
// The phrases in pages, in the order of their key (item, level); "%1" the
// page size, "%2" the old database, "%3" the condition that starts the page
// after the last key of the one before (empty for the first).
const QString ReadPhraseContent =
    QStringLiteral("SELECT TOP (%1) d.id AS oldid, newid, d.lid, viewmode, plain, rtf, html, rtf1 FROM %2.dbo.phrases "
                   "d INNER JOIN #dupids ON (#dupids.id = d.id) WHERE (")
    + PhraseContentCondition + QStringLiteral(")%3 ORDER BY d.id, d.lid");
const QString AfterItemAndLevel = QStringLiteral(" AND (d.id > %1 OR (d.id = %1 AND d.lid > %2))");
const QString WritePhraseContent =
    QStringLiteral("UPDATE phrases SET plain = :plain, rtf = :rtf, html = :html, rtf1 = :rtf1 WHERE id = :id AND "
                   "lid = :lid");

const QString TriggerCondition = QStringLiteral(
    "(atexttype <> 2) AND ((rightcharsmode = 12) OR (coalesce(atext, '') <> '') OR (coalesce(hk, 0) > 0))");
const QString CountTriggers = QStringLiteral("SELECT COUNT(*) FROM %1.dbo.data WHERE ") + TriggerCondition;
const QString DisableDatesTrigger = QStringLiteral("DISABLE TRIGGER [dbo].[DATA_SETDATES_UPD] ON [dbo].[data]; ");
const QString EnableDatesTrigger = QStringLiteral("ENABLE TRIGGER [dbo].[DATA_SETDATES_UPD] ON [dbo].[data]; ");
// In pages like the phrases, in the order of the item ("%1" the page size,
// "%2" the old database, "%3" the condition after the last item of the page
// before).
const QString ReadTriggers = QStringLiteral(
    "SELECT TOP (%1) d.id AS oldid, newid, hk, CASE WHEN rightcharsmode = 12 THEN dbo.DecodeUTF8String(" ZUB_DESC ") ELSE "
    "dbo.DecodeUTF8String(atext) END as atext, CASE WHEN rightcharsmode <> 12 THEN '' ELSE dbo.DecodeUTF8String(" ZUB_DESC
    ") END as val2, atexttype, dbo.DecodeUTF8String(leftchars) as leftchars, dbo.DecodeUTF8String(rightchars) as "
    "rightchars, leftcharsmode, rightcharsmode, autopaste, replace, removechar, casesensitive FROM %2.dbo.data d INNER "
    "JOIN #dupids ON (#dupids.id = d.id) WHERE (") + TriggerCondition + QStringLiteral(")%3 ORDER BY d.id");
const QString AfterItem = QStringLiteral(" AND d.id > %1");
const QString WriteTrigger = QStringLiteral(
    "UPDATE data SET {iif (MSSQL, \"trigger\", SQLite, \"trigger\", MySQL, `trigger`)} = :trigger WHERE id = :id");

#undef ZUB_DESC

// The copies of the dependent tables, in their order; paged ones take the
// page clause.
struct DependentCopy {
    const QString *statement;
    const QString *count; // paged above ConvertPageRows rows; nullptr: one statement
    const char *key = "d.id"; // the order of the pages: a row per item, or per item and level

    // The statement for the old database; page: the page clause or empty.
    QString text(const QString &oldDb, const QString &page = QString()) const
    {
        return count ? statement->arg(oldDb, page) : statement->arg(oldDb);
    }
};
const DependentCopy DependentCopies[] = {
    {&CopyFiles, nullptr},    {&CopyFolders, nullptr},  {&CopyPhrases, &CountPhrases, "d.id, d.lid"},
    {&CopyVars, nullptr},     {&CopyComments, nullptr}, {&CopyDataLevels, &CountDataLevels, "d.id, d.lid"},
    {&CopyEmbFiles, nullptr}, {&CopyDataTags, nullptr}, {&CopyRights, nullptr},
};

} // namespace

void TAnyDBData::registerSQLiteFunctions()
{
    deactivateSQLiteFunctions(ConnectionFunctions);
    activateSQLiteFunctions(ConnectionFunctions);
}

void TAnyDBData::activateSQLiteFunctions(const QStringList &names)
{
    for (const QString &name : names) {
        DbBackend::ScalarFunction fn = sqliteUserFunction(name);
        if (!fn)
            throw EZubException(QStringLiteral("Unknown user function %1").arg(name));
        m_database->registerFunction(name.toUpper(), std::move(fn));
    }
}

void TAnyDBData::deactivateSQLiteFunctions(const QStringList &names)
{
    for (const QString &name : names) {
        try {
            m_database->unregisterFunction(name.toUpper());
        } catch (const DbException &) {
            // Not registered, or the connection is gone: nothing to undo.
        }
    }
}

namespace {

// The phrases with macros in pages, in the order of their key; "%1" the
// page size, "%2" the condition after the last key of the page before.
const QString ReencodePage = QStringLiteral(
    "SELECT TOP (%1) [id], [lid], [plain], [rtf1] FROM phrases WHERE [plain] LIKE '%{#%'%2 ORDER BY [id], [lid]");
const QString ReencodeAfter = QStringLiteral(" AND ([id] > %1 OR ([id] = %1 AND [lid] > %2))");

} // namespace

bool TAnyDBData::ConvertMSEnc()
{
    using Form = MacroCodec::Form;
    const LongWorkScope longWork(*this);
    DbQuery *read = m_query.get();
    DbQuery *write = m_query2.get();
    try {
        const MacroCodec codec = macroCodecFromSettings();
        const QList<ArrayParam> params = {{QStringLiteral("plain"), TParamType::Memo},
                                          {QStringLiteral("rtf"), TParamType::Memo},
                                          {QStringLiteral("id"), TParamType::WideString},
                                          {QStringLiteral("lid"), TParamType::Integer}};
        write->close();
        write->setSQL(QStringLiteral("UPDATE phrases SET plain = :plain, rtf1 = :rtf WHERE id = :id AND lid = :lid"));
        // In pages of ConvertBatchRows rows: neither the phrases nor the
        // result set lie in memory whole. Every page is read to its end
        // before its rows are written, and all of it stays in one
        // transaction: the re-encoding happens once or not at all.
        QString after;
        QList<QList<QVariant>> rows;
        for (;;) {
            read->close();
            read->setSQL(ReencodePage.arg(ConvertBatchRows).arg(after));
            int pageRows = 0;
            QString lastId;
            qint64 lastLid = 0;
            for (read->open(); !read->eof(); read->next()) {
                ++pageRows;
                lastId = read->asString(QStringLiteral("id"));
                lastLid = read->asInteger(QStringLiteral("lid"));
                const QString plain = read->asString(QStringLiteral("plain"));
                const QString newPlain = codec.reencode(plain, Form::Plain);
                if (newPlain == plain)
                    continue;
                const QVariant rtf1 = read->fieldByName(QStringLiteral("rtf1"));
                const QVariant newRtf1 =
                    rtf1.isNull() ? QVariant() : QVariant(codec.reencode(rtf1.toString(), Form::Rtf));
                rows.append({newPlain, newRtf1, read->fieldByName(QStringLiteral("id")),
                             read->fieldByName(QStringLiteral("lid"))});
            }
            read->close();
            runArrayRows(write, params, rows);
            if (pageRows < ConvertBatchRows)
                break;
            after = ReencodeAfter.arg(sqlQuotedString(lastId), QString::number(lastLid));
        }
        // Within an upgrade step the texts commit with the step's version,
        // so that no text is enciphered twice.
        if (!fInUpgradeStep) {
            for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
                if (t->active())
                    t->commit();
            }
        }
        return true;
    } catch (const std::exception &e) {
        rememberError(e);
        // The upgrade stops here, the database stays at its version: the log
        // says why.
        Q_EMIT OnLog(this, QStringLiteral("Failed to re-encipher the phrase macros: ") + LastDBError(), true);
        for (DbQuery *q : {read, write}) {
            try {
                q->close();
            } catch (...) {
            }
        }
        for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
            try {
                if (t->active())
                    t->rollback();
            } catch (...) {
            }
        }
        return false;
    }
}

bool TAnyDBData::ConvertPhrases16()
{
    using Form = MacroCodec::Form;
    // Whole-table copies, the key merge and the constraint check keep the
    // server busy well beyond the reply limit of ordinary calls.
    const LongWorkScope longWork(*this);
    DbQuery *q = m_query.get();
    DbQuery *write = m_query2.get();
    const auto log = [this](const QString &line, bool isError = false) { Q_EMIT OnLog(this, line, isError); };
    const auto failureText = [this](const std::exception &e) {
        rememberError(e);
        return fLastDBError;
    };
    const auto commit = [this] {
        for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
            if (t->active())
                t->commit();
        }
    };
    const auto rollback = [this] {
        for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
            try {
                if (t->active())
                    t->rollback();
            } catch (...) {
            }
        }
    };
    const auto exec = [q](const QString &sql) {
        q->close();
        q->setSQL(sql);
        q->execSQL();
    };
    const auto scalar = [q](const QString &sql) {
        q->close();
        q->setSQL(sql);
        q->open();
        const QVariant v = q->eof() ? QVariant() : q->field(0);
        q->close();
        return v;
    };
    // ALTER DATABASE runs outside a transaction.
    const auto alterDatabase = [&](const QString &sql) {
        commit();
        runInAutocommit([&] { exec(sql); });
    };

    // The new identifiers of the items named by old identifiers as phrase
    // texts write them (only an integer can name an item), looked up in
    // bounded lists.
    const auto lookUpNewIds = [&](const QSet<QString> &oldIds) {
        QList<qint64> numbers;
        for (const QString &id : oldIds) {
            bool ok = false;
            const qint64 number = id.toLongLong(&ok);
            if (ok)
                numbers << number;
        }
        std::sort(numbers.begin(), numbers.end());
        QHash<QString, QString> found;
        for (qsizetype from = 0; from < numbers.size(); from += ConvertBatchRows) {
            QStringList list;
            for (qsizetype i = from; i < qMin(numbers.size(), from + ConvertBatchRows); ++i)
                list << QString::number(numbers[i]);
            q->close();
            q->setSQL(ReadNewIds.arg(list.join(QLatin1String(", "))));
            for (q->open(); !q->eof(); q->next())
                found.insert(q->asString(QStringLiteral("id")), q->asString(QStringLiteral("newid")));
            q->close();
        }
        return found;
    };

    int errors = 0;
    // Runs one stage in the main transaction; a failure is logged with its
    // prefix, rolled back and counted.
    const auto stage = [&](const QString &failurePrefix, const std::function<void()> &steps) {
        try {
            steps();
            commit();
            return true;
        } catch (const std::exception &e) {
            const QString reason = failureText(e);
            try {
                q->close();
            } catch (...) {
            }
            rollback();
            log(failurePrefix + reason, true);
            ++errors;
            return false;
        }
    };

    log(QStringLiteral("Initializing convertion to version 16"));
    const ConnectionParams oldParams = m_database->params();
    const QString oldName = oldParams.value(QStringLiteral("Database"));
    // The name reaches the statements as a bracketed identifier; braces
    // would be taken for the statements' condition escapes.
    if (oldName.isEmpty() || oldName.contains(u'{') || oldName.contains(u'}')) {
        log(QStringLiteral("The database name cannot be used for the convertion: %1").arg(oldName), true);
        return false;
    }
    const QString oldDb = msSqlBracketedName(oldName);

    // Where the old database keeps its file: the new one goes beside it.
    QString physical;
    try {
        physical = scalar(PhysicalFileByName.arg(sqlQuotedString(oldName))).toString();
        if (physical.isEmpty())
            physical = scalar(PhysicalFileById.arg(sqlQuotedString(oldName))).toString();
        commit();
    } catch (const std::exception &e) {
        // The connection's error handler has logged it.
        rememberError(e);
        rollback();
        physical.clear();
    }
    const qsizetype folderEnd = qMax(physical.lastIndexOf(u'\\'), physical.lastIndexOf(u'/'));
    if (physical.isEmpty() || folderEnd < 0) {
        log(QStringLiteral("Could not determine a path for converted DB"), true);
        return false;
    }

    // Back on the old database (after a failure, and at the end on the
    // converted one under the old name).
    const auto reopen = [&]() {
        try {
            resetMainConnection();
            m_database->params() = oldParams;
            connectDatabase(m_database.get());
            applyOpenFetchOptions(dtMSSQL);
            applySessionSettings(m_query.get(), dtMSSQL);
            return true;
        } catch (const std::exception &e) {
            log(QStringLiteral("Failed to reopen DB: ") + failureText(e), true);
            return false;
        }
    };

    const QString date = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    const QString newName =
        QStringLiteral("phrases16_%1_%2").arg(date, newIdentifier().remove(u'-').left(8));
    const QString newDb = msSqlBracketedName(newName);
    const QString newPath = physical.left(folderEnd + 1) + newName + QStringLiteral(".mdf");
    const bool osAuth = oldParams.value(QStringLiteral("OSAuthent")).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    int created = orFailed;
    try {
        created = createOnMSSQL(TZubDbKind::Phrases, oldParams.value(QStringLiteral("Server")), newPath,
                                oldParams.value(QStringLiteral("User_Name")),
                                oldParams.value(QStringLiteral("Password")), osAuth);
    } catch (const std::exception &e) {
        rememberError(e);
    }
    // What a failed conversion made goes again, by the name it was given
    // here: never the old database.
    const auto dropConverted = [&] {
        if (newName.compare(oldName, Qt::CaseInsensitive) == 0)
            return;
        try {
            const bool exists = !scalar(ConvertedExists.arg(sqlQuotedString(newName))).isNull();
            commit();
            if (!exists)
                return;
            alterDatabase(DropConverted.arg(newDb));
            log(QStringLiteral("Dropped the database %1 that the failed convertion made").arg(newName));
        } catch (const std::exception &e) {
            rollback();
            log(QStringLiteral("Failed to drop the database %1 that the failed convertion made: ").arg(newName)
                    + failureText(e),
                true);
        }
    };

    if (created != orOk) {
        log(QStringLiteral("Failed to create DB for convertion"), true);
        if (reopen())
            dropConverted();
        return false;
    }

    // From here on the main connection is on the new database and reads
    // the old one through its name.
    log(QStringLiteral("Locking database"));
    try {
        alterDatabase(SingleUser.arg(oldDb));
    } catch (const std::exception &e) {
        rememberError(e);
    }
    log(QStringLiteral("Initializing convertion parameters"));
    bool copied = stage(QStringLiteral("Failed to initialize convertion parameters: "), [&] {
        applyOpenFetchOptions(dtMSSQL);
        applySessionSettings(q, dtMSSQL);
        // The new database allows snapshot isolation, but SQL Server refuses
        // ALTER TABLE (the constraints below) inside a snapshot transaction:
        // the conversion runs read committed, as the upgrade steps do.
        m_database->setIsolation(TIsolation::ReadCommitted);
        exec(QStringLiteral("INSERT INTO options (version) VALUES(%1)").arg(PhrasesVersion));
    });
    if (copied) {
        log(QStringLiteral("Copying general data"));
        copied = stage(QStringLiteral("Failed to copy general data: "), [&] { exec(GeneralData.arg(oldDb)); });
    }
    // Attempted stages that the clean-up below undoes.
    const bool constraintsOff = copied;
    bool dupIdsMade = false;
    if (copied) {
        log(QStringLiteral("Disabling constraints"));
        copied = stage(QStringLiteral("Failed to disable constraints: "), [&] { exec(DisableConstraints); });
    }

    if (copied) {
        log(QStringLiteral("Converting IDs"));
        copied = stage(QStringLiteral("Failed to convert IDs: "), [&] {
            dupIdsMade = true;
            exec(CreateDupIds);
            exec(FillDupIds.arg(oldDb));
            const qint64 count = scalar(CountDupIds).toLongLong();
            write->close();
            write->setSQL(SetNewId);
            const QList<ArrayParam> params = {{QStringLiteral("newid"), TParamType::WideString},
                                              {QStringLiteral("o"), TParamType::Integer}};
            QList<QList<QVariant>> rows;
            for (qint64 rowid = 1; rowid <= count; ++rowid) {
                rows.append({newIdentifier(), rowid});
                if (rows.size() == ConvertBatchRows)
                    runArrayRows(write, params, rows);
            }
            runArrayRows(write, params, rows);
            commit();
            log(QStringLiteral("Converting PIDS"));
            exec(MergeParentIds.arg(oldDb));
        });
    }

    if (copied) {
        log(QStringLiteral("Copying data"));
        copied = stage(QStringLiteral("Failed to copy data: "), [&] {
            const QString unpaged;
            const qint64 items = scalar(CountItems.arg(oldDb)).toLongLong();
            if (items <= ConvertPageRows) {
                QString all = CopyData.arg(oldDb, unpaged);
                for (const DependentCopy &copy : DependentCopies)
                    all += copy.text(oldDb);
                exec(all);
                return;
            }
            const auto paged = [&](const DependentCopy &copy, qint64 total) {
                for (qint64 offset = 0; offset < total; offset += ConvertPageRows) {
                    exec(copy.text(oldDb, PageClause.arg(QLatin1String(copy.key)).arg(offset).arg(ConvertPageRows)));
                    commit();
                }
            };
            paged(DependentCopy{&CopyData, &CountItems}, items);
            for (const DependentCopy &copy : DependentCopies) {
                if (copy.count) {
                    paged(copy, scalar(copy.count->arg(oldDb)).toLongLong());
                } else {
                    exec(copy.text(oldDb));
                    commit();
                }
            }
        });
    }

    if (copied) {
        log(QStringLiteral("Converting phrase content"));
        stage(QStringLiteral("Failed to convert phrase content: "), [&] {
            if (scalar(CountPhraseContent.arg(oldDb)).toLongLong() <= 0)
                return;
            const MacroCodec codec = macroCodecFromSettings();
            const QString marker = scalar(ReferenceMarker.arg(oldDb)).toString();
            write->close();
            write->setSQL(WritePhraseContent);
            const QList<ArrayParam> params = {
                {QStringLiteral("plain"), TParamType::Memo}, {QStringLiteral("rtf"), TParamType::Blob},
                {QStringLiteral("html"), TParamType::Memo},  {QStringLiteral("rtf1"), TParamType::Memo},
                {QStringLiteral("id"), TParamType::WideString}, {QStringLiteral("lid"), TParamType::Integer}};
            struct Phrase {
                QString id;
                QVariant lid;
                bool rich = false; // viewmode not 0
                QVariant plain, rtf, html, rtf1;
            };
            // In pages of ConvertBatchRows phrases by their key: each page is
            // read to its end, then the new identifiers of the items it
            // refers to are looked up, then it is written. Memory holds one
            // page, never the whole content or every item's identifier.
            QString after;
            for (;;) {
                QList<Phrase> page;
                QSet<QString> referenced;
                qint64 lastId = 0;
                qint64 lastLid = 0;
                q->close();
                q->setSQL(ReadPhraseContent.arg(QString::number(ConvertBatchRows), oldDb, after));
                for (q->open(); !q->eof(); q->next()) {
                    Phrase p;
                    lastId = q->asInteger(QStringLiteral("oldid"));
                    lastLid = q->asInteger(QStringLiteral("lid"));
                    p.id = q->asString(QStringLiteral("newid"));
                    p.lid = q->fieldByName(QStringLiteral("lid"));
                    p.rich = q->asInteger(QStringLiteral("viewmode")) != 0;
                    // Texts of the stored form before version 16 are taken
                    // as they are.
                    p.plain = q->fieldByName(QStringLiteral("plain"));
                    if (!p.plain.isNull())
                        PhraseReferences::collect(p.plain.toString(), marker, referenced);
                    if (p.rich) {
                        p.rtf = q->fieldByName(QStringLiteral("rtf"));
                        p.html = q->fieldByName(QStringLiteral("html"));
                        p.rtf1 = q->fieldByName(QStringLiteral("rtf1"));
                        // The document is read only where the plain text
                        // refers to other phrases.
                        if (!p.rtf.isNull() && !p.plain.isNull() && p.plain.toString().contains(marker)
                            && !marker.isEmpty())
                            RichTextReferences::collect(p.rtf.toByteArray(), marker, referenced);
                    }
                    page.append(p);
                }
                q->close();
                const QHash<QString, QString> newIds = lookUpNewIds(referenced);

                QList<QList<QVariant>> rows;
                for (Phrase &p : page) {
                    int references = 0;
                    if (!p.plain.isNull()) {
                        QString text = p.plain.toString();
                        references = PhraseReferences::rewrite(text, marker, newIds);
                        p.plain = codec.encode(text, Form::Plain);
                    }
                    if (p.rich) {
                        // The document's references follow the plain text's.
                        if (references > 0 && !p.rtf.isNull()) {
                            QByteArray document = p.rtf.toByteArray();
                            if (RichTextReferences::rewrite(document, marker, newIds) >= 0)
                                p.rtf = document;
                            else
                                log(QStringLiteral("Rich-text document of phrase %1 (level %2) cannot be read: "
                                                   "copied unchanged, its references keep the old identifiers")
                                        .arg(p.id, p.lid.toString()));
                        }
                        if (!p.rtf1.isNull())
                            p.rtf1 = codec.encode(p.rtf1.toString(), Form::Rtf);
                    }
                    rows.append({p.plain, p.rtf, p.html, p.rtf1, p.id, p.lid});
                }
                runArrayRows(write, params, rows);
                commit();
                if (page.size() < ConvertBatchRows)
                    break;
                after = AfterItemAndLevel.arg(QString::number(lastId), QString::number(lastLid));
            }
        });

        log(QStringLiteral("Converting triggers"));
        bool triggerOff = false;
        stage(QStringLiteral("Failed to convert triggers: "), [&] {
            if (scalar(CountTriggers.arg(oldDb)).toLongLong() <= 0)
                return;
            triggerOff = true;
            exec(DisableDatesTrigger);
            write->close();
            write->setSQL(WriteTrigger);
            const QList<ArrayParam> params = {{QStringLiteral("trigger"), TParamType::Blob},
                                              {QStringLiteral("id"), TParamType::WideString}};
            // In pages by item, like the phrase content.
            QString after;
            for (;;) {
                QList<QList<QVariant>> rows;
                qint64 lastId = 0;
                q->close();
                q->setSQL(ReadTriggers.arg(QString::number(ConvertBatchRows), oldDb, after));
                for (q->open(); !q->eof(); q->next()) {
                    lastId = q->asInteger(QStringLiteral("oldid"));
                    TriggerRecord::Source s;
                    s.hotKey = q->asInteger(QStringLiteral("hk"));
                    s.atext = q->asString(QStringLiteral("atext"));
                    s.secondValue = q->asString(QStringLiteral("val2"));
                    s.atextType = int(q->asInteger(QStringLiteral("atexttype")));
                    s.leftChars = q->asString(QStringLiteral("leftchars"));
                    s.rightChars = q->asString(QStringLiteral("rightchars"));
                    s.leftCharsMode = int(q->asInteger(QStringLiteral("leftcharsmode")));
                    s.rightCharsMode = int(q->asInteger(QStringLiteral("rightcharsmode")));
                    s.autoPaste = q->asInteger(QStringLiteral("autopaste")) != 0;
                    s.replace = q->asInteger(QStringLiteral("replace")) != 0;
                    s.removeChar = q->asInteger(QStringLiteral("removechar")) != 0;
                    s.caseSensitive = q->asInteger(QStringLiteral("casesensitive")) != 0;
                    rows.append({TriggerRecord::build(s), q->asString(QStringLiteral("newid"))});
                }
                q->close();
                const qsizetype pageRows = rows.size();
                runArrayRows(write, params, rows);
                commit();
                if (pageRows < ConvertBatchRows)
                    break;
                after = AfterItem.arg(lastId);
            }
        });
        if (triggerOff)
            stage(QStringLiteral("Failed to convert triggers: "), [&] { exec(EnableDatesTrigger); });
    }

    // The clean-up of the stages above, whatever happened in them.
    if (dupIdsMade) {
        try {
            exec(DropDupIds);
            commit();
        } catch (const std::exception &e) {
            rememberError(e);
            rollback();
        }
    }
    if (constraintsOff) {
        stage(QStringLiteral("Failed to check constraints: "), [&] { exec(CheckConstraints); });
    }

    bool swapped = false;
    if (errors == 0) {
        log(QStringLiteral("Data migration complete"));
        const QString beforeName = QStringLiteral("%1_%2_before16").arg(oldName, date);
        const QString beforeDb = msSqlBracketedName(beforeName);
        const auto alter = [&](const QString &sql, const QString &failurePrefix) {
            try {
                alterDatabase(sql);
                return true;
            } catch (const std::exception &e) {
                log(failurePrefix + failureText(e), true);
                ++errors;
                return false;
            }
        };
        const bool oldRenamed =
            alter(RenameDatabase.arg(oldDb, beforeDb), QStringLiteral("Failed to rename old DB: "));
        if (oldRenamed) {
            swapped = alter(RenameDatabase.arg(newDb, oldDb), QStringLiteral("Failed to rename new DB: "));
            // Without the new database under the old name the old one
            // takes its name back: the clients must find a database there.
            if (!swapped)
                alter(RenameDatabase.arg(beforeDb, oldDb), QStringLiteral("Failed to rename old DB: "));
        }
        if (swapped) {
            alter(MultiUser.arg(oldDb), QStringLiteral("Failed to unlock new DB: "));
            alter(MultiUser.arg(beforeDb), QStringLiteral("Failed to unlock old DB: "));
        } else {
            alter(MultiUser.arg(oldDb), QStringLiteral("Failed to unlock old DB: "));
        }
    } else {
        // A conversion with a failed stage would lose data: the old
        // database stays in use as it was, and the new one stays apart.
        log(QStringLiteral("Database %1 stays in use unchanged; the partly converted database %2 is dropped")
                .arg(oldName, newName),
            true);
        try {
            alterDatabase(MultiUser.arg(oldDb));
        } catch (const std::exception &e) {
            log(QStringLiteral("Failed to unlock old DB: ") + failureText(e), true);
            ++errors;
        }
    }

    if (!reopen()) {
        if (!swapped)
            log(QStringLiteral("The database %1 that the failed convertion made stays on the server").arg(newName),
                true);
        return false;
    }
    // Unless it took the old one's place, the new database goes again.
    if (!swapped)
        dropConverted();
    if (errors == 0) {
        log(QStringLiteral("Convertion complete successfully"));
        return true;
    }
    log(QStringLiteral("Convertion complete with errors (%1)").arg(errors), true);
    return false;
}
