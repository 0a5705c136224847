/*
 * Wraps a DbBackend, with its transactions and statements, so that engine calls run through
 * DbCallGate::call and are recorded in a CallState that ServerSilenceWatch observes. Wrapping
 * happens only in wrapIfEnabled(), after setEnabled(true). gated() opens a CallScope inside the
 * gated callable, so the state's depth, number and start time describe the outermost call in
 * progress. Transactions and statements hold the same CallState through shared_ptr, so it stays
 * valid for as long as any of them lives.
 */
#include "GatedBackend.h"

#include "DbCallGate.h"
#include "FirebirdBackend.h"
#include "ServerSilenceWatch.h"

#include <atomic>
#include <chrono>

namespace {

// A process-wide switch; it affects only backends passed to wrapIfEnabled() after it changes.
std::atomic<bool> g_enabled{false};

// Steady clock milliseconds, unaffected by changes of the wall clock.
qint64 gateNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks a call in flight for the watch; nested calls of one thread count
// as the outermost.
class CallScope
{
public:
    explicit CallScope(GatedBackend::CallState &state) : m_state(state)
    {
        // Only the step from depth 0 to 1 starts a call: number grows and startedMs is set. Nested
        // calls (depth 1 to 2) change nothing.
        if (m_state.depth++ == 0) {
            ++m_state.number;
            // qMax keeps the start time at least 1, because 0 means no call in progress.
            m_state.startedMs = qMax<qint64>(1, gateNowMs());
            ServerSilenceWatch::instance().callStarted();
        }
    }
    ~CallScope()
    {
        // The outermost call has ended, so startedMs returns to 0.
        if (--m_state.depth == 0)
            m_state.startedMs = 0;
    }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    GatedBackend::CallState &m_state;
};

// Returns fn's result. The CallScope lives inside the callable given to DbCallGate::call, so a
// call is marked only while that callable runs.
template <typename F>
auto gated(const std::shared_ptr<GatedBackend::CallState> &state, F &&fn) -> decltype(fn())
{
    return DbCallGate::call([&]() -> decltype(fn()) {
        CallScope scope(*state);
        return fn();
    });
}

class GatedTransaction : public BackendTransaction
{
public:
    GatedTransaction(std::shared_ptr<GatedBackend::CallState> state, std::unique_ptr<BackendTransaction> inner)
        : m_state(std::move(state)), m_inner(std::move(inner))
    {
    }
    ~GatedTransaction() override
    {
        // An engine may end an active transaction here (a round trip).
        gated(m_state, [this] { m_inner.reset(); });
    }
    void start() override { gated(m_state, [this] { m_inner->start(); }); }
    void commit() override { gated(m_state, [this] { m_inner->commit(); }); }
    void rollback() override { gated(m_state, [this] { m_inner->rollback(); }); }
    bool isActive() const override { return m_inner->isActive(); }
    // Lets createStatement() hand the engine its own transaction object instead of the wrapper.
    BackendTransaction *inner() const { return m_inner.get(); }

private:
    std::shared_ptr<GatedBackend::CallState> m_state;
    std::unique_ptr<BackendTransaction> m_inner;
};

class GatedStatement : public BackendStatement
{
public:
    GatedStatement(std::shared_ptr<GatedBackend::CallState> state, std::unique_ptr<BackendStatement> inner)
        : m_state(std::move(state)), m_inner(std::move(inner))
    {
    }
    ~GatedStatement() override
    {
        // Destroying the inner statement goes through the gate like any other engine call.
        gated(m_state, [this] { m_inner.reset(); });
    }
    void prepare(const QString &sql) override { gated(m_state, [&] { m_inner->prepare(sql); }); }
    void execute(const QList<BoundValue> &values) override { gated(m_state, [&] { m_inner->execute(values); }); }
    qint64 executeBatch(const QList<QList<BoundValue>> &rows) override
    {
        return gated(m_state, [&] { return m_inner->executeBatch(rows); });
    }
    // rowsAffected() and the column metadata go straight to the inner statement, without the gate
    // or a CallScope.
    qint64 rowsAffected() const override { return m_inner->rowsAffected(); }
    int columnCount() const override { return m_inner->columnCount(); }
    QString columnName(int index) const override { return m_inner->columnName(index); }
    bool fetch() override { return gated(m_state, [this] { return m_inner->fetch(); }); }
    // Values come from the fetched row, mostly without a round trip, so
    // they are read here (a handoff per value would cost more than most
    // reads); a large value that an engine reads from the server on demand
    // is still watched.
    QVariant value(int index) const override
    {
        // Marked for the watch without going through the gate.
        CallScope scope(*m_state);
        return m_inner->value(index);
    }
    void close() override { gated(m_state, [this] { m_inner->close(); }); }

private:
    std::shared_ptr<GatedBackend::CallState> m_state;
    std::unique_ptr<BackendStatement> m_inner;
};

} // namespace

GatedBackend::GatedBackend(std::unique_ptr<DbBackend> engine)
    : m_engine(std::move(engine)), m_calls(std::make_shared<CallState>())
{
    // Registered with the watch for the object's lifetime; the destructor removes it before the
    // engine is destroyed.
    ServerSilenceWatch::instance().add(this);
}

GatedBackend::~GatedBackend()
{
    ServerSilenceWatch::instance().remove(this);
    // Destroying the engine can close its connection, so it runs through the gate.
    gated(m_calls, [this] { m_engine.reset(); });
}

void GatedBackend::setEnabled(bool on)
{
    g_enabled = on;
}

bool GatedBackend::enabled()
{
    return g_enabled;
}

std::unique_ptr<DbBackend> GatedBackend::wrapIfEnabled(std::unique_ptr<DbBackend> engine)
{
    // When the switch is off or there is no engine, the engine is returned unchanged.
    if (!g_enabled || !engine)
        return engine;
    return std::make_unique<GatedBackend>(std::move(engine));
}

TDriverType GatedBackend::driverType() const
{
    return m_engine->driverType();
}

void GatedBackend::open(const ConnectionParams &params)
{
    const TDriverType type = m_engine->driverType();
    // SQLite counts as local. A Firebird connection counts as remote only when its attach name has
    // a server part, and every other driver counts as remote.
    bool remote = type != dtSQLite;
    if (type == dtFirebird) {
        remote = FirebirdBackend::hasServerPart(FirebirdBackend::attachName(params.value(QStringLiteral("Server")),
                                                                             params.value(QStringLiteral("Database"))));
    }
    // The target is set before open(), so the watch already knows it during the connect call.
    ServerSilenceWatch::instance().setTarget(this, type, params, remote);
    gated(m_calls, [&] { m_engine->open(params); });
}

void GatedBackend::close()
{
    gated(m_calls, [this] { m_engine->close(); });
}

bool GatedBackend::isOpen() const
{
    return m_engine->isOpen();
}

std::unique_ptr<BackendTransaction> GatedBackend::createTransaction(const TransactionOptions &options)
{
    // The engine's transaction is created through the gate, then wrapped with the shared call
    // state.
    auto inner = gated(m_calls, [&] { return m_engine->createTransaction(options); });
    return std::make_unique<GatedTransaction>(m_calls, std::move(inner));
}

std::unique_ptr<BackendStatement> GatedBackend::createStatement(BackendTransaction *transaction)
{
    auto *wrapped = dynamic_cast<GatedTransaction *>(transaction);
    // A GatedTransaction is unwrapped; any other pointer, null included, is passed on as it is.
    BackendTransaction *inner = wrapped ? wrapped->inner() : transaction;
    auto statement = gated(m_calls, [&] { return m_engine->createStatement(inner); });
    return std::make_unique<GatedStatement>(m_calls, std::move(statement));
}

bool GatedBackend::executeScriptCommand(const QString &statement, const ConnectionParams &params)
{
    return gated(m_calls, [&] { return m_engine->executeScriptCommand(statement, params); });
}

void GatedBackend::setAutocommit(bool on)
{
    gated(m_calls, [&] { m_engine->setAutocommit(on); });
}

void GatedBackend::setIsolation(TIsolation isolation)
{
    gated(m_calls, [&] { m_engine->setIsolation(isolation); });
}

void GatedBackend::setReplyLimit(int seconds)
{
    gated(m_calls, [&] { m_engine->setReplyLimit(seconds); });
}

bool GatedBackend::supportsEvents() const
{
    return m_engine->supportsEvents();
}

void GatedBackend::registerEvents(const QStringList &names, EventCallback callback)
{
    gated(m_calls, [&] { m_engine->registerEvents(names, std::move(callback)); });
}

void GatedBackend::unregisterEvents()
{
    gated(m_calls, [this] { m_engine->unregisterEvents(); });
}

void GatedBackend::registerFunction(const QString &name, ScalarFunction fn)
{
    gated(m_calls, [&] { m_engine->registerFunction(name, std::move(fn)); });
}

void GatedBackend::unregisterFunction(const QString &name)
{
    gated(m_calls, [&] { m_engine->unregisterFunction(name); });
}

bool GatedBackend::interrupt()
{
    // Not gated: it must reach a call that the worker is running.
    return m_engine->interrupt();
}
