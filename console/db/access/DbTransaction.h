#pragma once

#include "DbBackend.h"

#include <QStringList>

#include <memory>

class DbConnection;

// A transaction on a connection: snapshot isolation, no nesting. Its
// parameter list takes "nowait" (Firebird). Queries start it on first use;
// it stays active until commit or rollback. On engines with one transaction
// per connection (MySQL, SQLite, SQL Server) all transaction objects of a
// connection share it.
class DbTransaction
{
public:
    explicit DbTransaction(DbConnection *connection);
    ~DbTransaction();

    DbConnection *connection() const { return m_connection; }
    QStringList &params() { return m_params; }

    void startTransaction();
    void commit();
    void rollback();
    bool active() const;

    // Text that LastDBError takes after a commit (LockTransaction), empty for none.
    void setCommitNote(const QString &note) { m_commitNote = note; }
    QString commitNote() const { return m_commitNote; }

    // The backend transaction, created on demand for the open connection.
    BackendTransaction *backendTransaction();
    // Called by the connection when it closes.
    void detach();

private:
    friend class DbConnection;
    DbConnection *m_connection;
    QStringList m_params;
    QString m_commitNote;
    mutable std::unique_ptr<BackendTransaction> m_tx;
};
