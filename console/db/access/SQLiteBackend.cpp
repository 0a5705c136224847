/*
 * Implements the SQLite backend: a connection handle, transactions that issue BEGIN, COMMIT and
 * ROLLBACK on it, and statements that wrap a prepared sqlite3_stmt with a small fetch state
 * machine. Each statement registers with the backend, so closing the connection can finalize and
 * detach it first. Before it runs, a statement starts the connection's transaction unless its text
 * manages transactions itself. Bound parameters and user-function results are stored by type, with
 * dates as text, and streamed blobs are written after the INSERT step through incremental blob
 * I/O. Errors become DbException values through SQLiteErrors, which gets the extended result code
 * when it is nonzero.
 */
#include "SQLiteBackend.h"

#include "DbBlobStream.h"
#include "DbValueConversion.h"
#include "SQLiteErrors.h"

#include <QDateTime>
#include <QRegularExpression>

#include <utility>

#include <sqlcipher/sqlite3.h>

namespace {

// Thrown whenever a statement, transaction or function call needs the handle while the connection
// is closed.
DbException notOpen()
{
    return DbException(dtSQLite, QStringLiteral("The connection is not open"));
}

// Text form used to store dates and times. A time of 10:15:30.250 keeps its milliseconds, while
// 10:15:30.000 is written without them. Other types use their plain string form.
QString dateTimeText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        return d.toString(d.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                          : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    default:
        return v.toString();
    }
}

// Maps an SQLite argument by its storage class: integers become qint64, text is decoded as UTF-8
// using its byte length, and blobs are copied. NULL and anything else become an invalid QVariant.
QVariant fromValue(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    case SQLITE_BLOB: {
        const int n = sqlite3_value_bytes(v);
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), n);
    }
    default:
        return QVariant();
    }
}

// The type a value without a declared type is stored as. Unlike the other
// engines, a char value is stored as its text.
TParamType storageTypeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TParamType::WideString;
    default:
        return DbValueConversion::paramTypeOf(v);
    }
}

// Null-like values give SQL NULL, integers and floats keep their native types, and blobs are
// copied. Everything else is stored as text in dateTimeText's form. SQLITE_TRANSIENT makes SQLite
// copy the bytes before the local QByteArray goes away.
void setResult(sqlite3_context *ctx, const QVariant &v)
{
    if (DbValueConversion::isNullValue(v)) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (storageTypeOf(v)) {
    case TParamType::Integer:
        sqlite3_result_int64(ctx, v.toLongLong());
        break;
    case TParamType::Float:
        sqlite3_result_double(ctx, v.toDouble());
        break;
    case TParamType::Blob: {
        const QByteArray b = v.toByteArray();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = dateTimeText(v).toUtf8();
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// Owns the callback. Its pointer is the function's user data, and deleteFunction frees it when
// SQLite drops the function.
struct FunctionHolder {
    DbBackend::ScalarFunction fn;
};

// Exceptions must not cross into SQLite's C code. Each one becomes an SQL error result carrying
// its message, or a generic message when it is not a std::exception. Only the first argument
// reaches the callback.
void callFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *holder = static_cast<FunctionHolder *>(sqlite3_user_data(ctx));
    try {
        setResult(ctx, holder->fn(argc > 0 ? fromValue(argv[0]) : QVariant()));
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "user function failed", -1);
    }
}

void deleteFunction(void *p)
{
    delete static_cast<FunctionHolder *>(p);
}

// Statements that manage transactions themselves (or cannot run inside one)
// do not start the connection's transaction. Switching the foreign keys on
// or off is one of them: inside a transaction SQLite ignores it.
bool managesTransaction(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE|VACUUM|ATTACH|DETACH|PRAGMA\\s+foreign_keys)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// Strips one pair of matching quotes ("...", `...` or [...]) and undoubles the opening quote
// character, so "my""table" becomes my"table. Unquoted names and one-character names come back
// only trimmed.
QString unquotedName(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2) {
        const QChar first = name.front();
        const QChar last = name.back();
        if ((first == u'"' && last == u'"') || (first == u'`' && last == u'`') || (first == u'[' && last == u']'))
            return name.mid(1, name.size() - 2).replace(QString(2, first), QString(first));
    }
    return name;
}

// Table and column that the marker with the given index (0-based) fills in a
// statement "INSERT INTO table (columns) VALUES (values)" where that marker is
// a value of its own. Quoted texts and names are skipped when counting
// markers and commas. False for any other shape.
bool insertTarget(const QString &sql, int markerIndex, QString *table, QString *column)
{
    // Captures the table name, quoted or plain with dots allowed, and the column list. The match
    // ends just after the opening parenthesis of VALUES, which is where the scan below begins.
    static const QRegularExpression head(
        QStringLiteral("^\\s*INSERT\\s+INTO\\s+(\"(?:[^\"]|\"\")+\"|`[^`]+`|\\[[^\\]]+\\]|[\\w.]+)\\s*"
                       "\\(([^)]*)\\)\\s*VALUES\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch())
        return false;
    // Value item i is paired with entry i of this list.
    const QStringList columns = m.captured(2).split(u',');
    int item = 0;
    int depth = 0;
    int markers = 0;
    QString current;
    // Walks the value list while tracking item (the count of top-level commas), depth (nested
    // parentheses) and current (the text of the item so far). Example: "VALUES (1, ?, ?)" with
    // markerIndex 1 stops at the second marker with item 2 and current empty, so the third column
    // is returned.
    for (qsizetype i = m.capturedEnd(); i < sql.size(); ++i) {
        const QChar c = sql[i];
        // A quoted text or name is copied whole into current, so the commas, parentheses and
        // markers inside it are not counted. An unclosed quote makes the shape unknown.
        if (c == u'\'' || c == u'"') {
            const qsizetype end = sql.indexOf(c, i + 1);
            if (end < 0)
                return false;
            current += sql.mid(i, end - i + 1);
            i = end; // a doubled quote continues the text at the next step
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // The closing parenthesis of VALUES ends the list, and markers after it are not
            // examined.
            if (depth == 0)
                break;
            --depth;
        } else if (c == u',' && depth == 0) {
            ++item;
            current.clear();
            continue;
        } else if (c == u'?') {
            // Every marker in the value list counts, nested ones included, so markerIndex is the
            // marker's position among all of them.
            if (markers++ == markerIndex) {
                // The marker must be the whole value.
                qsizetype j = i + 1;
                while (j < sql.size() && sql[j].isSpace())
                    ++j;
                // The target is rejected when text comes before the marker in its item (as in "1 +
                // ?"), when the marker is inside parentheses, when anything other than a comma or
                // the closing parenthesis follows it, or when there are more values than named
                // columns.
                if (!current.trimmed().isEmpty() || depth != 0 || j >= sql.size()
                    || (sql[j] != u',' && sql[j] != u')') || item >= columns.size())
                    return false;
                *table = unquotedName(m.captured(1));
                *column = unquotedName(columns.at(item));
                return true;
            }
        }
        current += c;
    }
    return false;
}

// Keeps no state of its own and reads activity from the handle's autocommit flag, so every
// transaction object of a backend sees the same transaction.
class SQLiteTransaction : public BackendTransaction
{
public:
    explicit SQLiteTransaction(SQLiteBackend *backend) : m_backend(backend) {}
    void start() override
    {
        if (!m_backend->isOpen())
            throw notOpen();
        // BEGIN runs only when no transaction is open, because SQLite rejects a nested BEGIN.
        // Repeated start calls are therefore allowed.
        if (!m_backend->inTransaction())
            m_backend->exec(QStringLiteral("BEGIN"));
    }
    void commit() override
    {
        // Commit and rollback do nothing while autocommit is on, so a second call does nothing.
        if (isActive())
            m_backend->exec(QStringLiteral("COMMIT"));
    }
    void rollback() override
    {
        if (isActive())
            m_backend->exec(QStringLiteral("ROLLBACK"));
    }
    bool isActive() const override { return m_backend->inTransaction(); }

private:
    SQLiteBackend *m_backend;
};

} // namespace

// Wraps one prepared sqlite3_stmt. The constructor and destructor keep it in the backend's
// m_statements set so close can detach it. After detach, m_backend is null and any call that needs
// the handle throws notOpen.
class SQLiteStatement : public BackendStatement
{
public:
    SQLiteStatement(SQLiteBackend *backend, BackendTransaction *tx)
        : m_backend(backend)
        , m_tx(tx)
    {
        m_backend->m_statements.insert(this);
    }
    ~SQLiteStatement() override
    {
        finalize();
        if (m_backend)
            m_backend->m_statements.remove(this);
    }

    // The connection closes: the statement is finalized and stays dead.
    void detach()
    {
        finalize();
        m_backend = nullptr;
    }

    void prepare(const QString &sql) override
    {
        // Called only for its check, so a closed connection throws before the old statement is
        // finalized.
        db();
        finalize();
        m_startsTransaction = !managesTransaction(sql);
        m_sql = sql;
        const QByteArray text = sql.toUtf8();
        // Only the first statement of the text is compiled, and the tail is dropped. For blank
        // text or text that is only comments, SQLite returns OK with m_stmt null, and execute
        // treats that as nothing to run.
        const int rc = sqlite3_prepare_v2(db(), text.constData(), int(text.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            finalize();
            m_backend->raise(rc);
        }
    }

    void execute(const QList<BoundValue> &values) override
    {
        sqlite3 *h = db();
        // The transaction starts before stepping so that the statement's writes join it.
        // Statements that manage transactions run in whatever state the connection is in.
        if (m_tx && m_startsTransaction && !m_tx->isActive())
            m_tx->start();
        m_state = State::Idle;
        m_rowsAffected = 0;
        if (!m_stmt)
            return; // blank text or only comments
        // Resetting and clearing the bindings lets the same prepared statement run again with
        // fresh values. Without clear_bindings, a parameter left unbound would keep the previous
        // run's value.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        bind(values);
        // sqlite3_changes keeps the count from the last INSERT, UPDATE or DELETE even after a
        // SELECT or DDL. Comparing total_changes before and after shows whether this step changed
        // anything, so a SELECT reports 0 rather than a stale count.
        const int before = sqlite3_total_changes(h);
        const int rc = sqlite3_step(m_stmt);
        // The first row has already been stepped. Pending lets the first fetch return it without
        // stepping again.
        if (rc == SQLITE_ROW) {
            m_state = State::Pending;
        } else if (rc == SQLITE_DONE) {
            sqlite3_reset(m_stmt);
            m_state = State::Done;
            m_rowsAffected = sqlite3_total_changes(h) != before ? sqlite3_changes(h) : 0;
            // Streams are written only after the row exists, because the blob handle is opened on
            // the last inserted rowid.
            writeStreams();
        } else {
            fail(rc);
        }
    }

    qint64 rowsAffected() const override { return m_rowsAffected; }
    int columnCount() const override { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }
    QString columnName(int index) const override
    {
        return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, index)) : QString();
    }

    // Pending turns into Rows on the first fetch, and Rows steps further on each later fetch. Idle
    // and Done return false. A step error goes through fail, which throws, so Rows never falls
    // into default.
    bool fetch() override
    {
        switch (m_state) {
        case State::Pending:
            m_state = State::Rows;
            return true;
        case State::Rows: {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_ROW)
                return true;
            if (rc == SQLITE_DONE) {
                // Releases the read lock at once.
                sqlite3_reset(m_stmt);
                m_state = State::Done;
                return false;
            }
            fail(rc);
        }
        default:
            return false;
        }
    }

    QVariant value(int index) const override
    {
        // Values exist only while a row is current. Other states and out-of-range indexes give an
        // invalid QVariant.
        if (m_state != State::Rows || index < 0 || index >= columnCount())
            return QVariant();
        switch (sqlite3_column_type(m_stmt, index)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(m_stmt, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, index);
        case SQLITE_TEXT: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
            return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, index));
        }
        case SQLITE_BLOB: {
            const void *p = sqlite3_column_blob(m_stmt, index);
            const int n = sqlite3_column_bytes(m_stmt, index);
            // A zero-length blob comes back as a null pointer. It is returned as an empty,
            // non-null QByteArray so that it stays distinct from SQL NULL.
            return p ? QByteArray(static_cast<const char *>(p), n) : QByteArray("");
        }
        default:
            return QVariant();
        }
    }

    // Resets without finalizing, so the prepared statement can run again and unread rows stop
    // holding the read lock.
    void close() override
    {
        if (m_stmt)
            sqlite3_reset(m_stmt);
        m_state = State::Idle;
    }

private:
    enum class State { Idle, Pending, Rows, Done };

    // Every handle access goes through here, so a detached statement or a closed connection throws
    // notOpen instead of using the handle.
    sqlite3 *db() const
    {
        if (!m_backend || !m_backend->handle())
            throw notOpen();
        return m_backend->handle();
    }

    // The code and message are read before sqlite3_reset so that they describe the failed step.
    // The extended code is used when it is nonzero.
    [[noreturn]] void fail(int rc)
    {
        const int extended = sqlite3_extended_errcode(m_backend->handle());
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_backend->handle()));
        sqlite3_reset(m_stmt);
        m_state = State::Idle;
        throw SQLiteErrors::make(extended ? extended : rc, message);
    }

    void finalize()
    {
        if (m_stmt) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
        m_state = State::Idle;
    }

    // Streamed values: the row was inserted with room of the right size
    // (zeroblob); the data goes into it piece by piece with incremental blob
    // I/O, so it never lies in memory whole.
    void writeStreams()
    {
        // Taking the list out with exchange means each stream list is written at most once.
        const QList<QPair<int, DbBlobStream>> streams = std::exchange(m_streams, {});
        for (const auto &[marker, stream] : streams) {
            // A zero-size stream was bound as a zero-length blob and needs no writes.
            if (stream.size == 0)
                continue;
            QString table;
            QString column;
            // The blob is located by table, column and the last inserted rowid. That identifies
            // the row only for an INSERT of the recognised shape.
            if (!insertTarget(m_sql, marker, &table, &column))
                throw DbException(dtSQLite,
                                  QStringLiteral("A streamed value needs an INSERT statement that names its columns"),
                                  TDBErrorKind::ekInvalidParams, SQLITE_MISUSE, SQLITE_MISUSE);
            sqlite3 *h = db();
            sqlite3_blob *blob = nullptr;
            // Opened for writing (flag 1) in the main database. The zeroblob reserved exactly
            // stream.size bytes for the data.
            int rc = sqlite3_blob_open(h, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                                       sqlite3_last_insert_rowid(h), 1, &blob);
            if (rc != SQLITE_OK) {
                // Closing the null handle left by a failed open is a no-op in SQLite.
                sqlite3_blob_close(blob);
                m_backend->raise(rc);
            }
            qint64 offset = 0;
            try {
                // pump delivers the stream in pieces of at most 1 MiB, and each piece is written
                // at the running offset.
                DbBlobStreams::pump(dtSQLite, stream, 1024 * 1024, [&](const char *data, qint64 n) {
                    const int wrc = sqlite3_blob_write(blob, data, int(n), int(offset));
                    if (wrc != SQLITE_OK)
                        m_backend->raise(wrc);
                    offset += n;
                });
            } catch (...) {
                sqlite3_blob_close(blob);
                throw;
            }
            // Closing can report an error of its own, so its result is checked too.
            rc = sqlite3_blob_close(blob);
            if (rc != SQLITE_OK)
                m_backend->raise(rc);
        }
    }

    void bind(const QList<BoundValue> &values)
    {
        m_streams.clear();
        const int n = sqlite3_bind_parameter_count(m_stmt);
        // The counts must match exactly, and a mismatch throws before anything is bound. SQLite
        // numbers parameters from 1, so value i binds position i + 1.
        if (values.size() != n)
            throw DbException(dtSQLite,
                              QStringLiteral("The statement has %1 parameters, %2 values given").arg(n).arg(values.size()),
                              TDBErrorKind::ekInvalidParams, SQLITE_RANGE, SQLITE_RANGE);
        for (int i = 0; i < n; ++i) {
            const BoundValue &b = values[i];
            const int pos = i + 1;
            int rc = SQLITE_OK;
            const QVariant &v = b.value;
            if (DbValueConversion::isNullValue(v)) {
                rc = sqlite3_bind_null(m_stmt, pos);
            } else {
                // An explicit type wins. Auto takes the type from the value, and char values are
                // stored as text.
                const TParamType type = b.type == TParamType::Auto ? storageTypeOf(v) : b.type;
                switch (type) {
                case TParamType::Integer:
                    rc = sqlite3_bind_int64(m_stmt, pos, v.toLongLong());
                    break;
                case TParamType::Float:
                    rc = sqlite3_bind_double(m_stmt, pos, v.toDouble());
                    break;
                case TParamType::BlobStream: {
                    const DbBlobStream stream = DbBlobStreams::fromValue(v);
                    // A stream binds zero-filled space of its size, with a negative size counting
                    // as 0, and records its marker index for writeStreams. The data itself goes in
                    // after the step.
                    rc = sqlite3_bind_zeroblob64(m_stmt, pos, sqlite3_uint64(qMax<qint64>(0, stream.size)));
                    m_streams.append({i, stream});
                    break;
                }
                case TParamType::Blob: {
                    // A QString bound as a blob is stored as its UTF-8 bytes.
                    const QByteArray data = v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
                    rc = sqlite3_bind_blob(m_stmt, pos, data.constData(), int(data.size()), SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    // Text is the fallback. A QByteArray is stored as its bytes unchanged, and
                    // other values in dateTimeText's form.
                    const QByteArray text = v.typeId() == QMetaType::QByteArray
                        ? v.toByteArray()
                        : dateTimeText(v).toUtf8();
                    rc = sqlite3_bind_text(m_stmt, pos, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                }
            }
            // A failed bind throws at once. Earlier bindings stay until the next clear_bindings.
            if (rc != SQLITE_OK)
                m_backend->raise(rc);
        }
    }

    SQLiteBackend *m_backend;
    BackendTransaction *m_tx;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    QList<QPair<int, DbBlobStream>> m_streams; // marker index, value
    State m_state = State::Idle;
    qint64 m_rowsAffected = -1;
    bool m_startsTransaction = true;
};

SQLiteBackend::SQLiteBackend() = default;

SQLiteBackend::~SQLiteBackend()
{
    close();
}

std::unique_ptr<DbBackend> createSQLiteBackend()
{
    return std::make_unique<SQLiteBackend>();
}

// The error is taken from the connection while it is open, and from the code's generic text
// otherwise. The extended code is used unless it is zero.
void SQLiteBackend::raise(int rc) const
{
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SQLiteErrors::make(extended ? extended : rc, message);
}

bool SQLiteBackend::inTransaction() const
{
    // The autocommit flag is off exactly while a transaction is open. This result therefore
    // follows BEGIN and COMMIT issued by any statement, not only by SQLiteTransaction.
    return m_db && !sqlite3_get_autocommit(m_db);
}

// Runs one statement to completion, discarding its rows, and finalizes it on success and on a
// failed step alike. Only the first statement of the text runs.
void SQLiteBackend::exec(const QString &sql)
{
    if (!m_db)
        throw notOpen();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    // Blank text compiles to no statement.
    if (!stmt)
        return;
    do {
        rc = sqlite3_step(stmt);
    } while (rc == SQLITE_ROW);
    // The error details are taken before finalizing the statement.
    if (rc != SQLITE_DONE) {
        const int extended = sqlite3_extended_errcode(m_db);
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        throw SQLiteErrors::make(extended ? extended : rc, message);
    }
    sqlite3_finalize(stmt);
}

void SQLiteBackend::open(const ConnectionParams &params)
{
    // Opening again first closes the current connection, which commits its open work.
    close();
    const QString path = params.value(QStringLiteral("Database"));
    const QString mode = params.value(QStringLiteral("OpenMode"), QStringLiteral("CreateUTF8"));
    // ReadOnly and ReadWrite open only an existing file. Any other OpenMode, including the default
    // CreateUTF8, also creates the file.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (mode.compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive) == 0)
        flags = SQLITE_OPEN_READONLY;
    else if (mode.compare(QLatin1String("ReadWrite"), Qt::CaseInsensitive) == 0)
        flags = SQLITE_OPEN_READWRITE;

    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave an allocated handle, so its message is read before the
        // handle is closed.
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw SQLiteErrors::make(extended ? extended : rc,
                                 QStringLiteral("%1 (%2)").arg(message, path));
    }
    m_db = db;
    // Extended codes let SQLiteErrors tell finer cases apart, such as SQLITE_BUSY_SNAPSHOT versus
    // plain SQLITE_BUSY.
    sqlite3_extended_result_codes(m_db, 1);
    try {
        // The key comes before any other statement touches the file.
        const QString password = params.value(QStringLiteral("Password"));
        if (!password.isEmpty()) {
            QString quoted = password;
            // Single quotes are doubled so the password stays one string literal: it's becomes
            // 'it''s'.
            quoted.replace(u'\'', QLatin1String("''"));
            exec(QStringLiteral("PRAGMA key = '%1'").arg(quoted));
        }
        // "SQLiteAdvanced=" pragmas. A keyed file keeps SQLCipher's default
        // page size: a page_size pragma after the key makes the file
        // unreadable, and a changed cipher page size would have to be given
        // by every client, so the key alone opens the file anywhere.
        QStringList pragmas;
        const QStringList advanced =
            params.value(QStringLiteral("SQLiteAdvanced")).split(u';', Qt::SkipEmptyParts);
        for (const QString &p : advanced) {
            const qsizetype eq = p.indexOf(u'=');
            const QString name = (eq < 0 ? p : p.left(eq)).trimmed();
            const QString value = eq < 0 ? QString() : p.mid(eq + 1).trimmed();
            if (!password.isEmpty() && name.compare(QLatin1String("page_size"), Qt::CaseInsensitive) == 0)
                continue;
            pragmas << (eq < 0 ? QStringLiteral("PRAGMA %1").arg(name) : QStringLiteral("PRAGMA %1 = %2").arg(name, value));
        }
        // BusyTimeout is in milliseconds. A missing or non-numeric value gives 10000, which is 10
        // seconds of retrying on a locked file.
        bool timeoutOk = false;
        const int busyTimeout = params.value(QStringLiteral("BusyTimeout")).toInt(&timeoutOk);
        sqlite3_busy_timeout(m_db, timeoutOk ? busyTimeout : 10000);
        // The encoding takes effect only on a new database, so it is set only in the Create modes.
        // CreateUTF16 picks UTF-16, and every other Create value picks UTF-8.
        if (mode.startsWith(QLatin1String("Create"), Qt::CaseInsensitive))
            exec(mode.compare(QLatin1String("CreateUTF16"), Qt::CaseInsensitive) == 0
                     ? QStringLiteral("PRAGMA encoding = 'UTF-16'")
                     : QStringLiteral("PRAGMA encoding = 'UTF-8'"));
        const QString locking = params.value(QStringLiteral("LockingMode"));
        if (!locking.isEmpty())
            exec(QStringLiteral("PRAGMA locking_mode = %1").arg(locking));
        // The schemas declare their references with ON DELETE CASCADE (the
        // history's texts and files go with their entry, an item's details
        // with the item); SQLite honours them only when asked, per
        // connection. A "foreign_keys=OFF" among the advanced pragmas below
        // still switches them off.
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        for (const QString &p : std::as_const(pragmas))
            exec(p);
        // Reading the schema proves the key: a wrong or missing key fails
        // here (SQLITE_NOTADB) instead of at the first query.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (...) {
        // Any failure after the open closes the handle, so the backend stays closed.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
    // interrupt can run on another thread and reads the handle only through m_interruptible, under
    // this lock. It is set only once opening has fully succeeded.
    std::lock_guard<std::mutex> lock(m_interruptLock);
    m_interruptible = m_db;
}

// sqlite3_interrupt makes the running statements on the connection stop with SQLITE_INTERRUPT. The
// return value is false in every case.
bool SQLiteBackend::interrupt()
{
    std::lock_guard<std::mutex> lock(m_interruptLock);
    if (m_interruptible)
        sqlite3_interrupt(m_interruptible);
    return false;
}

void SQLiteBackend::close()
{
    if (!m_db)
        return;
    {
        // Cleared first, under the lock, so no interrupt reaches a handle that is about to close.
        std::lock_guard<std::mutex> lock(m_interruptLock);
        m_interruptible = nullptr;
    }
    // Statements are finalized before the handle closes and lose their backend pointer, so their
    // own destructors leave m_statements alone later.
    for (SQLiteStatement *s : std::as_const(m_statements))
        s->detach();
    m_statements.clear();
    // What is active is committed, so closing loses no work.
    if (inTransaction()) {
        try {
            exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // If COMMIT fails, ROLLBACK is tried, and its failure is ignored so that closing
            // always goes on.
            try {
                exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
    }
    // close_v2 keeps the handle as a zombie until any remaining statements or blob handles are
    // finalized.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

std::unique_ptr<BackendTransaction> SQLiteBackend::createTransaction(const TransactionOptions &options)
{
    Q_UNUSED(options); // a deferred transaction reads one snapshot of the file
    return std::make_unique<SQLiteTransaction>(this);
}

std::unique_ptr<BackendStatement> SQLiteBackend::createStatement(BackendTransaction *transaction)
{
    if (!m_db)
        throw notOpen();
    return std::make_unique<SQLiteStatement>(this, transaction);
}

void SQLiteBackend::registerFunction(const QString &name, ScalarFunction fn)
{
    if (!m_db)
        throw notOpen();
    // From here SQLite owns the holder, and deleteFunction frees it when the function is replaced,
    // unregistered or the connection closes.
    auto *holder = new FunctionHolder{std::move(fn)};
    // Registered for any number of arguments: the function sees the first
    // (or none), and a call without one, such as the column default
    // "NEWID()" of the phrases schema, finds it too.
    // On failure SQLite calls deleteFunction itself.
    const int rc = sqlite3_create_function_v2(m_db, name.toUtf8().constData(), -1, SQLITE_UTF8, holder, callFunction,
                                              nullptr, nullptr, deleteFunction);
    if (rc != SQLITE_OK)
        raise(rc);
}

void SQLiteBackend::unregisterFunction(const QString &name)
{
    if (!m_db)
        return;
    // Registering the name with no callbacks, for the same any-argument count, removes the
    // function. SQLite then frees the old holder through its destroy callback.
    const int rc = sqlite3_create_function_v2(m_db, name.toUtf8().constData(), -1, SQLITE_UTF8, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
}
