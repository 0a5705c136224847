#pragma once

#include "DbBackend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// What a recording connection saw, shared between the test and every
// backend the connection creates (a backend lives only while it is open).
class RecordingLog
{
public:
    struct Statement {
        QString sql;                       // as sent: escapes expanded, "?" markers
        QList<QList<BoundValue>> rows;     // one row per execution (a batch has several)
    };
    // Rows made for a statement when it runs (pages of a large result).
    using RowProducer = std::function<QList<QList<QVariant>>(const QString &sql)>;
    struct Answer {
        QString pattern;                   // part of the statement text, compared without case
        QStringList columns;
        QList<QList<QVariant>> rows;
        qint64 rowsAffected = 0;
        bool once = false;
        RowProducer produce;               // when set, makes the rows instead
    };
    struct Failure {
        QString pattern;                   // empty: any statement
        DbException error;
    };

    // Parameter list of every open, in order.
    QList<ConnectionParams> opens;
    // Every executed statement with its bound values.
    QList<Statement> statements;
    // Everything in order: "OPEN", "CLOSE", "PREPARE <sql>", "EXEC <sql>",
    // "BATCH <n> <sql>", "START" / "START NOWAIT", "COMMIT", "ROLLBACK",
    // "SCRIPT <sql>", "FUNCTION <name>", "UNFUNCTION <name>", "EVENTS <names>", "UNEVENTS",
    // "AUTOCOMMIT ON" / "AUTOCOMMIT OFF", "ISOLATION SNAPSHOT" / "ISOLATION READ COMMITTED",
    // "REPLYLIMIT <seconds>".
    QStringList trace;
    int commits = 0;
    int rollbacks = 0;

    // Statement texts in order.
    QStringList statementTexts() const;

    // Answers statements whose text contains pattern with these rows (the
    // first matching answer wins; a "once" answer is used up).
    void answer(const QString &pattern, const QStringList &columns, const QList<QList<QVariant>> &rows,
                qint64 rowsAffected = 0, bool once = false);
    void answerRowsAffected(const QString &pattern, qint64 rowsAffected);
    // Answers statements whose text contains pattern with the rows produce
    // makes for each of them.
    void answerWith(const QString &pattern, const QStringList &columns, RowProducer produce);
    // Off: neither the statements nor the trace are kept (long runs, whose
    // history would fill the memory).
    bool keepHistory = true;
    void note(const QString &line)
    {
        if (keepHistory)
            trace << line;
    }
    // The next open fails with this error.
    void failNextOpen(const DbException &e) { m_openFailure = e; }
    // The next statement whose text contains pattern (any with an empty
    // pattern) fails with this error, once.
    void failNextStatement(const DbException &e, const QString &pattern = QString());

    // Used by the backend.
    std::optional<DbException> takeOpenFailure();
    std::optional<DbException> takeStatementFailure(const QString &sql);
    const Answer *findAnswer(const QString &sql);

private:
    QList<Answer> m_answers;
    QList<Failure> m_failures;
    std::optional<DbException> m_openFailure;
    Answer m_usedOnce;
};

// A backend that records instead of sending: the connection's parameters,
// every statement with its values, transaction starts and ends. It answers
// statements from the log's answers (no rows otherwise) and fails where the
// log says so. Works for every back-end number (mainly SQL Server, which
// cannot run here). Transactions behave like the engine's: parallel ones on
// Firebird, one shared per connection otherwise.
class RecordingBackend : public DbBackend
{
public:
    RecordingBackend(TDriverType type, std::shared_ptr<RecordingLog> log);
    ~RecordingBackend() override;

    // A factory for DbConnection::setBackendFactory that records into log.
    static std::function<std::unique_ptr<DbBackend>(TDriverType)> factory(std::shared_ptr<RecordingLog> log);

    TDriverType driverType() const override { return m_type; }
    void open(const ConnectionParams &params) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    std::unique_ptr<BackendTransaction> createTransaction(const TransactionOptions &options) override;
    std::unique_ptr<BackendStatement> createStatement(BackendTransaction *transaction) override;
    bool executeScriptCommand(const QString &statement, const ConnectionParams &params) override;
    bool supportsEvents() const override { return m_type == dtFirebird; }
    void registerEvents(const QStringList &names, EventCallback callback) override;
    void unregisterEvents() override;
    void setAutocommit(bool on) override;
    void setIsolation(TIsolation isolation) override;
    void setReplyLimit(int seconds) override;
    void registerFunction(const QString &name, ScalarFunction fn) override;
    void unregisterFunction(const QString &name) override;

    RecordingLog *log() const { return m_log.get(); }
    // Delivers an event to the registered callback (as a server would).
    void postEvent(const QString &name);

private:
    TDriverType m_type;
    std::shared_ptr<RecordingLog> m_log;
    bool m_open = false;
    EventCallback m_events;
    std::shared_ptr<bool> m_sharedActive = std::make_shared<bool>(false);
};
