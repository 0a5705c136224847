#pragma once

#include "DbBackend.h"

#include <QHash>
#include <QSet>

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
};

std::unique_ptr<DbBackend> createSQLiteBackend();
