#pragma once

#include "DbBackend.h"

#include <memory>
#include <mutex>

class MySQLSession;

// Back-end 3: MySQL and MariaDB servers through MariaDB Connector/C.
// Parameters: see MySQLSession.
class MySQLBackend : public DbBackend
{
public:
    MySQLBackend();
    ~MySQLBackend() override;

    TDriverType driverType() const override { return dtMySQL; }
    void open(const ConnectionParams &params) override;
    void close() override;
    bool isOpen() const override;

    std::unique_ptr<BackendTransaction> createTransaction(const TransactionOptions &options) override;
    std::unique_ptr<BackendStatement> createStatement(BackendTransaction *transaction) override;
    void setReplyLimit(int seconds) override;
    // Shuts the connection's socket down (MySQLSession::interrupt).
    bool interrupt() override;

private:
    std::shared_ptr<MySQLSession> m_session; // replaced under m_sessionLock
    std::mutex m_sessionLock;
};
