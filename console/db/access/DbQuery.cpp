/*
 * Runs SQL through a prepared backend statement and reads its result row by row. setSQL keeps text
 * with named markers; prepareIfNeeded expands escapes for the connection's engine, turns markers
 * positional while recording their names, and prepares again only when that text changed.
 * boundValues matches each marker to a parameter by name, ignoring case. execSQL and execute run
 * statements whose rows are not read, while open and next walk a result either straight from the
 * cursor or from a buffer filled at once. Every run's errors pass through runGuarded to the exec
 * hook and then the connection's hook.
 */
#include "DbQuery.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "SqlEscapes.h"

void DbParam::setArrayValue(int row, const QVariant &v)
{
    if (row < 0)
        return;
    // Rows skipped in between stay null: an array of size 2 set at row 4 grows to size 5 with rows
    // 2 and 3 null.
    if (m_array.size() <= row)
        m_array.resize(row + 1);
    m_array[row] = v;
}

namespace {

QString rightTrimmed(const QString &s)
{
    qsizetype n = s.size();
    // Only spaces are stripped, not tabs or other whitespace; the same string comes back when
    // nothing was trimmed.
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return n == s.size() ? s : s.left(n);
}

DbException notOpen(TDriverType type)
{
    return DbException(type, QStringLiteral("The connection is not open"));
}

} // namespace

DbQuery::DbQuery(DbConnection *connection, DbTransaction *transaction)
    : m_connection(connection)
    , m_transaction(transaction)
{
    // The connection keeps this list so that its close and destruction can release or detach the
    // query's statement.
    if (m_connection)
        m_connection->m_queries.append(this);
}

DbQuery::~DbQuery()
{
    releaseStatement();
    if (m_connection)
        m_connection->m_queries.removeOne(this);
}

void DbQuery::setTransaction(DbTransaction *t)
{
    if (t == m_transaction)
        return;
    // The prepared statement was made for the old transaction, so the next run prepares again
    // under t.
    releaseStatement();
    m_transaction = t;
}

void DbQuery::setSQL(const QString &sql)
{
    if (m_active)
        close();
    m_sql = sql;
    // Parameters that the new text still names keep their values.
    QStringList names;
    SqlEscapes::toPositional(sql, &names);
    // Example: parameters A and B with new text naming only :a keep A and drop B.
    m_params.removeIf([&](const DbParam &p) { return !names.contains(p.name(), Qt::CaseInsensitive); });
    m_stmt.reset();
    m_preparedText.clear();
}

QString DbQuery::expandedSQL() const
{
    const TDriverType type = m_connection ? m_connection->driverType() : dtMSSQL;
    return SqlEscapes::toPositional(SqlEscapes::expand(m_sql, type), nullptr);
}

DbParam &DbQuery::paramByName(const QString &name)
{
    for (DbParam &p : m_params)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    m_params.append(DbParam(name));
    return m_params.last();
}

QList<DbParam> DbQuery::params() const
{
    return m_params;
}

void DbQuery::clearParams()
{
    m_params.clear();
}

void DbQuery::releaseStatement()
{
    // Only an open cursor is closed; errors are ignored because this also runs from the destructor
    // and from the connection's close.
    if (m_stmt && m_active) {
        try {
            m_stmt->close();
        } catch (...) {
        }
    }
    m_stmt.reset();
    m_preparedText.clear();
    m_active = false;
    m_eof = true;
    m_row.clear();
    m_buffer.clear();
}

void DbQuery::prepareIfNeeded()
{
    if (!m_connection)
        throw notOpen(dtMSSQL);
    DbBackend *backend = m_connection->backend();
    if (!backend || !backend->isOpen())
        throw notOpen(m_connection->driverType());
    // The text is rebuilt on every run because the expansion follows the connection's current
    // driver type; m_markerNames is refreshed even when the statement is reused.
    const QString text = SqlEscapes::toPositional(SqlEscapes::expand(m_sql, m_connection->driverType()), &m_markerNames);
    if (m_stmt && text == m_preparedText)
        return;
    m_stmt.reset();
    m_preparedText.clear();
    // A query without its own transaction uses the connection's default one, created on first use.
    DbTransaction *tx = m_transaction ? m_transaction : m_connection->defaultTransaction();
    auto stmt = backend->createStatement(tx->backendTransaction());
    stmt->prepare(text);
    m_stmt = std::move(stmt);
    m_preparedText = text;
}

void DbQuery::runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbException &e) {
        const ErrorAction action = m_execHook ? m_execHook(e) : ErrorAction::Raise;
        // With the connection gone there is no connection hook to ask, so the error is rethrown
        // after the exec hook has seen it.
        if (!m_connection)
            throw;
        if (action == ErrorAction::Fail) {
            // Stop with failure: the connection's hook still sees the error,
            // but it cannot turn the failed statement into a success.
            m_connection->handleError(e);
            throw;
        }
        // Otherwise the connection's hook decides: a swallowed error ends the run as if it had
        // succeeded.
        if (!m_connection->handleError(e))
            throw;
    }
}

QList<BoundValue> DbQuery::boundValues(int row) const
{
    QList<BoundValue> values;
    values.reserve(m_markerNames.size());
    // One value per marker in text order, so a name used twice is bound twice; a marker with no
    // matching parameter gets a default BoundValue.
    for (const QString &name : m_markerNames) {
        BoundValue v;
        for (const DbParam &p : m_params) {
            if (p.name().compare(name, Qt::CaseInsensitive) == 0) {
                v.type = p.dataType();
                // A negative row binds the single value; any other row binds that element of the
                // parameter's array.
                v.value = row < 0 ? p.value() : p.arrayValue(row);
                break;
            }
        }
        values.append(v);
    }
    return values;
}

void DbQuery::execSQL()
{
    if (m_active)
        close();
    m_rowsAffected = -1;
    runGuarded([&] {
        prepareIfNeeded();
        m_stmt->execute(boundValues(-1));
        m_rowsAffected = m_stmt->rowsAffected();
        // Rows that the statement returned are never read here, so its cursor is closed at once.
        if (m_stmt->columnCount() > 0)
            m_stmt->close();
    });
}

void DbQuery::execute(int times, int offset)
{
    if (m_active)
        close();
    m_rowsAffected = 0;
    // Rows offset to times - 1 are run; with times <= offset nothing runs and rowsAffected stays
    // 0.
    if (times <= offset)
        return;
    runGuarded([&] {
        prepareIfNeeded();
        // Example: times 10, offset 2, arrayDmlSize 3 runs batches of rows 2-4, 5-7 and 8-9; with
        // arrayDmlSize 0 all eight rows go in one batch.
        const qint64 batchSize = m_fetch.arrayDmlSize > 0 ? m_fetch.arrayDmlSize : times - offset;
        for (qint64 start = qMax(0, offset); start < times; start += batchSize) {
            const qint64 end = qMin<qint64>(start + batchSize, times);
            QList<QList<BoundValue>> rows;
            rows.reserve(end - start);
            for (qint64 r = start; r < end; ++r)
                rows.append(boundValues(int(r)));
            m_rowsAffected += m_stmt->executeBatch(rows);
        }
    });
}

void DbQuery::readRow()
{
    const int n = m_stmt->columnCount();
    m_row.resize(n);
    for (int i = 0; i < n; ++i) {
        QVariant v = m_stmt->value(i);
        if (m_fetch.trimStrings && v.typeId() == QMetaType::QString)
            v = rightTrimmed(v.toString());
        m_row[i] = std::move(v);
    }
}

void DbQuery::open()
{
    if (m_active)
        close();
    m_rowsAffected = -1;
    runGuarded([&] {
        prepareIfNeeded();
        m_stmt->execute(boundValues(-1));
        m_columns.clear();
        // Name lookups cached for the previous result are dropped, since column positions may
        // differ now.
        m_lookupOrder.clear();
        m_lookups.clear();
        m_nextLookup = 0;
        m_columnNames.clear();
        const int n = m_stmt->columnCount();
        for (int i = 0; i < n; ++i) {
            const QString name = m_stmt->columnName(i);
            m_columnNames << name;
            // Keys are upper-cased for lookup ignoring case; with duplicate column names the first
            // index wins.
            if (!m_columns.contains(name.toUpper()))
                m_columns.insert(name.toUpper(), i);
        }
        m_active = true;
        m_buffer.clear();
        if (m_fetch.fetchAll) {
            // Read the whole result now and free the engine's cursor.
            while (m_stmt->fetch()) {
                readRow();
                m_buffer.append(m_row);
            }
            m_stmt->close();
            // The first row is moved out of the buffer into m_row, so the buffer holds only the
            // rows after the current one.
            m_eof = m_buffer.isEmpty();
            if (!m_eof)
                m_row = m_buffer.takeFirst();
        } else {
            // A statement without columns counts as an empty result without a fetch.
            m_eof = n == 0 || !m_stmt->fetch();
            if (!m_eof)
                readRow();
        }
    });
}

void DbQuery::next()
{
    if (!m_active || m_eof)
        return;
    if (m_fetch.fetchAll) {
        // At eof m_row is emptied, so field() and fieldByName() give null QVariants.
        m_eof = m_buffer.isEmpty();
        m_row = m_eof ? QList<QVariant>() : m_buffer.takeFirst();
        return;
    }
    runGuarded([&] {
        m_eof = !m_stmt->fetch();
        if (!m_eof)
            readRow();
    });
}

void DbQuery::close()
{
    if (m_active && m_stmt) {
        try {
            m_stmt->close();
        } catch (const DbException &e) {
            // Errors reach the connection's hook but are never rethrown, whatever the hook
            // returns.
            if (m_connection)
                m_connection->handleError(e);
        }
    }
    m_active = false;
    m_eof = true;
    m_row.clear();
    m_buffer.clear();
}

bool DbQuery::active() const
{
    return m_active;
}

bool DbQuery::eof() const
{
    return m_eof;
}

int DbQuery::fieldCount() const
{
    return m_active ? int(m_columnNames.size()) : 0;
}

QString DbQuery::fieldName(int index) const
{
    return m_active ? m_columnNames.value(index) : QString();
}

int DbQuery::fieldIndex(const QString &name) const
{
    if (!m_active)
        return -1;
    // Rows are read by name for every field of every row: each spelling is
    // upper-cased once, and the name expected next is checked first.
    const qsizetype n = m_lookupOrder.size();
    if (n > 0) {
        // Example: reading ID then NAME per row fills entries 0 and 1 on the first row; later rows
        // match the expected entry each time and wrap from 1 back to 0 without hashing. Matching
        // is exact, so another spelling gets its own entry.
        const QPair<QString, int> &expected = m_lookupOrder.at(m_nextLookup);
        if (expected.first == name) {
            m_nextLookup = (m_nextLookup + 1) % n;
            return expected.second;
        }
    }
    qsizetype pos = m_lookups.value(name, -1);
    if (pos < 0) {
        pos = n;
        // Unknown names are cached too, with index -1, so repeated misses also skip the column
        // map.
        m_lookupOrder.append(qMakePair(name, m_columns.value(name.toUpper(), -1)));
        m_lookups.insert(name, pos);
    }
    // The next expected name is the one recorded after this one, wrapping to the first.
    m_nextLookup = (pos + 1) % m_lookupOrder.size();
    return m_lookupOrder.at(pos).second;
}

QVariant DbQuery::field(int index) const
{
    // Out of range, at eof or when closed this gives a null QVariant rather than throwing.
    if (!m_active || m_eof || index < 0 || index >= m_row.size())
        return QVariant();
    return m_row[index];
}

QVariant DbQuery::fieldByName(const QString &name) const
{
    const int i = fieldIndex(name);
    // Unlike field(), an unknown name throws instead of giving null.
    if (i < 0)
        throw DbException(m_connection ? m_connection->driverType() : dtMSSQL,
                          QStringLiteral("Field '%1' not found").arg(name), TDBErrorKind::ekInvalidParams);
    return field(i);
}

bool DbQuery::isNull(const QString &name) const
{
    return fieldByName(name).isNull();
}

qint64 DbQuery::asInteger(const QString &name) const
{
    const QVariant v = fieldByName(name);
    // Doubles are rounded to nearest rather than cut off: 2.6 gives 3.
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

double DbQuery::asFloat(const QString &name) const
{
    return fieldByName(name).toDouble();
}

QString DbQuery::asString(const QString &name) const
{
    const QVariant v = fieldByName(name);
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        // Byte values are read as UTF-8 text.
        return QString::fromUtf8(v.toByteArray());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return v.toString();
    }
}

QDateTime DbQuery::asDateTime(const QString &name) const
{
    const QVariant v = fieldByName(name);
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QString: {
        // Engines without a date type (SQLite) keep dates as ISO text.
        const QString s = v.toString().trimmed();
        // Tried in order: ISO with milliseconds, space-separated with and without milliseconds,
        // then a date alone at the start of its day; text matching none gives an invalid
        // QDateTime.
        QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!d.isValid())
            d = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        if (!d.isValid())
            d = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!d.isValid()) {
            const QDate date = QDate::fromString(s, Qt::ISODate);
            if (date.isValid())
                d = date.startOfDay();
        }
        return d;
    }
    default:
        // Numbers and other types give an invalid QDateTime, not a converted one.
        return QDateTime();
    }
}

QByteArray DbQuery::asBlob(const QString &name) const
{
    const QVariant v = fieldByName(name);
    // Text is handed back as its UTF-8 bytes.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}
