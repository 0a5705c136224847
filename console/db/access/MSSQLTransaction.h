#pragma once

#include "DbBackend.h"

#include <memory>

class MSSQLSession;

// A transaction object of an ODBC (SQL Server) connection. The connection has one
// transaction, which every transaction object of it shares.
class MSSQLTransaction : public BackendTransaction
{
public:
    explicit MSSQLTransaction(std::shared_ptr<MSSQLSession> session);

    void start() override;
    void commit() override;
    void rollback() override;
    bool isActive() const override;

private:
    std::shared_ptr<MSSQLSession> m_session;
};
