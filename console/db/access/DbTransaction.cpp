/*
 * Wraps a backend transaction that is created lazily for the connection's open backend. While it
 * lives, the object is listed in the connection's transaction list. Start, commit and rollback run
 * inside the connection's guard and act only when the backend transaction's active state calls for
 * it. For example, a commit on an ended transaction does nothing.
 */
#include "DbTransaction.h"

#include "DbConnection.h"
#include "DbQuery.h"

DbTransaction::DbTransaction(DbConnection *connection)
    : m_connection(connection)
{
    // The entry is removed again in the destructor.
    if (m_connection)
        m_connection->m_transactions.append(this);
}

DbTransaction::~DbTransaction()
{
    if (!m_connection)
        return;
    // Statements prepared in this transaction must not outlive it; its
    // queries go on with the connection's default transaction.
    for (DbQuery *q : std::as_const(m_connection->m_queries))
        if (q->transaction() == this) {
            // The statement is released while the query still points at this transaction. Only
            // then is its link cleared.
            q->releaseStatement();
            q->m_transaction = nullptr;
        }
    m_connection->m_transactions.removeOne(this);
}

BackendTransaction *DbTransaction::backendTransaction()
{
    // Created once per backend attachment. For example, a parameter list holding "NoWait" sets
    // noWait, because the lookup ignores case.
    if (!m_tx) {
        DbBackend *backend = m_connection ? m_connection->backend() : nullptr;
        if (!backend || !backend->isOpen())
            throw DbException(m_connection ? m_connection->driverType() : dtMSSQL,
                              QStringLiteral("The connection is not open"));
        TransactionOptions options;
        options.snapshot = true;
        options.noWait = m_params.contains(QStringLiteral("nowait"), Qt::CaseInsensitive);
        m_tx = backend->createTransaction(options);
    }
    return m_tx.get();
}

void DbTransaction::startTransaction()
{
    if (!m_connection)
        throw DbException(dtMSSQL, QStringLiteral("The connection is not open"));
    m_connection->guard([&] {
        BackendTransaction *tx = backendTransaction();
        if (!tx->isActive())
            tx->start();
    });
}

void DbTransaction::commit()
{
    // On engines with one transaction per connection, any transaction object
    // ends the shared transaction.
    if (!m_connection || (!m_tx && !m_connection->connected()))
        return;
    // The early return above means a transaction that was never created is not created just to
    // commit, while the connection is down.
    m_connection->guard([&] {
        BackendTransaction *tx = backendTransaction();
        if (tx->isActive())
            tx->commit();
    });
}

void DbTransaction::rollback()
{
    if (!m_connection || (!m_tx && !m_connection->connected()))
        return;
    m_connection->guard([&] {
        BackendTransaction *tx = backendTransaction();
        if (tx->isActive())
            tx->rollback();
    });
}

bool DbTransaction::active() const
{
    if (!m_tx && m_connection && m_connection->connected()) {
        // On engines with one transaction per connection another transaction
        // object may have started it.
        try {
            // Creating the backend transaction here only finds out whether the shared one is
            // active. If creation throws because the backend is not open, the answer is false.
            const_cast<DbTransaction *>(this)->backendTransaction();
        } catch (const DbException &) {
            return false;
        }
    }
    return m_tx && m_tx->isActive();
}

void DbTransaction::detach()
{
    // After this, the next backendTransaction() call creates a fresh backend transaction.
    m_tx.reset();
}
