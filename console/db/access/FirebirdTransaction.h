#pragma once

#include "DbBackend.h"

namespace Firebird {
class ITransaction;
}

class FirebirdBackend;

// One Firebird transaction (ITransaction) on the backend's attachment:
// snapshot (concurrency) or read committed, read-write, wait or nowait.
// Started on first use; after commit or rollback the next use starts a new one.
class FirebirdTransaction : public BackendTransaction
{
public:
    FirebirdTransaction(FirebirdBackend *backend, const TransactionOptions &options);
    ~FirebirdTransaction() override; // rolls back what is active, never throws

    void start() override;
    void commit() override;
    void rollback() override;
    bool isActive() const override { return m_transaction != nullptr; }

    // The running transaction, started when needed.
    Firebird::ITransaction *handle();

    // Called by the backend: commits (or at least releases) the transaction
    // before the attachment goes away; with backendGone the backend object
    // itself is being destroyed. Never throws.
    void detach(bool backendGone);

private:
    void finish(bool commit) noexcept;

    FirebirdBackend *m_backend;
    TransactionOptions m_options;
    Firebird::ITransaction *m_transaction = nullptr;
};
