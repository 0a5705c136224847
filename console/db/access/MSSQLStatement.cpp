/*
 * Runs one SQL statement on an ODBC connection shared through MSSQLSession and hands its result to
 * the caller row by row. execute prepares and binds parameters only when values are given or the
 * statement was prepared before, and sends streamed blobs when the driver asks for them. It then
 * consumes results until it reaches the first one with columns, which stays on the wire and
 * registers itself with the session as the open cursor. fetch serves rows buffered by bufferRest
 * first, then reads more from the wire, and after the last row finishResults drains the rest of
 * the batch. Every ODBC call that can block runs under MSSQLSession::Running so that interrupt()
 * can cancel it.
 */
#include "MSSQLStatement.h"

#include "DbBlobStream.h"
#include "DbValueConversion.h"
#include "MSSQLErrors.h"
#include "MSSQLSession.h"

#include <QDateTime>

#include <sql.h>
#include <sqlext.h>

#include <cstring>

namespace {

// Buffer size for each SQLGetData call on a long value; for wide text two bytes of it are left for
// the driver's terminator, so 16382 bytes of data arrive per piece.
constexpr SQLLEN kChunkBytes = 16384;
// Longest text sent as SQL_WVARCHAR; longer text goes as SQL_WLONGVARCHAR
// (NVARCHAR(4000) is the longest sized national text type of SQL Server).
constexpr qsizetype kMaxWideVarchar = 4000;

using MSSQLErrors::succeeded;

// The declared type, or for Auto the type of the value. A bare time of day
// goes as text: the timestamp parameter type cannot carry one.
TParamType effectiveType(const BoundValue &bv)
{
    // A declared type always wins, even over a QTime value.
    if (bv.type != TParamType::Auto)
        return bv.type;
    if (bv.value.typeId() == QMetaType::QTime)
        return TParamType::WideString;
    return DbValueConversion::paramTypeOf(bv.value);
}

} // namespace

// Storage behind one bound parameter: SQLBindParameter keeps the addresses of these fields and of
// the indicator until execution ends, so bindParameters sizes m_params once, before any binding,
// and never resizes it afterwards.
struct MSSQLStatement::Param {
    QByteArray bytes;
    SQLBIGINT integer = 0;
    double floating = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQLLEN indicator = 0;
};

MSSQLStatement::MSSQLStatement(std::shared_ptr<MSSQLSession> session, BackendTransaction *transaction)
    : m_session(std::move(session))
    , m_transaction(transaction)
{
}

// The cursor is closed before the handle is freed; freeStatement ignores a handle that
// disconnect() has already released.
MSSQLStatement::~MSSQLStatement()
{
    close();
    m_session->freeStatement(m_stmt);
}

// Gives a live handle, allocating a new one when the session has freed the old one (disconnect
// frees all live ones); a new handle holds no prepared statement, so m_prepared is reset. Throws
// ekServerGone first when the session is closed or given up.
void *MSSQLStatement::handle()
{
    m_session->requireOpen();
    if (!m_stmt || !m_session->ownsStatement(m_stmt)) {
        m_stmt = m_session->allocStatement();
        m_prepared = false;
    }
    return m_stmt;
}

// SQL_NO_DATA passes as a result rather than an error; any other failure becomes the session's
// exception for the diagnostics of m_stmt.
void MSSQLStatement::check(short rc, const QString &what)
{
    if (!succeeded(rc) && rc != SQL_NO_DATA)
        throw m_session->statementError(m_stmt, what);
}

// An index out of range gives an empty name.
QString MSSQLStatement::columnName(int index) const
{
    return index >= 0 && size_t(index) < m_columns.size() ? m_columns[size_t(index)].name : QString();
}

// Only records the text and gets a fresh handle; SQLPrepare is left to execute, which calls it
// only when values are bound.
void MSSQLStatement::prepare(const QString &sql)
{
    close();
    if (m_stmt)
        m_session->freeStatement(m_stmt); // a fresh handle forgets the earlier statement
    m_stmt = nullptr;
    m_sql = sql;
    m_prepared = false;
    handle();
}

void MSSQLStatement::bindParameters(const QList<BoundValue> &values)
{
    // Uses m_stmt as it stands: execute calls handle() before binding.
    SQLHSTMT stmt = m_stmt;
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    // Every Param starts from its defaults, so nothing carries over from the earlier execution.
    m_params.assign(size_t(values.size()), Param());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const BoundValue &bv = values[i];
        Param &p = m_params[size_t(i)];
        const TParamType type = effectiveType(bv);
        const bool isNull = DbValueConversion::isNullValue(bv.value);
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        // Default for null text; the text case below sets its own size, never less than 1.
        SQLULEN columnSize = 1;
        SQLSMALLINT digits = 0;
        SQLPOINTER buffer = nullptr;
        SQLLEN bufferLength = 0;
        switch (type) {
        case TParamType::Integer:
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            // A BIGINT has at most 19 decimal digits.
            columnSize = 19;
            p.integer = isNull ? 0 : bv.value.toLongLong();
            buffer = &p.integer;
            break;
        case TParamType::Float:
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            columnSize = 15;
            p.floating = isNull ? 0 : bv.value.toDouble();
            buffer = &p.floating;
            break;
        case TParamType::DateTime: {
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            columnSize = 23;
            digits = 3;
            if (!isNull) {
                // A bare date is sent as midnight of that day.
                const QDateTime dt = bv.value.typeId() == QMetaType::QDate ? QDateTime(bv.value.toDate(), QTime(0, 0))
                                                                          : bv.value.toDateTime();
                p.timestamp.year = SQLSMALLINT(dt.date().year());
                p.timestamp.month = SQLUSMALLINT(dt.date().month());
                p.timestamp.day = SQLUSMALLINT(dt.date().day());
                p.timestamp.hour = SQLUSMALLINT(dt.time().hour());
                p.timestamp.minute = SQLUSMALLINT(dt.time().minute());
                p.timestamp.second = SQLUSMALLINT(dt.time().second());
                // ODBC wants the fraction in nanoseconds: 250 ms becomes 250000000.
                p.timestamp.fraction = SQLUINTEGER(dt.time().msec()) * 1000000u;
            }
            buffer = &p.timestamp;
            bufferLength = sizeof(p.timestamp);
            break;
        }
        case TParamType::Blob:
            cType = SQL_C_BINARY;
            sqlType = SQL_LONGVARBINARY;
            if (!isNull)
                p.bytes = bv.value.toByteArray();
            // The declared size is at least 1, so a null or empty blob still declares a length the
            // driver accepts.
            columnSize = SQLULEN(qMax<qsizetype>(1, p.bytes.size()));
            buffer = p.bytes.data();
            bufferLength = SQLLEN(p.bytes.size());
            break;
        case TParamType::BlobStream:
            // Data at execution: the driver asks for it (SQLParamData) and
            // takes it in pieces (SQLPutData); the buffer only tells which
            // parameter is meant.
            cType = SQL_C_BINARY;
            sqlType = SQL_LONGVARBINARY;
            columnSize = SQLULEN(qMax<qint64>(1, DbBlobStreams::fromValue(bv.value).size));
            // The token is the index plus one, so parameter 0 does not give a null pointer;
            // putStreams subtracts the one.
            buffer = reinterpret_cast<SQLPOINTER>(quintptr(i + 1));
            break;
        default: { // WideString, Memo: UTF-16 text
            const QString s = isNull ? QString() : bv.value.toString();
            // UTF-16 code units without a terminator, so the byte length is twice the character
            // count: "abc" is 6 bytes.
            p.bytes = QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * qsizetype(sizeof(SQLWCHAR)));
            // Text of 4001 characters is sent as SQL_WLONGVARCHAR, text of 4000 as SQL_WVARCHAR;
            // Memo is always long.
            const bool isLong = type == TParamType::Memo || s.size() > kMaxWideVarchar;
            sqlType = isLong ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            columnSize = SQLULEN(qMax<qsizetype>(1, s.size()));
            buffer = p.bytes.data();
            bufferLength = SQLLEN(p.bytes.size());
            break;
        }
        }
        // For bound buffers the indicator is the byte length; for a stream it is overwritten
        // below.
        p.indicator = isNull ? SQL_NULL_DATA : bufferLength;
        if (type == TParamType::BlobStream && !isNull)
            p.indicator = SQL_LEN_DATA_AT_EXEC(SQLLEN(DbBlobStreams::fromValue(bv.value).size));
        check(SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType, columnSize, digits, buffer,
                               bufferLength, &p.indicator),
              QStringLiteral("Binding parameter %1 failed").arg(i + 1));
    }
}

// Sends the streamed values the driver asks for, piece by piece; returns the
// result of the statement's execution.
short MSSQLStatement::putStreams(const QList<BoundValue> &values)
{
    // Streams are handed to pump in pieces of 1 MiB.
    constexpr qint64 kChunk = 1024 * 1024;
    SQLHSTMT stmt = m_stmt;
    for (;;) {
        SQLPOINTER token = nullptr;
        const SQLRETURN rc = SQLParamData(stmt, &token);
        // Any result other than SQL_NEED_DATA ends the exchange; success or error goes back to
        // execute, which checks it.
        if (rc != SQL_NEED_DATA)
            return rc;
        // Turns the token set by bindParameters back into the index of the value.
        const qsizetype index = qsizetype(reinterpret_cast<quintptr>(token)) - 1;
        if (index < 0 || index >= values.size()) {
            SQLCancel(stmt);
            throw MSSQLErrors::make(QStringLiteral("The driver asked for an unknown parameter"), TDBErrorKind::ekOther);
        }
        try {
            const DbBlobStream stream = DbBlobStreams::fromValue(values[index].value);
            // The driver expects at least one SQLPutData for each parameter it asks for.
            if (stream.size == 0) // an empty value is still one piece
                check(SQLPutData(stmt, const_cast<char *>(""), 0), QStringLiteral("Sending parameter %1 failed").arg(index + 1));
            DbBlobStreams::pump(dtMSSQL, stream, kChunk,
                                [&](const char *data, qint64 n) {
                                    check(SQLPutData(stmt, const_cast<char *>(data), SQLLEN(n)),
                                          QStringLiteral("Sending parameter %1 failed").arg(index + 1));
                                });
        } catch (...) {
            // Errors of pump and of SQLPutData both end up here.
            SQLCancel(stmt); // ends the execution that waits for data
            throw;
        }
    }
}

void MSSQLStatement::execute(const QList<BoundValue> &values)
{
    // First this statement's own cursor is dropped, then another statement whose rows are still on
    // the wire reads them into memory, since only one result may be active per connection.
    close();
    m_session->settleCursor();
    SQLHSTMT stmt = handle();
    // From here on interrupt() may cancel this statement.
    MSSQLSession::Running running(*m_session, stmt);
    // With a transaction object it starts the transaction; otherwise the session marks itself in a
    // transaction unless autocommit is on.
    if (m_transaction)
        m_transaction->start();
    else
        m_session->beginIfNeeded();

    SQLRETURN rc;
    // Runs directly only when no values are given and the handle was never prepared; once
    // prepared, even an empty value list goes through SQLExecute.
    if (values.isEmpty() && !m_prepared) {
        // Drops any bindings left on the handle so the direct statement carries no parameters.
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        rc = SQLExecDirectW(stmt, const_cast<SQLWCHAR *>(m_sql.utf16()),
                            SQLINTEGER(m_sql.size()));
    } else {
        if (!m_prepared) {
            check(SQLPrepareW(stmt, const_cast<SQLWCHAR *>(m_sql.utf16()),
                              SQLINTEGER(m_sql.size())),
                  QStringLiteral("Preparing the statement failed"));
            m_prepared = true;
        }
        bindParameters(values);
        rc = SQLExecute(stmt);
        if (rc == SQL_NEED_DATA)
            rc = putStreams(values);
    }
    // Marked open before the check, so that if it throws, close() still frees the cursor.
    m_cursorOpen = true; // closed below, or by close() when reading fails
    check(rc, QStringLiteral("Executing the statement failed"));
    // A statement that the driver cancelled may still report success (a
    // server that ends an interrupted wait quietly): given up all the same.
    m_session->requireOpen();

    // The first result with rows stays on the wire and is read as the
    // caller fetches; the results before it (a batch may hold several) are
    // consumed now: the first row count is kept, and an error of a
    // statement of the batch before the rows surfaces here.
    m_rowsAffected = -1;
    bool noData = rc == SQL_NO_DATA; // a searched UPDATE or DELETE that matched nothing
    for (;;) {
        SQLSMALLINT count = 0;
        // After SQL_NO_DATA there is no result to describe, so the count stays 0.
        if (!noData)
            check(SQLNumResultCols(stmt, &count), QStringLiteral("Reading the result columns failed"));
        if (count > 0) {
            describeColumns(count);
            // The session can now call bufferRest before another statement sends anything.
            m_streaming = true;
            m_session->setOpenCursor(this, [this] { bufferRest(); });
            return;
        }
        // Only the first row count is kept: for "UPDATE ...; SELECT ..." it is the update's count
        // until the rows are read, when finishResults replaces it.
        if (m_rowsAffected < 0) {
            SQLLEN rows = 0;
            if (!noData)
                check(SQLRowCount(stmt, &rows), QStringLiteral("Reading the row count failed"));
            m_rowsAffected = qint64(rows);
        }
        const SQLRETURN more = SQLMoreResults(stmt);
        if (more == SQL_NO_DATA)
            break;
        check(more, QStringLiteral("Reading the next result failed"));
        // Results after the first are read normally.
        noData = false;
    }
    // No result had columns, so the cursor is closed at once.
    SQLFreeStmt(stmt, SQL_CLOSE);
    m_cursorOpen = false;
}

void MSSQLStatement::finishResults()
{
    // Draining the results can block on the server, so interrupt() may cancel it.
    MSSQLSession::Running running(*m_session, m_stmt);
    // The results after the rows are dropped; an error of their
    // statements surfaces here.
    for (;;) {
        const SQLRETURN more = SQLMoreResults(m_stmt);
        if (more == SQL_NO_DATA)
            break;
        check(more, QStringLiteral("Reading the next result failed"));
    }
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    m_cursorOpen = false;
    // After a result with rows, the count is the number of rows read from the wire, buffered ones
    // included: 5 rows read give 5.
    m_rowsAffected = m_fetched;
}

bool MSSQLStatement::readRow()
{
    MSSQLSession::Running running(*m_session, m_stmt);
    // At the end the cursor stays open; fetch or bufferRest then call finishResults.
    const SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA)
        return false;
    check(rc, QStringLiteral("Fetching a row failed"));
    m_row.clear();
    m_row.reserve(qsizetype(m_columns.size()));
    // In column order: drivers need not serve SQLGetData in any other order.
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_row << readColumn(int(i));
    ++m_fetched;
    return true;
}

// m_streaming is cleared first, so any later call returns at once and fetch serves the rows from
// m_rows. m_row is saved and restored because readRow overwrites it, and value() must keep giving
// the caller's current row even when reading fails.
void MSSQLStatement::bufferRest()
{
    if (!m_streaming)
        return;
    m_streaming = false;
    const QVariantList current = m_row;
    try {
        while (readRow())
            m_rows << m_row;
        finishResults();
    } catch (...) {
        m_row = current;
        throw;
    }
    m_row = current;
}

void MSSQLStatement::describeColumns(short count)
{
    // Names longer than the 256-unit buffer are cut to 255 units: nameLength may report the full
    // length, hence the qMin.
    m_columns.assign(size_t(count), Column());
    for (SQLSMALLINT i = 0; i < count; ++i) {
        SQLWCHAR name[256];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT decimals = 0;
        SQLSMALLINT nullable = 0;
        check(SQLDescribeColW(m_stmt, SQLUSMALLINT(i + 1), name, SQLSMALLINT(std::size(name)), &nameLength, &type,
                              &size, &decimals, &nullable),
              QStringLiteral("Describing column %1 failed").arg(i + 1));
        Column &c = m_columns[size_t(i)];
        c.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                    qMin<int>(nameLength, int(std::size(name)) - 1));
        c.sqlType = type;
        c.decimals = decimals;
    }
}

bool MSSQLStatement::fetch()
{
    // Buffered rows come first; once the last is served, the list and the index are reset.
    if (m_next < m_rows.size()) {
        m_row = m_rows[m_next++];
        if (m_next == m_rows.size()) {
            m_rows.clear();
            m_next = 0;
        }
        return true;
    }
    if (!m_streaming) {
        m_row.clear();
        return false;
    }
    // disconnect freed the handle: requireOpen throws its own ekServerGone when the session is
    // closed or given up, and otherwise this ekServerGone is thrown.
    if (!m_session->ownsStatement(m_stmt)) { // the connection closed under the cursor
        m_streaming = false;
        m_cursorOpen = false;
        m_session->requireOpen();
        throw MSSQLErrors::make(QStringLiteral("The result was closed with its connection"), TDBErrorKind::ekServerGone);
    }
    if (readRow())
        return true;
    m_streaming = false;
    // Unregistered before finishResults, so the session does not try to buffer a finished result.
    m_session->clearOpenCursor(this);
    m_row.clear();
    finishResults();
    return false;
}

QByteArray MSSQLStatement::readLong(int index, short cType, bool *isNull)
{
    // Long values arrive in chunks: SQL_SUCCESS_WITH_INFO (01004) says more follows.
    const SQLLEN terminator = cType == SQL_C_WCHAR ? SQLLEN(sizeof(SQLWCHAR)) : 0;
    m_chunk.resize(kChunkBytes);
    QByteArray out;
    *isNull = false;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(m_stmt, SQLUSMALLINT(index + 1), cType, m_chunk.data(), kChunkBytes, &indicator);
        // Reached after the last piece of a value has been taken.
        if (rc == SQL_NO_DATA)
            break;
        check(rc, QStringLiteral("Reading column %1 failed").arg(index + 1));
        if (indicator == SQL_NULL_DATA) {
            *isNull = true;
            return QByteArray();
        }
        const SQLLEN room = kChunkBytes - terminator;
        // A truncated piece fills the whole room: a 40000-byte binary value comes as 16384, 16384,
        // then a last piece whose indicator is 7232.
        if (rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room)) {
            out.append(m_chunk.constData(), room);
            continue;
        }
        // A length the driver cannot tell (SQL_NO_TOTAL) with SQL_SUCCESS means the
        // chunk is full; never pass a negative length on.
        out.append(m_chunk.constData(), indicator < 0 ? room : qMin(indicator, room));
        break;
    }
    return out;
}

QVariant MSSQLStatement::readColumn(int index)
{
    const Column &c = m_columns[size_t(index)];
    const SQLUSMALLINT number = SQLUSMALLINT(index + 1);
    SQLLEN indicator = 0;
    // Chosen by the described SQL type; every type not listed, character types among them, is read
    // as UTF-16 text.
    switch (c.sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
        SQLBIGINT v = 0;
        check(SQLGetData(m_stmt, number, SQL_C_SBIGINT, &v, sizeof(v), &indicator),
              QStringLiteral("Reading column %1 failed").arg(number));
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(qint64(v));
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double v = 0;
        check(SQLGetData(m_stmt, number, SQL_C_DOUBLE, &v, sizeof(v), &indicator),
              QStringLiteral("Reading column %1 failed").arg(number));
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(v);
    }
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
        // Decimals are read as text and converted with the column's scale.
        char text[80] = {};
        check(SQLGetData(m_stmt, number, SQL_C_CHAR, text, sizeof(text), &indicator),
              QStringLiteral("Reading column %1 failed").arg(number));
        if (indicator == SQL_NULL_DATA)
            return QVariant();
        return DbValueConversion::fromDecimalText(QByteArray(text), c.decimals);
    }
    case SQL_TYPE_DATE: {
        SQL_DATE_STRUCT d{};
        check(SQLGetData(m_stmt, number, SQL_C_TYPE_DATE, &d, sizeof(d), &indicator),
              QStringLiteral("Reading column %1 failed").arg(number));
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(QDate(d.year, d.month, d.day));
    }
    case SQL_TYPE_TIME: {
        SQL_TIME_STRUCT t{};
        check(SQLGetData(m_stmt, number, SQL_C_TYPE_TIME, &t, sizeof(t), &indicator),
              QStringLiteral("Reading column %1 failed").arg(number));
        // Seconds are the finest part kept.
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(QTime(t.hour, t.minute, t.second));
    }
    case SQL_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT t{};
        check(SQLGetData(m_stmt, number, SQL_C_TYPE_TIMESTAMP, &t, sizeof(t), &indicator),
              QStringLiteral("Reading column %1 failed").arg(number));
        if (indicator == SQL_NULL_DATA)
            return QVariant();
        const QDate date(t.year, t.month, t.day);
        // A date the driver reports that QDate cannot hold, such as year 0, becomes null.
        if (!date.isValid())
            return QVariant();
        // Nanoseconds back to milliseconds: 123456789 becomes 123.
        return QDateTime(date, QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000u)));
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        bool isNull = false;
        const QByteArray bytes = readLong(index, SQL_C_BINARY, &isNull);
        return isNull ? QVariant() : QVariant(bytes);
    }
    default: {
        bool isNull = false;
        const QByteArray bytes = readLong(index, SQL_C_WCHAR, &isNull);
        if (isNull)
            return QVariant();
        // The byte count is halved to UTF-16 units; an odd last byte is dropped.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                  bytes.size() / qsizetype(sizeof(SQLWCHAR)));
    }
    }
}

// The handle and its prepared state are kept, so the statement can be executed again; the cursor
// is closed only while the session still owns the handle, since disconnect may have freed it.
void MSSQLStatement::close()
{
    if (m_streaming)
        m_session->clearOpenCursor(this);
    m_streaming = false;
    m_fetched = 0;
    m_columns.clear();
    m_row.clear();
    m_rows.clear();
    m_next = 0;
    if (m_cursorOpen && m_stmt && m_session->ownsStatement(m_stmt))
        SQLFreeStmt(m_stmt, SQL_CLOSE);
    m_cursorOpen = false;
}
