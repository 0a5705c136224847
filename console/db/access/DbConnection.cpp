#include "DbConnection.h"

#include "DbQuery.h"
#include "DbTransaction.h"
#include "GatedBackend.h"
#include "ServerSilenceWatch.h"

DbConnection::DbConnection(QObject *parent)
    : QObject(parent)
{
}

DbConnection::~DbConnection()
{
    close();
    m_defaultTransaction.reset();
    // Queries and transactions that outlive the connection keep working as
    // detached objects (every use then reports a closed connection).
    for (DbQuery *q : std::as_const(m_queries))
        q->m_connection = nullptr;
    for (DbTransaction *t : std::as_const(m_transactions))
        t->m_connection = nullptr;
    // The backend goes while the lock that interrupt() takes is still there.
    replaceBackend(nullptr);
}

void DbConnection::setBackendFactory(BackendFactory factory)
{
    m_factory = std::move(factory);
}

TDriverType DbConnection::driverType() const
{
    TDriverType type = dtMSSQL;
    DbTypes::driverTypeFromId(m_params.value(QStringLiteral("DriverID")), &type);
    return type;
}

bool DbConnection::connected() const
{
    return m_backend && m_backend->isOpen() && !m_interrupted.load();
}

void DbConnection::replaceBackend(std::unique_ptr<DbBackend> backend)
{
    std::unique_ptr<DbBackend> old;
    {
        std::lock_guard<std::mutex> lock(m_backendLock);
        old = std::move(m_backend);
        m_backend = std::move(backend);
    }
}

void DbConnection::interrupt()
{
    // The lock keeps the backend alive; the backend itself copes with an
    // open or close under way on the owner's thread.
    std::lock_guard<std::mutex> lock(m_backendLock);
    if (m_backend && m_backend->interrupt())
        m_interrupted.store(true);
}

DbBackend *DbConnection::ensureBackend()
{
    const TDriverType type = driverType();
    if (m_backend && m_backend->driverType() != type && !m_backend->isOpen()) {
        detachAll();
        replaceBackend(nullptr);
    }
    if (!m_backend) {
        replaceBackend(m_factory ? m_factory(type) : DbBackend::create(type));
        // A server found silent is given up through this connection, so
        // that it knows the connection is lost and opens it again.
        if (auto *gated = dynamic_cast<GatedBackend *>(m_backend.get()))
            ServerSilenceWatch::instance().setInterruptHandler(gated, [this] { interrupt(); });
    }
    if (!m_backend)
        throw DbException(type, QStringLiteral("No database driver for back-end %1").arg(int(type)));
    return m_backend.get();
}

DbTransaction *DbConnection::defaultTransaction()
{
    if (!m_defaultTransaction)
        m_defaultTransaction = std::make_unique<DbTransaction>(this);
    return m_defaultTransaction.get();
}

void DbConnection::open()
{
    if (connected())
        return;
    // A connection given up by interrupt() is closed first, so that no query
    // or transaction keeps a statement of the lost one.
    if (m_interrupted.load())
        close();
    guard([&] {
        DbBackend *backend = ensureBackend();
        try {
            backend->open(m_params);
        } catch (...) {
            detachAll();
            replaceBackend(nullptr);
            throw;
        }
        if (m_longWorkSeconds > 0)
            applyReplyLimit();
    });
}

int DbConnection::replyLimitSeconds() const
{
    return qMax(m_params.replyTimeoutSeconds(), m_longWorkSeconds);
}

void DbConnection::applyReplyLimit()
{
    if (!connected())
        return;
    try {
        m_backend->setReplyLimit(replyLimitSeconds());
    } catch (...) {
        // The engine keeps the limit it had; the work still runs bounded.
    }
}

DbConnection::LongWork::LongWork(DbConnection *connection, int seconds)
    : m_connection(connection)
    , m_seconds(seconds > 0 ? seconds : connection->params().stallTimeoutSeconds())
    , m_previous(connection->m_longWorkSeconds)
{
    m_connection->m_longWorkSeconds = qMax(m_previous, m_seconds);
    m_connection->applyReplyLimit();
}

DbConnection::LongWork::~LongWork()
{
    m_connection->m_longWorkSeconds = m_previous;
    m_connection->applyReplyLimit();
}

void DbConnection::detachAll()
{
    for (DbQuery *q : std::as_const(m_queries))
        q->releaseStatement();
    for (DbTransaction *t : std::as_const(m_transactions))
        t->detach();
}

void DbConnection::close()
{
    if (!m_backend) {
        m_interrupted.store(false);
        return;
    }
    if (m_backend->isOpen())
        Q_EMIT aboutToClose();
    for (DbQuery *q : std::as_const(m_queries))
        q->releaseStatement();
    // What is active is committed, so a close loses no work; a failing
    // commit is shown to the error hook but never thrown from here. A
    // connection given up by interrupt() has nothing left to commit.
    const bool givenUp = m_interrupted.load();
    for (DbTransaction *t : std::as_const(m_transactions)) {
        try {
            if (!givenUp && t->m_tx && t->m_tx->isActive())
                t->m_tx->commit();
        } catch (const DbException &e) {
            try {
                handleError(e);
            } catch (...) {
            }
        } catch (...) {
        }
        t->detach();
    }
    try {
        m_backend->close();
    } catch (...) {
    }
    replaceBackend(nullptr);
    m_interrupted.store(false);
}

bool DbConnection::handleError(const DbException &e)
{
    return m_errorHook && m_errorHook(e);
}

bool DbConnection::guard(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbException &e) {
        if (handleError(e))
            return false;
        throw;
    }
    return true;
}

void DbConnection::setAutocommit(bool on)
{
    guard([&] {
        if (!connected())
            throw DbException(driverType(), QStringLiteral("The connection is not open"));
        m_backend->setAutocommit(on);
    });
}

void DbConnection::setIsolation(TIsolation isolation)
{
    guard([&] {
        if (!connected())
            throw DbException(driverType(), QStringLiteral("The connection is not open"));
        m_backend->setIsolation(isolation);
    });
}

void DbConnection::registerFunction(const QString &name, DbBackend::ScalarFunction fn)
{
    guard([&] {
        if (!connected())
            throw DbException(driverType(), QStringLiteral("The connection is not open"));
        m_backend->registerFunction(name, std::move(fn));
    });
}

void DbConnection::unregisterFunction(const QString &name)
{
    guard([&] {
        if (connected())
            m_backend->unregisterFunction(name);
    });
}
