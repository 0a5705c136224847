#pragma once

#include "DbBackend.h"

#include <memory>

class MySQLSession;

// A transaction object of a MySQL connection. The connection has one
// transaction, which every transaction object of it shares.
class MySQLTransaction : public BackendTransaction
{
public:
    explicit MySQLTransaction(std::shared_ptr<MySQLSession> session);

    void start() override;
    void commit() override;
    void rollback() override;
    bool isActive() const override;

private:
    std::shared_ptr<MySQLSession> m_session;
};
