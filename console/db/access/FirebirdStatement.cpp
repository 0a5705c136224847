/*
 * Runs one SQL statement of a FirebirdBackend within a FirebirdTransaction and serves its result
 * row by row. prepare() compiles the text, keeps the input and output metadata, records each
 * output column's type and buffer offsets, and allocates a zeroed output buffer. execute() builds
 * an input message from the bound values, then either opens a cursor or runs the statement once,
 * leaving a possible singleton row in the buffer. fetch() refills the buffer and decodeRow() turns
 * it into QVariants, deferring blob columns until value() asks for them. detach() and
 * transactionGone() release every interface and drop the pointer, after which transaction() throws
 * and prepare() reports a closed connection.
 */
#include "FirebirdStatement.h"

#include "DbBlobStream.h"
#include "DbValueConversion.h"
#include "FirebirdBackend.h"
#include "FirebirdErrors.h"
#include "FirebirdTransaction.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstring>

using namespace Firebird;

namespace {

constexpr unsigned kDialect = 3;
constexpr unsigned kCharSetNone = 0;
constexpr unsigned kCharSetOctets = 1;
constexpr unsigned kCharSetUtf8 = 4;
// Longest text sent as VARCHAR; longer text goes as a text blob.
constexpr int kMaxVarchar = 32765;
// Size of each blob segment written by buildInput and of the chunk readBlob reads into.
constexpr unsigned kSegment = 32768;

// Statement types of isc_info_sql_stmt_* that change rows.
bool countsRows(unsigned type)
{
    // Only these types get their count from getAffectedRecords in execute(). Other statements
    // without a cursor report 0, and cursor statements keep -1.
    return type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update
        || type == isc_info_sql_stmt_delete || type == isc_info_sql_stmt_exec_procedure;
}

// Bytes per character of a character set (for CHAR columns, which the server
// pads to their length in bytes).
unsigned bytesPerChar(unsigned charSet)
{
    // Used to trim CHAR padding in decodeRow. A UTF8 CHAR(10) arrives as 40 bytes, and 40 / 4 = 10
    // characters are kept.
    switch (charSet) {
    case kCharSetUtf8:
        return 4;
    case 3: // UNICODE_FSS
        return 3;
    default:
        return 1;
    }
}

// The forms a parameter can travel in. buildInput turns Text and Binary into their blob forms when
// the payload exceeds kMaxVarchar bytes.
enum class SendAs { Null, Text, TextBlob, Binary, BinaryBlob, StreamBlob, Int64, Double, Timestamp, Date, Time, Boolean };

// How one value travels, from its declared type (or for Auto its QVariant
// type) and the type the server expects for the marker.
SendAs sendAs(const BoundValue &b, unsigned serverType, int serverSubType)
{
    const QVariant &v = b.value;
    // A null value travels as NULL whatever its declared type.
    if (v.isNull())
        return SendAs::Null;
    const bool serverBlob = serverType == SQL_BLOB;
    // Auto takes its type from the QVariant through paramTypeOf, while a declared type overrides
    // it. A declared WideString aimed at a blob marker is always a text blob, whatever the blob's
    // subtype.
    const TParamType type = b.type == TParamType::Auto ? DbValueConversion::paramTypeOf(v) : b.type;
    switch (type) {
    case TParamType::WideString:
        // Text without a declared type follows the blob's subtype: binary unless TEXT.
        if (b.type == TParamType::Auto && serverBlob)
            return serverSubType == 1 ? SendAs::TextBlob : SendAs::BinaryBlob;
        return serverBlob ? SendAs::TextBlob : SendAs::Text;
    case TParamType::Memo:
        return SendAs::TextBlob;
    case TParamType::Blob:
        return serverBlob ? SendAs::BinaryBlob : SendAs::Binary;
    case TParamType::BlobStream:
        return SendAs::StreamBlob;
    case TParamType::Integer:
        // Integer becomes Boolean only for a BOOLEAN marker, so 1 bound to a BOOLEAN column
        // travels as one byte.
        return serverType == SQL_BOOLEAN ? SendAs::Boolean : SendAs::Int64;
    case TParamType::Float:
        return SendAs::Double;
    case TParamType::DateTime:
        // A QDate or a QTime picks the matching narrower type. Any other value, such as a
        // QDateTime or a string, travels as a timestamp.
        if (v.metaType().id() == QMetaType::QDate)
            return SendAs::Date;
        if (v.metaType().id() == QMetaType::QTime)
            return SendAs::Time;
        return SendAs::Timestamp;
    case TParamType::Auto:
        break;
    }
    // The Auto case breaks out of the switch, so such a value is sent as text.
    return SendAs::Text;
}

} // namespace

FirebirdStatement::FirebirdStatement(FirebirdBackend *backend, FirebirdTransaction *transaction)
    : m_backend(backend), m_transaction(transaction)
{
}

FirebirdStatement::~FirebirdStatement()
{
    // Interfaces are freed while the backend is still known. After detach(true) the backend
    // pointer is null and is not told.
    releaseStatement();
    if (m_backend)
        m_backend->forgetStatement(this);
}

void FirebirdStatement::closeCursor() noexcept
{
    // Cleared even without a cursor, so a pending singleton row is dropped as well.
    m_singletonRow = false;
    if (!m_cursor)
        return;
    try {
        FbStatus fs;
        auto *st = fs.get();
        // When close fails, the code below releases the interface instead, so m_cursor is null on
        // every path.
        m_cursor->close(st); // releases the interface on success
        m_cursor = nullptr;
        return;
    } catch (...) {
    }
    // The transaction ended under the cursor, or the connection is gone.
    m_cursor->release();
    m_cursor = nullptr;
}

void FirebirdStatement::releaseStatement() noexcept
{
    // The cursor goes first, then both metadata objects, then the statement. The layout and row
    // state are cleared too, so fetch() and value() find nothing afterwards.
    closeCursor();
    if (m_inMeta) {
        m_inMeta->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    if (m_statement) {
        try {
            FbStatus fs;
            auto *st = fs.get();
            // As with the cursor, a failed free falls back to release, and the handle is nulled
            // either way.
            m_statement->free(st); // releases the interface on success
            m_statement = nullptr;
        } catch (...) {
            m_statement->release();
            m_statement = nullptr;
        }
    }
    m_columns.clear();
    m_row.clear();
    m_blobColumns.clear();
    m_outBuffer.clear();
}

void FirebirdStatement::detach(bool backendGone)
{
    releaseStatement();
    // Without backendGone the backend pointer is kept, so execute() can prepare the stored text
    // again. With it, later prepare() calls throw.
    if (backendGone)
        m_backend = nullptr;
}

void FirebirdStatement::transactionGone(FirebirdTransaction *transaction)
{
    // Only the end of this statement's own transaction affects it; any other transaction's end is
    // ignored.
    if (m_transaction != transaction)
        return;
    releaseStatement();
    m_transaction = nullptr;
}

FirebirdTransaction *FirebirdStatement::transaction() const
{
    // Thrown as DbException of kind ekOther by everything that needs the transaction once it is
    // gone.
    if (!m_transaction)
        throw FirebirdErrors::error(QStringLiteral("The transaction of the statement is gone"));
    return m_transaction;
}

void FirebirdStatement::prepare(const QString &sql)
{
    releaseStatement();
    // Stored before anything can throw, so a later execute() retries this text even if preparing
    // fails.
    m_sql = sql;
    m_rowsAffected = -1;
    if (!m_backend)
        throw FirebirdErrors::error(QStringLiteral("The connection of the statement is closed"));
    IAttachment *att = m_backend->requireAttachment();
    ITransaction *tra = transaction()->handle();
    m_backend->call([&] {
        FbStatus fs;
        auto *st = fs.get();
        const QByteArray text = sql.toUtf8();
        // The text is sent as UTF-8 with dialect 3, and the metadata comes back with the prepare.
        m_statement = att->prepare(st, tra, unsigned(text.size()), text.constData(), kDialect,
                                   IStatement::PREPARE_PREFETCH_METADATA);
        m_type = m_statement->getType(st);
        m_hasCursor = (m_statement->getFlags(st) & IStatement::FLAG_HAS_CURSOR) != 0;
        m_inMeta = m_statement->getInputMetadata(st);
        m_outMeta = m_statement->getOutputMetadata(st);
        const unsigned n = m_outMeta->getCount(st);
        for (unsigned i = 0; i < n; ++i) {
            Column c;
            const char *alias = m_outMeta->getAlias(st, i);
            // The alias wins when it is non-empty, otherwise the field name is used: SELECT ID AS
            // K names the column K.
            c.name = QString::fromUtf8(alias && *alias ? alias : m_outMeta->getField(st, i));
            c.type = m_outMeta->getType(st, i);
            c.subType = m_outMeta->getSubType(st, i);
            c.scale = m_outMeta->getScale(st, i);
            c.length = m_outMeta->getLength(st, i);
            c.charSet = m_outMeta->getCharSet(st, i);
            // decodeRow reads each value and its null flag at these offsets in m_outBuffer.
            c.offset = m_outMeta->getOffset(st, i);
            c.nullOffset = m_outMeta->getNullOffset(st, i);
            m_columns.append(c);
        }
        // The buffer is sized to the output message and reused by every fetch or singleton
        // execute.
        m_outBuffer = QByteArray(int(m_outMeta->getMessageLength(st)), '\0');
    });
}

// Builds the input message: the server's description of the markers with
// the types changed to the ones the values travel in; the engine converts
// them to the markers' own types.
IMessageMetadata *FirebirdStatement::buildInput(const QList<BoundValue> &values, ITransaction *tra,
                                                QByteArray *buffer)
{
    FbStatus fs;
    auto *st = fs.get();
    const unsigned count = m_inMeta->getCount(st);
    // One value per marker is required: 3 markers with 2 values throws ekInvalidParams before
    // anything is sent.
    if (unsigned(values.size()) != count) {
        throw FirebirdErrors::error(QStringLiteral("The statement has %1 parameters, %2 values were given")
                                        .arg(count)
                                        .arg(values.size()),
                                    TDBErrorKind::ekInvalidParams);
    }
    IUtil *util = FirebirdErrors::master()->getUtilInterface();

    QList<SendAs> kinds;
    QList<QByteArray> bytes; // text and binary payloads
    // The builder starts as a copy of the server's marker description, and each non-null marker's
    // type is then replaced. The engine converts back to the marker's own type.
    IMetadataBuilder *builder = m_inMeta->getBuilder(st);
    IMessageMetadata *meta = nullptr;
    try {
        for (unsigned i = 0; i < count; ++i) {
            const BoundValue &b = values.at(int(i));
            const SendAs kind = sendAs(b, m_inMeta->getType(st, i), m_inMeta->getSubType(st, i));
            QByteArray payload;
            SendAs k = kind;
            // Only the text and binary forms carry a payload; text is encoded as UTF-8 first.
            if (k == SendAs::Text || k == SendAs::TextBlob)
                payload = b.value.toString().toUtf8();
            else if (k == SendAs::Binary || k == SendAs::BinaryBlob)
                payload = b.value.toByteArray();
            // The limit counts bytes, not characters. 40000 bytes of UTF-8 exceed 32765 and go as
            // a text blob instead of a VARCHAR.
            if (k == SendAs::Text && payload.size() > kMaxVarchar)
                k = SendAs::TextBlob;
            if (k == SendAs::Binary && payload.size() > kMaxVarchar)
                k = SendAs::BinaryBlob;
            kinds.append(k);
            bytes.append(payload);

            // Every replaced type gets scale 0, so numbers travel unscaled and the engine applies
            // the marker's scale.
            auto set = [&](unsigned type, unsigned length, int subType = 0, unsigned charSet = 0) {
                builder->setType(st, i, type);
                builder->setLength(st, i, length);
                builder->setSubType(st, i, subType);
                builder->setScale(st, i, 0);
                builder->setCharSet(st, i, charSet);
            };
            switch (k) {
            case SendAs::Null:
                break; // the server's own type, with the NULL flag set
            case SendAs::Text:
                set(SQL_VARYING, unsigned(qMax<qsizetype>(1, payload.size())), 0, kCharSetUtf8);
                break;
            case SendAs::Binary:
                set(SQL_VARYING, unsigned(qMax<qsizetype>(1, payload.size())), 0, kCharSetNone);
                break;
            case SendAs::TextBlob:
                set(SQL_BLOB, sizeof(ISC_QUAD), 1, kCharSetUtf8);
                break;
            case SendAs::BinaryBlob:
            case SendAs::StreamBlob:
                set(SQL_BLOB, sizeof(ISC_QUAD), 0, kCharSetNone);
                break;
            case SendAs::Int64:
                set(SQL_INT64, sizeof(ISC_INT64));
                break;
            case SendAs::Double:
                set(SQL_DOUBLE, sizeof(double));
                break;
            case SendAs::Timestamp:
                set(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
                break;
            case SendAs::Date:
                set(SQL_TYPE_DATE, sizeof(ISC_DATE));
                break;
            case SendAs::Time:
                set(SQL_TYPE_TIME, sizeof(ISC_TIME));
                break;
            case SendAs::Boolean:
                set(SQL_BOOLEAN, 1);
                break;
            }
        }
        meta = builder->getMetadata(st);
    } catch (...) {
        builder->release();
        throw;
    }
    // The builder is released on both paths. meta is owned from here on: the catch below releases
    // it, and otherwise the caller does.
    builder->release();

    try {
        *buffer = QByteArray(int(meta->getMessageLength(st)), '\0');
        unsigned char *msg = reinterpret_cast<unsigned char *>(buffer->data());
        IAttachment *att = m_backend->requireAttachment();
        for (unsigned i = 0; i < count; ++i) {
            const QVariant &v = values.at(int(i)).value;
            unsigned char *field = msg + meta->getOffset(st, i);
            auto *nullFlag = reinterpret_cast<short *>(msg + meta->getNullOffset(st, i));
            *nullFlag = 0;
            const QByteArray &payload = bytes.at(int(i));
            switch (kinds.at(int(i))) {
            case SendAs::Null:
                *nullFlag = -1;
                break;
            case SendAs::Text:
            case SendAs::Binary: {
                // A 2-byte length prefix, then the bytes. The payload fits the length because
                // larger payloads were switched to blobs above.
                const auto len = static_cast<unsigned short>(payload.size());
                std::memcpy(field, &len, sizeof(len));
                std::memcpy(field + sizeof(len), payload.constData(), size_t(payload.size()));
                break;
            }
            case SendAs::TextBlob:
            case SendAs::BinaryBlob: {
                ISC_QUAD id;
                // The blob is created in the statement's transaction, and its id is copied into
                // the message only after a successful close.
                IBlob *blob = att->createBlob(st, tra, &id, 0, nullptr);
                try {
                    // Written in kSegment pieces: 70000 bytes go as 32768, 32768 and 4464.
                    for (qsizetype pos = 0; pos < payload.size(); pos += kSegment) {
                        const unsigned n = unsigned(qMin<qsizetype>(kSegment, payload.size() - pos));
                        blob->putSegment(st, n, payload.constData() + pos);
                    }
                    blob->close(st); // releases the interface on success
                } catch (...) {
                    blob->release();
                    throw;
                }
                std::memcpy(field, &id, sizeof(id));
                break;
            }
            case SendAs::StreamBlob: {
                // Segment by segment from the device: the data never lies in memory whole.
                ISC_QUAD id;
                IBlob *blob = att->createBlob(st, tra, &id, 0, nullptr);
                try {
                    // On any failure while pumping, the blob is cancelled rather than closed, so a
                    // partly written blob is discarded. If cancel fails, the reference is
                    // released.
                    DbBlobStreams::pump(dtFirebird, DbBlobStreams::fromValue(v), kSegment,
                                        [&](const char *data, qint64 n) { blob->putSegment(st, unsigned(n), data); });
                    blob->close(st); // releases the interface on success
                } catch (...) {
                    try {
                        FbStatus cancelStatus;
                        blob->cancel(cancelStatus.get()); // releases the interface on success
                    } catch (...) {
                        blob->release();
                    }
                    throw;
                }
                std::memcpy(field, &id, sizeof(id));
                break;
            }
            case SendAs::Int64: {
                // A string is parsed as a double and rounded half away from zero, so "2.5" becomes
                // 3. Other values convert through toLongLong.
                const ISC_INT64 x = v.metaType().id() == QMetaType::QString
                                        ? ISC_INT64(std::llround(v.toDouble()))
                                        : ISC_INT64(v.toLongLong());
                std::memcpy(field, &x, sizeof(x));
                break;
            }
            case SendAs::Double: {
                const double x = v.toDouble();
                std::memcpy(field, &x, sizeof(x));
                break;
            }
            case SendAs::Boolean:
                *field = v.toBool() ? 1 : 0;
                break;
            case SendAs::Timestamp: {
                const QDateTime dt = v.toDateTime();
                ISC_TIMESTAMP ts;
                // The time fraction counts ten-thousandths of a second, so 123 ms is encoded as
                // 1230.
                ts.timestamp_date = util->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()),
                                                     unsigned(dt.date().day()));
                ts.timestamp_time = util->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                                     unsigned(dt.time().second()),
                                                     unsigned(dt.time().msec()) * 10);
                std::memcpy(field, &ts, sizeof(ts));
                break;
            }
            case SendAs::Date: {
                const QDate d = v.toDate();
                const ISC_DATE x = util->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
                std::memcpy(field, &x, sizeof(x));
                break;
            }
            case SendAs::Time: {
                const QTime t = v.toTime();
                const ISC_TIME x = util->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                                    unsigned(t.msec()) * 10);
                std::memcpy(field, &x, sizeof(x));
                break;
            }
            }
        }
    } catch (...) {
        meta->release();
        throw;
    }
    return meta;
}

void FirebirdStatement::execute(const QList<BoundValue> &values)
{
    // Results of any earlier run are dropped; the count stays -1 until it is known.
    closeCursor();
    m_row.clear();
    m_blobColumns.clear();
    m_rowsAffected = -1;
    if (!m_statement) {
        if (m_sql.isEmpty())
            throw FirebirdErrors::error(QStringLiteral("No statement prepared"));
        // After releaseStatement() (through detach, or a transaction's end) the stored text is
        // prepared again.
        prepare(m_sql);
    }

    // COMMIT and ROLLBACK end the statement's own transaction object, so the
    // next use starts a new one (the client library would otherwise end the
    // transaction behind our back).
    if (m_type == isc_info_sql_stmt_commit) {
        transaction()->commit();
        m_rowsAffected = 0;
        return;
    }
    if (m_type == isc_info_sql_stmt_rollback) {
        transaction()->rollback();
        m_rowsAffected = 0;
        return;
    }
    if (m_type == isc_info_sql_stmt_start_trans) {
        transaction()->start();
        m_rowsAffected = 0;
        return;
    }

    ITransaction *tra = transaction()->handle();
    m_backend->call([&] {
        FbStatus fs;
        auto *st = fs.get();
        QByteArray in;
        // The input message is built inside the backend call, and inMeta is released on both paths
        // below.
        IMessageMetadata *inMeta = buildInput(values, tra, &in);
        try {
            // Statements with a cursor are opened for fetch(). Others run once, and any output
            // lands in m_outBuffer.
            if (m_hasCursor) {
                m_cursor = m_statement->openCursor(st, tra, inMeta, in.data(), m_outMeta, 0);
            } else {
                const bool hasOutput = !m_columns.isEmpty();
                m_statement->execute(st, tra, inMeta, in.data(), hasOutput ? m_outMeta : nullptr,
                                     hasOutput ? m_outBuffer.data() : nullptr);
                // The single output row already sits in the buffer; the next fetch() decodes it
                // without a server call.
                m_singletonRow = hasOutput;
            }
            // Counting statements report the server's affected-record count. Other statements
            // without a cursor report 0, and a cursor statement keeps -1.
            if (countsRows(m_type))
                m_rowsAffected = qint64(m_statement->getAffectedRecords(st));
            else if (!m_hasCursor)
                m_rowsAffected = 0;
        } catch (...) {
            inMeta->release();
            throw;
        }
        inMeta->release();
    });
}

QString FirebirdStatement::columnName(int index) const
{
    // An index out of range gives an empty name instead of throwing.
    return index >= 0 && index < m_columns.size() ? m_columns.at(index).name : QString();
}

bool FirebirdStatement::fetch()
{
    m_row.clear();
    m_blobColumns.clear();
    // The first fetch after a singleton execute returns that row; the next finds no cursor and
    // returns false.
    if (m_singletonRow) {
        m_singletonRow = false;
        decodeRow();
        return true;
    }
    if (!m_cursor)
        return false;
    const bool got = m_backend->call([&] {
        FbStatus fs;
        auto *st = fs.get();
        // Any result other than RESULT_OK ends the result set, and the cursor is closed so later
        // fetches return false at once.
        return m_cursor->fetchNext(st, m_outBuffer.data()) == IStatus::RESULT_OK;
    });
    if (!got) {
        closeCursor();
        return false;
    }
    decodeRow();
    return true;
}

QVariant FirebirdStatement::value(int index) const
{
    if (index < 0 || index >= m_row.size())
        return QVariant();
    // A blob is read on the first value() call for it and cached in m_row. Its id is only valid
    // until the next fetch overwrites the buffer.
    if (m_blobColumns.contains(index))
        loadBlob(index);
    return m_row.at(index);
}

void FirebirdStatement::loadBlob(int index) const
{
    // The index is removed before reading, so a read that throws leaves the column null for later
    // value() calls rather than reading again.
    m_blobColumns.removeOne(index);
    const Column &c = m_columns.at(index);
    const QByteArray data = readBlob(m_outBuffer.constData() + c.offset);
    // Subtype 1 is decoded as UTF-8 text; any other subtype stays raw bytes.
    if (c.subType == 1)
        m_row[index] = QString::fromUtf8(data);
    else
        m_row[index] = data;
}

void FirebirdStatement::close()
{
    closeCursor();
    m_row.clear();
    m_blobColumns.clear();
}

QByteArray FirebirdStatement::readBlob(const void *blobId) const
{
    ISC_QUAD id;
    std::memcpy(&id, blobId, sizeof(id));
    IAttachment *att = m_backend->requireAttachment();
    ITransaction *tra = transaction()->handle();
    // Reading uses the statement's transaction and throws if that transaction is gone.
    return m_backend->call([&] {
        FbStatus fs;
        auto *st = fs.get();
        QByteArray data;
        IBlob *blob = att->openBlob(st, tra, &id, 0, nullptr);
        try {
            char chunk[kSegment];
            for (;;) {
                unsigned got = 0;
                const int rc = blob->getSegment(st, sizeof(chunk), chunk, &got);
                // RESULT_SEGMENT marks a partly returned segment and is appended like a full one.
                // Any other result ends the blob.
                if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT)
                    break;
                data.append(chunk, qsizetype(got));
            }
            blob->close(st); // releases the interface on success
        } catch (...) {
            blob->release();
            throw;
        }
        return data;
    });
}

void FirebirdStatement::decodeRow()
{
    // Appends to m_row, which every caller clears first, so the values line up with m_columns by
    // index.
    IUtil *util = FirebirdErrors::master()->getUtilInterface();
    const auto *msg = reinterpret_cast<const unsigned char *>(m_outBuffer.constData());
    m_row.reserve(m_columns.size());
    for (const Column &c : std::as_const(m_columns)) {
        short isNull = 0;
        std::memcpy(&isNull, msg + c.nullOffset, sizeof(isNull));
        if (isNull) {
            m_row.append(QVariant());
            continue;
        }
        const unsigned char *p = msg + c.offset;
        // A negative scale turns the integer into a double: 12345 with scale -2 gives 123.45.
        // Scale 0 stays an integer.
        auto scaled = [&](qint64 x) -> QVariant {
            if (c.scale < 0)
                return double(x) / std::pow(10.0, -c.scale);
            return x;
        };
        switch (c.type) {
        case SQL_VARYING: {
            unsigned short len = 0;
            std::memcpy(&len, p, sizeof(len));
            const char *s = reinterpret_cast<const char *>(p + sizeof(len));
            // OCTETS columns come back as bytes; every other character set is decoded as UTF-8.
            if (c.charSet == kCharSetOctets)
                m_row.append(QByteArray(s, len));
            else
                m_row.append(QString::fromUtf8(s, len));
            break;
        }
        case SQL_TEXT: {
            const char *s = reinterpret_cast<const char *>(p);
            if (c.charSet == kCharSetOctets) {
                m_row.append(QByteArray(s, int(c.length)));
            } else {
                // CHAR(n) comes padded to n characters' worth of bytes.
                QString text = QString::fromUtf8(s, int(c.length));
                // A UTF8 CHAR(3) holding "ab" arrives as 12 bytes: "ab" plus 10 spaces, cut to 12
                // / 4 = 3 characters, "ab ".
                const int chars = int(c.length / bytesPerChar(c.charSet));
                if (text.size() > chars)
                    text.truncate(chars);
                m_row.append(text);
            }
            break;
        }
        case SQL_SHORT: {
            qint16 x;
            std::memcpy(&x, p, sizeof(x));
            m_row.append(scaled(x));
            break;
        }
        case SQL_LONG: {
            qint32 x;
            std::memcpy(&x, p, sizeof(x));
            m_row.append(scaled(x));
            break;
        }
        case SQL_INT64: {
            qint64 x;
            std::memcpy(&x, p, sizeof(x));
            m_row.append(scaled(x));
            break;
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, p, sizeof(x));
            m_row.append(double(x));
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, p, sizeof(x));
            m_row.append(x);
            break;
        }
        case SQL_BOOLEAN:
            // Returned as the integer 0 or 1, the same form an Integer parameter uses to reach a
            // BOOLEAN marker.
            m_row.append(qint64(*p ? 1 : 0));
            break;
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof(ts));
            unsigned y, mo, d, h, mi, s, frac;
            util->decodeDate(ts.timestamp_date, &y, &mo, &d);
            util->decodeTime(ts.timestamp_time, &h, &mi, &s, &frac);
            // The fraction is in ten-thousandths of a second, so 1230 becomes 123 ms.
            m_row.append(QDateTime(QDate(int(y), int(mo), int(d)), QTime(int(h), int(mi), int(s), int(frac / 10))));
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE x;
            std::memcpy(&x, p, sizeof(x));
            unsigned y, mo, d;
            util->decodeDate(x, &y, &mo, &d);
            m_row.append(QDate(int(y), int(mo), int(d)));
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME x;
            std::memcpy(&x, p, sizeof(x));
            unsigned h, mi, s, frac;
            util->decodeTime(x, &h, &mi, &s, &frac);
            m_row.append(QTime(int(h), int(mi), int(s), int(frac / 10)));
            break;
        }
        case SQL_BLOB:
            // The blob id stays in the output buffer until the next fetch.
            m_blobColumns.append(int(m_row.size()));
            m_row.append(QVariant());
            break;
        default: // arrays and types this layer does not read
            m_row.append(QVariant());
            break;
        }
    }
}
