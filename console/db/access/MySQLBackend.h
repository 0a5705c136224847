#pragma once

#include "DbBackend.h"

#include <memory>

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

private:
    std::shared_ptr<MySQLSession> m_session;
};
