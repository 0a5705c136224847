/*
 * Implements a database backend that records what it is asked to do instead of sending it
 * anywhere. RecordingBackend creates RecordingTransaction and RecordingStatement objects, and all
 * of them write into one shared RecordingLog, which also holds the canned answers and the queued
 * failures. When a statement runs, it first starts its transaction if that is not active and
 * records its SQL and bound values. It then throws a matching queued failure if there is one, and
 * otherwise fills its result from the first matching answer. Trace lines and statement records are
 * kept only while keepHistory is set.
 */
#include "RecordingBackend.h"

#include "DbBlobStream.h"

QStringList RecordingLog::statementTexts() const
{
    QStringList out;
    for (const auto &s : statements)
        out << s.sql;
    return out;
}

void RecordingLog::answer(const QString &pattern, const QStringList &columns, const QList<QList<QVariant>> &rows,
                          qint64 rowsAffected, bool once)
{
    m_answers.append({pattern, columns, rows, rowsAffected, once});
}

void RecordingLog::answerWith(const QString &pattern, const QStringList &columns, RowProducer produce)
{
    Answer a{pattern, columns, {}, 0, false, std::move(produce)};
    m_answers.append(a);
}

void RecordingLog::answerRowsAffected(const QString &pattern, qint64 rowsAffected)
{
    answer(pattern, {}, {}, rowsAffected);
}

void RecordingLog::failNextStatement(const DbException &e, const QString &pattern)
{
    m_failures.append({pattern, e});
}

// Swapping with an empty optional clears the stored failure, so one failNextOpen call makes
// exactly one open fail.
std::optional<DbException> RecordingLog::takeOpenFailure()
{
    std::optional<DbException> e;
    e.swap(m_openFailure);
    return e;
}

// Failures are searched in the order they were queued, and a match is removed so it fires once. An
// empty pattern is contained in every text, so it matches whatever statement comes next.
std::optional<DbException> RecordingLog::takeStatementFailure(const QString &sql)
{
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        if (sql.contains(m_failures[i].pattern, Qt::CaseInsensitive)) {
            DbException e = m_failures[i].error;
            m_failures.removeAt(i);
            return e;
        }
    }
    return std::nullopt;
}

// A non-once answer is returned as a pointer into m_answers. A once answer is moved into
// m_usedOnce, so the returned pointer stays valid after the answer has left the list, until the
// next once answer is taken.
const RecordingLog::Answer *RecordingLog::findAnswer(const QString &sql)
{
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        if (!sql.contains(m_answers[i].pattern, Qt::CaseInsensitive))
            continue;
        if (m_answers[i].once) {
            m_usedOnce = m_answers.takeAt(i);
            return &m_usedOnce;
        }
        return &m_answers[i];
    }
    return nullptr;
}

namespace {

class RecordingTransaction : public BackendTransaction
{
public:
    // The active flag is shared with the backend on engines other than Firebird, so all
    // transactions of such a connection see one state.
    RecordingTransaction(RecordingLog *log, const TransactionOptions &options, std::shared_ptr<bool> active)
        : m_log(log)
        , m_options(options)
        , m_active(std::move(active))
    {
    }
    void start() override
    {
        m_log->note((m_options.noWait ? QStringLiteral("START NOWAIT") : QStringLiteral("START")));
        *m_active = true;
    }
    void commit() override
    {
        // Committing an inactive transaction records nothing, so a second commit adds neither a
        // trace line nor a count.
        if (!*m_active)
            return;
        m_log->note(QStringLiteral("COMMIT"));
        ++m_log->commits;
        *m_active = false;
    }
    void rollback() override
    {
        if (!*m_active)
            return;
        m_log->note(QStringLiteral("ROLLBACK"));
        ++m_log->rollbacks;
        *m_active = false;
    }
    bool isActive() const override { return *m_active; }

private:
    RecordingLog *m_log;
    TransactionOptions m_options;
    std::shared_ptr<bool> m_active;
};

class RecordingStatement : public BackendStatement
{
public:
    RecordingStatement(RecordingLog *log, BackendTransaction *tx)
        : m_log(log)
        , m_tx(tx)
    {
    }
    void prepare(const QString &sql) override
    {
        m_sql = sql;
        m_log->note(QStringLiteral("PREPARE ") + sql);
    }
    // run() comes first and may throw a queued failure, so a failing statement is recorded in
    // statements but leaves no EXEC line in the trace.
    void execute(const QList<BoundValue> &values) override
    {
        run({values});
        m_log->note(QStringLiteral("EXEC ") + m_sql);
    }
    qint64 executeBatch(const QList<QList<BoundValue>> &rows) override
    {
        run(rows);
        m_log->note(QStringLiteral("BATCH %1 %2").arg(rows.size()).arg(m_sql));
        // The affected count is the answer's count times the number of rows: an answer of 2 with a
        // batch of 3 rows gives 6.
        return m_rowsAffected;
    }
    qint64 rowsAffected() const override { return m_rowsAffected; }
    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int index) const override { return m_columns.value(index); }
    // With 2 rows, m_pos moves -1 → 0 → 1. The third call sets it to 2 and returns false, after
    // which value() returns an empty QVariant.
    bool fetch() override
    {
        if (m_pos + 1 >= m_rows.size()) {
            m_pos = m_rows.size();
            return false;
        }
        ++m_pos;
        return true;
    }
    QVariant value(int index) const override
    {
        if (m_pos < 0 || m_pos >= m_rows.size())
            return QVariant();
        return m_rows[m_pos].value(index);
    }
    void close() override
    {
        m_rows.clear();
        m_pos = -1;
    }

private:
    // A streamed value is read as the engine would and recorded as its bytes
    // (type BlobStream, value QByteArray).
    static QList<QList<BoundValue>> recorded(QList<QList<BoundValue>> rows)
    {
        for (auto &row : rows) {
            for (BoundValue &v : row) {
                // Only non-null BlobStream values are pumped, always through the SQL Server path
                // and in 64 KiB chunks, whatever the backend's own type is.
                if (v.type != TParamType::BlobStream || v.value.isNull())
                    continue;
                QByteArray bytes;
                DbBlobStreams::pump(dtMSSQL, DbBlobStreams::fromValue(v.value), 65536,
                                    [&](const char *data, qint64 n) { bytes.append(data, n); });
                v.value = bytes;
            }
        }
        return rows;
    }

    void run(const QList<QList<BoundValue>> &rows)
    {
        // A statement on an inactive transaction starts it, so "START" appears in the trace before
        // that statement's EXEC line.
        if (m_tx && !m_tx->isActive())
            m_tx->start();
        if (m_log->keepHistory)
            m_log->statements.append({m_sql, recorded(rows)});
        // The result is reset before the failure check, so a statement that throws does not keep
        // rows from its previous run.
        m_columns.clear();
        m_rows.clear();
        m_pos = -1;
        m_rowsAffected = 0;
        // Failures are checked before answers, so a failing statement does not use up a once
        // answer.
        if (auto failure = m_log->takeStatementFailure(m_sql))
            throw *failure;
        if (const auto *a = m_log->findAnswer(m_sql)) {
            m_columns = a->columns;
            // A producer takes precedence over fixed rows and is called again each time the
            // statement runs.
            m_rows = a->produce ? a->produce(m_sql) : a->rows;
            m_rowsAffected = a->rowsAffected * rows.size();
        }
    }

    RecordingLog *m_log;
    BackendTransaction *m_tx;
    QString m_sql;
    QStringList m_columns;
    QList<QList<QVariant>> m_rows;
    qsizetype m_pos = -1;
    qint64 m_rowsAffected = 0;
};

} // namespace

RecordingBackend::RecordingBackend(TDriverType type, std::shared_ptr<RecordingLog> log)
    : m_type(type)
    , m_log(std::move(log))
{
}

RecordingBackend::~RecordingBackend() = default;

std::function<std::unique_ptr<DbBackend>(TDriverType)> RecordingBackend::factory(std::shared_ptr<RecordingLog> log)
{
    // Every backend this factory makes writes into the same log, so the test sees reopened
    // connections in one history.
    return [log](TDriverType type) { return std::make_unique<RecordingBackend>(type, log); };
}

void RecordingBackend::open(const ConnectionParams &params)
{
    // The parameters are stored before the failure check, so a failed open still appears in opens.
    m_log->opens.append(params);
    m_log->note(QStringLiteral("OPEN"));
    if (auto failure = m_log->takeOpenFailure())
        throw *failure;
    m_open = true;
}

void RecordingBackend::close()
{
    if (!m_open)
        return;
    m_open = false;
    // Dropping the callback means postEvent after close delivers nothing until events are
    // registered again.
    m_events = nullptr;
    m_log->note(QStringLiteral("CLOSE"));
}

std::unique_ptr<BackendTransaction> RecordingBackend::createTransaction(const TransactionOptions &options)
{
    // Firebird has parallel transactions; the other engines one per connection.
    auto active = m_type == dtFirebird ? std::make_shared<bool>(false) : m_sharedActive;
    return std::make_unique<RecordingTransaction>(m_log.get(), options, active);
}

std::unique_ptr<BackendStatement> RecordingBackend::createStatement(BackendTransaction *transaction)
{
    return std::make_unique<RecordingStatement>(m_log.get(), transaction);
}

bool RecordingBackend::executeScriptCommand(const QString &statement, const ConnectionParams &params)
{
    Q_UNUSED(params);
    // Stands in for Firebird's "CREATE DATABASE": records it and attaches.
    if (m_type == dtFirebird && statement.trimmed().startsWith(QLatin1String("CREATE DATABASE"), Qt::CaseInsensitive)) {
        m_log->note(QStringLiteral("SCRIPT ") + statement);
        m_open = true;
        return true;
    }
    return false;
}

void RecordingBackend::registerEvents(const QStringList &names, EventCallback callback)
{
    m_log->note(QStringLiteral("EVENTS ") + names.join(u','));
    m_events = std::move(callback);
}

void RecordingBackend::unregisterEvents()
{
    if (!m_events)
        return;
    m_log->note(QStringLiteral("UNEVENTS"));
    m_events = nullptr;
}

void RecordingBackend::registerFunction(const QString &name, ScalarFunction fn)
{
    Q_UNUSED(fn);
    m_log->note(QStringLiteral("FUNCTION ") + name);
}

void RecordingBackend::unregisterFunction(const QString &name)
{
    m_log->note(QStringLiteral("UNFUNCTION ") + name);
}

void RecordingBackend::postEvent(const QString &name)
{
    if (m_events)
        m_events(name);
}

void RecordingBackend::setAutocommit(bool on)
{
    m_log->note((on ? QStringLiteral("AUTOCOMMIT ON") : QStringLiteral("AUTOCOMMIT OFF")));
}

void RecordingBackend::setReplyLimit(int seconds)
{
    m_log->note(QStringLiteral("REPLYLIMIT %1").arg(seconds));
}

void RecordingBackend::setIsolation(TIsolation isolation)
{
    m_log->note((isolation == TIsolation::Snapshot ? QStringLiteral("ISOLATION SNAPSHOT")
                                                       : QStringLiteral("ISOLATION READ COMMITTED")));
}
