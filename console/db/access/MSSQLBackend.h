#pragma once

#include "DbBackend.h"

#include <QStringList>

#include <memory>
#include <mutex>

class MSSQLSession;

// Back-end 1: Microsoft SQL Server through an ODBC driver of unixODBC. The
// connection string comes from MSSQLConnectionString; "LoginTimeout=" is
// the login time-out attribute. Any ODBC driver named by "ODBCDriver=" can
// serve (the tests use MariaDB's).
class MSSQLBackend : public DbBackend
{
public:
    MSSQLBackend();
    ~MSSQLBackend() override;

    TDriverType driverType() const override { return dtMSSQL; }
    void open(const ConnectionParams &params) override;
    void close() override;
    bool isOpen() const override;

    std::unique_ptr<BackendTransaction> createTransaction(const TransactionOptions &options) override;
    std::unique_ptr<BackendStatement> createStatement(BackendTransaction *transaction) override;
    void setAutocommit(bool on) override;
    void setIsolation(TIsolation isolation) override;
    void setReplyLimit(int seconds) override;
    // Cancels the statement under way (MSSQLSession::interrupt).
    bool interrupt() override;

    // Names of the ODBC drivers installed in the driver manager, in its order
    // (for choosing the SQL Server driver).
    static QStringList installedDrivers();

private:
    std::shared_ptr<MSSQLSession> m_session; // replaced under m_sessionLock
    std::mutex m_sessionLock;
};
