/*
 * Runs one SQL statement on a shared MySQLSession, as a server-side prepared statement or, when
 * the server refuses to prepare it, over the text protocol. prepare() picks the mode. execute()
 * binds parameters, starts the transaction through the given transaction object or the session,
 * runs the statement and stores any result on the client. fetch() then turns the next row into
 * m_row as QVariants. MySQLColumnKind, taken from the result metadata, decides how each column is
 * bound and converted. close() drops the current result and any further ones so the connection is
 * free, and execute and prepare call it first.
 */
#include "MySQLStatement.h"

#include "DbBlobStream.h"
#include "DbValueConversion.h"
#include "MySQLErrors.h"
#include "MySQLSession.h"

#include <QDateTime>

#include <mysql.h>
#include <mysqld_error.h>

#include <cstring>
#include <vector>

// How a result column is read and what it becomes. (Outside the anonymous
// namespace: the statement's buffers, a member type, hold it.)
enum class MySQLColumnKind {
    Null,     // MYSQL_TYPE_NULL
    Integer,  // qint64
    Double,   // double
    Decimal,  // exact numbers: qint64 without a scale, double with one
    Date,     // QDate
    DateTime, // QDateTime
    Time,     // QTime
    Bits,     // BIT(n): big-endian bytes to qint64
    Text,     // QString from UTF-8
    Binary,   // QByteArray
};

namespace {

// Result fields whose character set number equals this constant are read as Binary; other unlisted
// field types are read as Text (see kindOfField).
constexpr unsigned int kBinaryCharset = 63;
// Buffer size for a text or binary column whose stored result reports a maximum length of zero.
constexpr unsigned long kInitialTextBuffer = 256;

// Maps the server's field type to how a value is bound and converted; strings, blobs and every
// other type not listed fall to Text or Binary by character set.
MySQLColumnKind kindOfField(const MYSQL_FIELD &field)
{
    switch (field.type) {
    case MYSQL_TYPE_NULL:
        return MySQLColumnKind::Null;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return MySQLColumnKind::Integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return MySQLColumnKind::Double;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return MySQLColumnKind::Decimal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return MySQLColumnKind::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return MySQLColumnKind::DateTime;
    case MYSQL_TYPE_TIME:
        return MySQLColumnKind::Time;
    case MYSQL_TYPE_BIT:
        return MySQLColumnKind::Bits;
    default:
        return field.charsetnr == kBinaryCharset ? MySQLColumnKind::Binary : MySQLColumnKind::Text;
    }
}

QVariant fromTime(MySQLColumnKind kind, const MYSQL_TIME &t)
{
    // second_part holds microseconds, so dividing by 1000 gives QTime's milliseconds: 123456
    // becomes 123, and the last three digits are dropped.
    const int msec = int(t.second_part / 1000);
    switch (kind) {
    case MySQLColumnKind::Date: {
        const QDate d(int(t.year), int(t.month), int(t.day));
        // A zero or otherwise invalid date becomes NULL rather than an invalid QDate.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case MySQLColumnKind::Time:
        // A TIME value may hold more than 23 hours, which QTime cannot; the modulo wraps it, so
        // 25:30:00 is read as 01:30:00.
        return QTime(int(t.hour % 24), int(t.minute), int(t.second), msec);
    default: {
        const QDate d(int(t.year), int(t.month), int(t.day));
        if (!d.isValid()) // "0000-00-00 00:00:00"
            return QVariant();
        return QDateTime(d, QTime(int(t.hour), int(t.minute), int(t.second), msec));
    }
    }
}

// Joins the bytes most significant first: the two bytes 0x01 0x02 give 258.
qint64 fromBits(const char *data, unsigned long length)
{
    quint64 v = 0;
    for (unsigned long i = 0; i < length; ++i)
        v = (v << 8) | quint8(data[i]);
    return qint64(v);
}

// A column value in the text protocol's form.
QVariant fromText(MySQLColumnKind kind, const MYSQL_FIELD &field, const char *data, unsigned long length)
{
    // fromRawData wraps the row's bytes without copying, so raw is valid only as long as the row;
    // every branch converts it to an owned value before returning.
    const QByteArray raw = QByteArray::fromRawData(data, qsizetype(length));
    switch (kind) {
    case MySQLColumnKind::Null:
        return QVariant();
    case MySQLColumnKind::Integer:
        // Unsigned columns are parsed with toULongLong so that digits above the signed maximum are
        // still read; the result is then stored as qint64.
        if (field.flags & UNSIGNED_FLAG)
            return qint64(raw.toULongLong());
        return raw.toLongLong();
    case MySQLColumnKind::Double:
        return raw.toDouble();
    case MySQLColumnKind::Decimal:
        // The field's decimals count is the scale handed to the conversion.
        return DbValueConversion::fromDecimalText(raw, int(field.decimals));
    case MySQLColumnKind::Date: {
        const QDate d = QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case MySQLColumnKind::DateTime: {
        QString s = QString::fromLatin1(raw);
        // The text protocol puts a space between date and time; replacing it with T gives the ISO
        // form Qt's parser expects, and a zero date fails to parse and becomes NULL.
        s.replace(u' ', u'T');
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case MySQLColumnKind::Time:
        return QTime::fromString(QString::fromLatin1(raw), Qt::ISODateWithMs);
    case MySQLColumnKind::Bits:
        return fromBits(data, length);
    case MySQLColumnKind::Text:
        // Text arrives as UTF-8 because the session sets the utf8mb4 character set.
        return QString::fromUtf8(data, qsizetype(length));
    case MySQLColumnKind::Binary:
        return QByteArray(data, qsizetype(length));
    }
    return QVariant();
}

void toTime(const QDate &date, const QTime &time, enum_mysql_timestamp_type type, MYSQL_TIME *t)
{
    // Zeroing first leaves hour, minute, second and fraction at 0 for a date without a time, and
    // clears the fields not set here, such as the sign.
    std::memset(t, 0, sizeof(*t));
    t->year = unsigned(date.year());
    t->month = unsigned(date.month());
    t->day = unsigned(date.day());
    if (time.isValid()) {
        t->hour = unsigned(time.hour());
        t->minute = unsigned(time.minute());
        t->second = unsigned(time.second());
        // MYSQL_TIME counts fractions in microseconds, so 250 ms is stored as 250000.
        t->second_part = (unsigned long)(time.msec()) * 1000;
    }
    t->time_type = type;
}

} // namespace

// Bound parameter and result buffers of the prepared statement.
struct MySQLStatement::Buffers {
    // Storage for one parameter; the MYSQL_BIND at the same index points into it, and only the
    // member that matches the bound type is used.
    struct Param {
        QByteArray bytes;
        long long integer = 0;
        double floating = 0;
        MYSQL_TIME time{};
        unsigned long length = 0;
        my_bool isNull = 0;
    };
    // Storage for one result column, plus the outputs the client library writes at each fetch:
    // length, NULL flag and truncation flag.
    struct Column {
        MySQLColumnKind kind = MySQLColumnKind::Text;
        bool isUnsigned = false;
        unsigned int decimals = 0;
        QByteArray bytes;
        long long integer = 0;
        double floating = 0;
        MYSQL_TIME time{};
        unsigned long length = 0;
        my_bool isNull = 0;
        my_bool error = 0;
    };
    // Each vector is sized by assign before any pointer into it is taken, and is not resized until
    // the next bind, so the pointers held by the bind structures stay valid.
    std::vector<Param> params;
    std::vector<MYSQL_BIND> paramBinds;
    std::vector<Column> columns;
    std::vector<MYSQL_BIND> columnBinds;
};

// A null transaction makes the statement use the session's own transaction (see beginTransaction).
MySQLStatement::MySQLStatement(std::shared_ptr<MySQLSession> session, BackendTransaction *transaction)
    : m_session(std::move(session))
    , m_transaction(transaction)
    , m_buffers(std::make_unique<Buffers>())
{
}

MySQLStatement::~MySQLStatement()
{
    // close() must run before releaseStatement because it frees the prepared result through the
    // statement handle.
    close();
    releaseStatement();
}

void MySQLStatement::releaseStatement()
{
    if (m_stmt) {
        // Safe after the connection closed: the client library detached the handle.
        mysql_stmt_close(m_stmt);
        m_stmt = nullptr;
    }
}

void MySQLStatement::prepare(const QString &sql)
{
    // The earlier result and statement handle are dropped first, so one object can be prepared
    // again with a new text.
    close();
    releaseStatement();
    m_textMode = false;
    // The UTF-8 text is kept because in the text-protocol fallback it is sent again at each
    // execute.
    m_sql = sql.toUtf8();
    m_session->requireOpen();

    m_stmt = mysql_stmt_init(m_session->handle());
    if (!m_stmt)
        throw m_session->connectionError();
    // Makes mysql_stmt_store_result fill each field's max_length, which bindResult uses to size
    // its text and binary buffers.
    const my_bool updateMaxLength = 1;
    mysql_stmt_attr_set(m_stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (mysql_stmt_prepare(m_stmt, m_sql.constData(), (unsigned long)(m_sql.size())) != 0) {
        // This is the only prepare error that is not thrown; no handle is kept, and m_textMode
        // sends every execute to executeText.
        if (mysql_stmt_errno(m_stmt) == ER_UNSUPPORTED_PS) {
            // Not available as a prepared statement on this server: text protocol.
            releaseStatement();
            m_textMode = true;
            return;
        }
        // The error is read before the handle is released because it comes from that handle.
        const DbException error = m_session->statementError(m_stmt);
        releaseStatement();
        throw error;
    }
}

// Called after the parameters are bound and before the statement runs, so a binding failure does
// not start a transaction.
void MySQLStatement::beginTransaction()
{
    if (m_transaction)
        m_transaction->start();
    else
        m_session->beginIfNeeded();
}

void MySQLStatement::execute(const QList<BoundValue> &values)
{
    // The previous run's result is dropped first, so fetch never returns rows from an earlier
    // execution.
    close();
    m_session->requireOpen();
    if (m_textMode)
        executeText(values);
    else
        executePrepared(values);
}

void MySQLStatement::bindParameters(const QList<BoundValue> &values)
{
    auto &params = m_buffers->params;
    auto &binds = m_buffers->paramBinds;
    // assign replaces every earlier parameter, so values from a previous execute do not linger.
    params.assign(size_t(values.size()), Buffers::Param());
    binds.assign(size_t(values.size()), MYSQL_BIND());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const BoundValue &bv = values[i];
        Buffers::Param &p = params[size_t(i)];
        MYSQL_BIND &b = binds[size_t(i)];
        std::memset(&b, 0, sizeof(b));
        // A NULL value binds as MYSQL_TYPE_NULL with its flag set and needs no buffer.
        if (DbValueConversion::isNullValue(bv.value)) {
            p.isNull = 1;
            b.buffer_type = MYSQL_TYPE_NULL;
            b.is_null = &p.isNull;
            continue;
        }
        // With Auto the type is taken from the QVariant; an explicit type wins, so a QString bound
        // as Integer is converted with toLongLong.
        const TParamType type = bv.type == TParamType::Auto ? DbValueConversion::paramTypeOf(bv.value) : bv.type;
        switch (type) {
        case TParamType::Integer:
            p.integer = bv.value.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &p.integer;
            break;
        case TParamType::Float:
            p.floating = bv.value.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &p.floating;
            break;
        case TParamType::DateTime:
            // A DateTime parameter holding a QDate or a QTime is sent as DATE or TIME; any other
            // value is sent as DATETIME.
            if (bv.value.typeId() == QMetaType::QDate) {
                toTime(bv.value.toDate(), QTime(), MYSQL_TIMESTAMP_DATE, &p.time);
                b.buffer_type = MYSQL_TYPE_DATE;
            } else if (bv.value.typeId() == QMetaType::QTime) {
                // QDate(0, 0, 0) only fills the date part, which a TIME value does not use; the
                // time carries the value.
                toTime(QDate(0, 0, 0), bv.value.toTime(), MYSQL_TIMESTAMP_TIME, &p.time);
                b.buffer_type = MYSQL_TYPE_TIME;
            } else {
                const QDateTime dt = bv.value.toDateTime();
                toTime(dt.date(), dt.time(), MYSQL_TIMESTAMP_DATETIME, &p.time);
                b.buffer_type = MYSQL_TYPE_DATETIME;
            }
            b.buffer = &p.time;
            break;
        case TParamType::BlobStream:
            // Sent after binding with mysql_stmt_send_long_data (sendLongData).
            b.buffer_type = MYSQL_TYPE_LONG_BLOB;
            break;
        case TParamType::Blob:
            p.bytes = bv.value.toByteArray();
            p.length = (unsigned long)(p.bytes.size());
            b.buffer_type = MYSQL_TYPE_BLOB;
            // The buffer points into p.bytes, which lives in params until the next bind.
            b.buffer = p.bytes.data();
            b.buffer_length = p.length;
            b.length = &p.length;
            break;
        default: // WideString, Memo: UTF-8 text
            p.bytes = bv.value.toString().toUtf8();
            p.length = (unsigned long)(p.bytes.size());
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = p.bytes.data();
            b.buffer_length = p.length;
            b.length = &p.length;
            break;
        }
        // A non-null value points at an isNull of 0, so the library reads the buffer.
        b.is_null = &p.isNull;
    }
    // The count was already checked against the statement's markers, so an empty vector means
    // there is nothing to bind. Long data may only follow mysql_stmt_bind_param, which is why
    // sendLongData comes last.
    if (!binds.empty() && mysql_stmt_bind_param(m_stmt, binds.data()))
        throw m_session->statementError(m_stmt);
    sendLongData(values);
}

// Streamed values go to the server in pieces before the statement runs; the
// server joins them (up to its max_allowed_packet).
void MySQLStatement::sendLongData(const QList<BoundValue> &values)
{
    // Piece size handed to DbBlobStreams::pump.
    constexpr qint64 kChunk = 1024 * 1024;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const BoundValue &bv = values[i];
        // Only BlobStream parameters were left without a buffer in bindParameters; the index i is
        // the parameter number the server expects.
        if (bv.type != TParamType::BlobStream || DbValueConversion::isNullValue(bv.value))
            continue;
        const DbBlobStream stream = DbBlobStreams::fromValue(bv.value);
        if (stream.size == 0) {
            // No piece at all would leave the parameter without a value.
            if (mysql_stmt_send_long_data(m_stmt, unsigned(i), "", 0))
                throw m_session->statementError(m_stmt);
            continue;
        }
        // Every piece read by the pump goes to the same parameter; a failed send throws out of the
        // callback and stops the pump.
        DbBlobStreams::pump(dtMySQL, stream, kChunk, [&](const char *data, qint64 n) {
            if (mysql_stmt_send_long_data(m_stmt, unsigned(i), data, (unsigned long)(n)))
                throw m_session->statementError(m_stmt);
        });
    }
}

void MySQLStatement::executePrepared(const QList<BoundValue> &values)
{
    if (!m_stmt)
        throw MySQLErrors::make(QStringLiteral("The statement is not prepared"), TDBErrorKind::ekOther);
    // The count is checked before binding, so a statement with two markers given three values
    // fails as ekInvalidParams without contacting the server.
    const unsigned long expected = mysql_stmt_param_count(m_stmt);
    if ((unsigned long)(values.size()) != expected)
        throw MySQLErrors::make(QStringLiteral("The statement takes %1 parameters, %2 were given")
                                    .arg(expected)
                                    .arg(values.size()),
                                TDBErrorKind::ekInvalidParams);
    bindParameters(values);
    beginTransaction();
    if (mysql_stmt_execute(m_stmt) != 0)
        throw m_session->statementError(m_stmt);

    // No result columns means a statement such as INSERT or UPDATE; the server reports the
    // affected count, and its all-ones error value is mapped to -1.
    if (mysql_stmt_field_count(m_stmt) == 0) {
        const my_ulonglong n = mysql_stmt_affected_rows(m_stmt);
        m_rowsAffected = n == my_ulonglong(-1) ? -1 : qint64(n);
        return;
    }
    // Storing the whole result on the client frees the connection for other statements and
    // supplies both the row count and the max_length values that bindResult uses.
    if (mysql_stmt_store_result(m_stmt) != 0)
        throw m_session->statementError(m_stmt);
    // Set before bindResult, so close() frees the stored result even if binding throws.
    m_hasPreparedResult = true;
    m_rowsAffected = qint64(mysql_stmt_num_rows(m_stmt));
    bindResult();
}

void MySQLStatement::bindResult()
{
    // The metadata is freed once the binds are built, so column names are copied into QStrings
    // before that.
    MYSQL_RES *meta = mysql_stmt_result_metadata(m_stmt);
    if (!meta)
        throw m_session->statementError(m_stmt);
    const unsigned int count = mysql_num_fields(meta);
    MYSQL_FIELD *fields = mysql_fetch_fields(meta);
    auto &columns = m_buffers->columns;
    auto &binds = m_buffers->columnBinds;
    columns.assign(count, Buffers::Column());
    binds.assign(count, MYSQL_BIND());
    m_names.clear();
    for (unsigned int i = 0; i < count; ++i) {
        const MYSQL_FIELD &f = fields[i];
        Buffers::Column &c = columns[i];
        MYSQL_BIND &b = binds[i];
        std::memset(&b, 0, sizeof(b));
        m_names << QString::fromUtf8(f.name, f.name_length);
        c.kind = kindOfField(f);
        c.isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
        c.decimals = f.decimals;
        switch (c.kind) {
        case MySQLColumnKind::Null:
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        case MySQLColumnKind::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &c.integer;
            b.is_unsigned = c.isUnsigned;
            break;
        case MySQLColumnKind::Double:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &c.floating;
            break;
        case MySQLColumnKind::Date:
        case MySQLColumnKind::DateTime:
        case MySQLColumnKind::Time:
            // Date and time columns keep their own field type, so the library fills the
            // MYSQL_TIME.
            b.buffer_type = f.type;
            b.buffer = &c.time;
            break;
        default: {
            // Sized from the longest value of the stored result; a longer
            // value is read by mysql_stmt_fetch_column after the fetch.
            const unsigned long size = f.max_length > 0 ? f.max_length + 1 : kInitialTextBuffer;
            // One byte more than the longest value, so even that value fits with a byte to spare:
            // a max_length of 10 gives 11 bytes.
            c.bytes.resize(qsizetype(size));
            b.buffer_type = c.kind == MySQLColumnKind::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
            b.buffer = c.bytes.data();
            b.buffer_length = size;
            break;
        }
        }
        b.length = &c.length;
        b.is_null = &c.isNull;
        // fetchPrepared detects truncation by comparing length with the buffer size; error only
        // receives the library's flag.
        b.error = &c.error;
    }
    mysql_free_result(meta);
    // A result with no columns has nothing to bind.
    if (count > 0 && mysql_stmt_bind_result(m_stmt, binds.data()))
        throw m_session->statementError(m_stmt);
}

bool MySQLStatement::fetchPrepared()
{
    // A truncated fetch is not treated as a failure, because only 1 and MYSQL_NO_DATA are handled
    // here; truncated columns are read again below.
    const int rc = mysql_stmt_fetch(m_stmt);
    if (rc == MYSQL_NO_DATA)
        return false;
    if (rc == 1)
        throw m_session->statementError(m_stmt);
    auto &columns = m_buffers->columns;
    m_row.clear();
    m_row.reserve(qsizetype(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        Buffers::Column &c = columns[i];
        // Both a NULL value and a NULL-typed column give an invalid QVariant.
        if (c.isNull || c.kind == MySQLColumnKind::Null) {
            m_row << QVariant();
            continue;
        }
        switch (c.kind) {
        case MySQLColumnKind::Integer:
            m_row << qint64(c.integer);
            break;
        case MySQLColumnKind::Double:
            m_row << c.floating;
            break;
        case MySQLColumnKind::Date:
        case MySQLColumnKind::DateTime:
        case MySQLColumnKind::Time:
            m_row << fromTime(c.kind, c.time);
            break;
        default: {
            const unsigned long have = (unsigned long)(c.bytes.size());
            const char *data = c.bytes.constData();
            QByteArray longer;
            // length reports the full value size: a 300-byte value in a 256-byte buffer has length
            // 300 and is fetched again from offset 0 into 300 bytes.
            if (c.length > have) {
                // Truncated: read the whole value into a buffer of its size.
                longer.resize(qsizetype(c.length));
                MYSQL_BIND b;
                std::memset(&b, 0, sizeof(b));
                unsigned long length = 0;
                // The same buffer type as the bound column, so the value arrives in the same form.
                b.buffer_type = m_buffers->columnBinds[i].buffer_type;
                b.buffer = longer.data();
                b.buffer_length = c.length;
                b.length = &length;
                if (mysql_stmt_fetch_column(m_stmt, &b, unsigned(i), 0) != 0)
                    throw m_session->statementError(m_stmt);
                data = longer.constData();
            }
            if (c.kind == MySQLColumnKind::Decimal)
                m_row << DbValueConversion::fromDecimalText(QByteArray(data, qsizetype(c.length)), int(c.decimals));
            else if (c.kind == MySQLColumnKind::Bits)
                m_row << fromBits(data, c.length);
            else if (c.kind == MySQLColumnKind::Text)
                m_row << QString::fromUtf8(data, qsizetype(c.length));
            else
                m_row << QByteArray(data, qsizetype(c.length));
            break;
        }
        }
    }
    return true;
}

void MySQLStatement::executeText(const QList<BoundValue> &values)
{
    // The text protocol has no markers to bind, so any value given is refused before a transaction
    // is started.
    if (!values.isEmpty())
        throw MySQLErrors::make(QStringLiteral("This statement cannot take parameters on this server"),
                                TDBErrorKind::ekInvalidParams);
    MYSQL *mysql = m_session->handle();
    beginTransaction();
    if (mysql_real_query(mysql, m_sql.constData(), (unsigned long)(m_sql.size())) != 0)
        throw m_session->connectionError();
    // NULL with a field count of zero means the statement returns no rows; NULL with columns means
    // the result could not be read.
    m_textResult = mysql_store_result(mysql);
    if (!m_textResult && mysql_field_count(mysql) != 0)
        throw m_session->connectionError();
    if (m_textResult) {
        // The stored result holds every row, so its row count serves as the affected count of a
        // query.
        m_rowsAffected = qint64(mysql_num_rows(m_textResult));
        const unsigned int count = mysql_num_fields(m_textResult);
        MYSQL_FIELD *fields = mysql_fetch_fields(m_textResult);
        for (unsigned int i = 0; i < count; ++i)
            m_names << QString::fromUtf8(fields[i].name, fields[i].name_length);
    } else {
        const my_ulonglong n = mysql_affected_rows(mysql);
        m_rowsAffected = n == my_ulonglong(-1) ? -1 : qint64(n);
    }
    // Further results (procedures) are dropped so the connection is free.
    while (mysql_more_results(mysql)) {
        // mysql_next_result returns 0 when another result follows, -1 when none does, and above 0
        // on an error.
        if (mysql_next_result(mysql) > 0)
            throw m_session->connectionError();
        if (MYSQL_RES *more = mysql_store_result(mysql))
            mysql_free_result(more);
    }
}

bool MySQLStatement::fetchText()
{
    // NULL means the rows are exhausted.
    MYSQL_ROW row = mysql_fetch_row(m_textResult);
    if (!row)
        return false;
    const unsigned int count = mysql_num_fields(m_textResult);
    // The lengths are needed because binary values may contain zero bytes and are not ended by a
    // terminator.
    const unsigned long *lengths = mysql_fetch_lengths(m_textResult);
    MYSQL_FIELD *fields = mysql_fetch_fields(m_textResult);
    m_row.clear();
    for (unsigned int i = 0; i < count; ++i)
        m_row << (row[i] ? fromText(kindOfField(fields[i]), fields[i], row[i], lengths[i]) : QVariant());
    return true;
}

bool MySQLStatement::fetch()
{
    // Cleared first, so a false return leaves no stale row.
    m_row.clear();
    if (m_textResult)
        return fetchText();
    if (m_hasPreparedResult)
        return fetchPrepared();
    // Neither result is held: the statement returned no rows, or nothing has run since close().
    return false;
}

void MySQLStatement::close()
{
    m_names.clear();
    m_row.clear();
    if (m_textResult) {
        mysql_free_result(m_textResult);
        m_textResult = nullptr;
    }
    // Once the session has disconnected, no result calls are made through the statement handle.
    if (m_stmt && m_hasPreparedResult && m_session->isOpen()) {
        mysql_stmt_free_result(m_stmt);
        // Results after the first (procedures) are dropped, so the
        // connection is free for the next statement.
        while (mysql_stmt_more_results(m_stmt) && mysql_stmt_next_result(m_stmt) == 0)
            mysql_stmt_free_result(m_stmt);
    }
    // Reset so fetch() returns false until the next execute stores a result.
    m_hasPreparedResult = false;
}
