#pragma once

#include "DbBackend.h"

#include <QHash>
#include <QSet>

#include <mutex>

struct sqlite3;
class SQLiteStatement;

// SQLite files through SQLCipher. Parameters: "Database=" file path,
// "Password=" key (PRAGMA key, before anything else), "OpenMode=" ReadOnly /
// ReadWrite / CreateUTF8 (the default), "LockingMode=", "BusyTimeout=" (ms,
// 10000 by default), "SQLiteAdvanced=name=value;name=value" (pragmas).
// "Encrypt=" names the cipher scheme; SQLCipher has one, its default, which
// every keyed file uses. One transaction per connection (BEGIN on first use),
// shared by all transaction objects.
class SQLiteBackend : public DbBackend
{
public:
    SQLiteBackend();
    ~SQLiteBackend() override;

    TDriverType driverType() const override { return dtSQLite; }
    void open(const ConnectionParams &params) override;
    void close() override;
    bool isOpen() const override { return m_db != nullptr; }
    std::unique_ptr<BackendTransaction> createTransaction(const TransactionOptions &options) override;
    std::unique_ptr<BackendStatement> createStatement(BackendTransaction *transaction) override;
    void registerFunction(const QString &name, ScalarFunction fn) override;
    void unregisterFunction(const QString &name) override;
    // Ends the statement under way (sqlite3_interrupt): it fails as
    // ekCmdAborted, the connection stays usable. Nothing happens when no
    // statement runs. Always false: there is no connection to lose.
    bool interrupt() override;

    sqlite3 *handle() const { return m_db; }
    // Runs a statement without parameters, discarding rows.
    void exec(const QString &sql);
    // The exception for the connection's last error (result code rc).
    [[noreturn]] void raise(int rc) const;
    bool inTransaction() const;

private:
    friend class SQLiteStatement;
    sqlite3 *m_db = nullptr;
    QSet<SQLiteStatement *> m_statements;
    // The handle interrupt() may use: set once open, cleared before close
    // (sqlite3_interrupt must not race with sqlite3_close).
    std::mutex m_interruptLock;
    sqlite3 *m_interruptible = nullptr;
};

std::unique_ptr<DbBackend> createSQLiteBackend();
