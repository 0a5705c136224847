#pragma once

#include "ConnectionParams.h"
#include "DbException.h"
#include "DbTypes.h"
#include "DbValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// The narrow interface that each engine implements (one backend per engine:
// Firebird OO API, MariaDB Connector/C, SQLCipher, ODBC; plus the recording
// backend for tests). Everything above it (DbConnection, DbQuery, DbScript,
// DbTransaction, DbEventAlerter) is engine-independent. Every failure is thrown
// as DbException, classified by the backend's own mapping table.
//
// Statements reach a backend with condition escapes already expanded and named
// parameters already turned into positional "?" markers.

// Isolation of the transactions of a connection where the engine sets it per
// session (SQL Server: snapshot isolation needs ALLOW_SNAPSHOT_ISOLATION on
// the database; without it every statement of a snapshot transaction fails).
enum class TIsolation {
    Snapshot,
    ReadCommitted,
};

struct TransactionOptions {
    bool snapshot = true; // snapshot (concurrency) isolation
    bool noWait = false;  // Firebird "nowait": a lock conflict fails at once
};

class BackendTransaction
{
public:
    virtual ~BackendTransaction() = default;
    virtual void start() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool isActive() const = 0;
};

class BackendStatement
{
public:
    virtual ~BackendStatement() = default;

    // Prepares a statement whose parameters are positional "?" markers.
    virtual void prepare(const QString &sql) = 0;
    // Runs the prepared statement with one value per marker. When the statement
    // yields rows, the cursor is open afterwards (columnCount() > 0).
    virtual void execute(const QList<BoundValue> &values) = 0;
    // Runs the prepared statement once per row of values (array DML); the
    // backend may send them in batches. Returns the total affected rows.
    virtual qint64 executeBatch(const QList<QList<BoundValue>> &rows)
    {
        qint64 total = 0;
        for (const auto &r : rows) {
            execute(r);
            total += qMax<qint64>(0, rowsAffected());
        }
        return total;
    }
    // Rows changed by the last execute (-1 when unknown).
    virtual qint64 rowsAffected() const = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int index) const = 0;
    // Moves to the next row; false at the end of the data.
    virtual bool fetch() = 0;
    // Value of a column of the current row: qint64, double, QString, QByteArray
    // (binary blobs), QDateTime/QDate/QTime, or a null QVariant for SQL NULL.
    virtual QVariant value(int index) const = 0;
    // Closes the cursor; the statement can be executed again.
    virtual void close() = 0;
};

class DbBackend
{
public:
    using EventCallback = std::function<void(const QString &eventName)>;
    using ScalarFunction = std::function<QVariant(const QVariant &arg)>;

    virtual ~DbBackend() = default;

    virtual TDriverType driverType() const = 0;

    // Connects with the parameter list (the first parameter is "DriverID=").
    virtual void open(const ConnectionParams &params) = 0;
    // Disconnects; never throws. Active transactions are committed first
    // where the engine allows, so no work is lost by a close.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual std::unique_ptr<BackendTransaction> createTransaction(const TransactionOptions &options) = 0;
    // A statement that runs in the given transaction (started on first use
    // when it is not active; it stays active until commit or rollback).
    virtual std::unique_ptr<BackendStatement> createStatement(BackendTransaction *transaction) = 0;

    // Script statements that are not plain SQL for the engine (Firebird
    // "CREATE DATABASE", which creates the file and attaches to it). The
    // script runner offers every statement here first, also while the
    // connection is not open yet; returns true when the backend handled the
    // statement itself, false to have it prepared and executed as usual.
    virtual bool executeScriptCommand(const QString &statement, const ConnectionParams &params)
    {
        Q_UNUSED(statement);
        Q_UNUSED(params);
        return false;
    }

    // Autocommit: while on, every statement commits by itself and none opens
    // a transaction (SQL Server refuses CREATE DATABASE and ALTER DATABASE
    // inside one). Switching commits an active transaction first. Engines
    // whose sessions need no switch ignore it.
    virtual void setAutocommit(bool on) { Q_UNUSED(on); }
    // The isolation of the transactions started from now on (an active one
    // is committed first). Engines that set it per transaction ignore it.
    virtual void setIsolation(TIsolation isolation) { Q_UNUSED(isolation); }
    // How long one wait for the server may last from now on, in seconds:
    // a call (Firebird), a read or write on the socket (MySQL), a statement
    // (ODBC). Past it the connection is given up as lost (ekServerGone).
    // Set at open from "ReplyTimeout="; DbConnection::LongWork raises it for
    // a while. Engines without a server to wait for ignore it.
    virtual void setReplyLimit(int seconds) { Q_UNUSED(seconds); }
    // Ends the wait of the call running on this backend on another thread.
    // The only member that may be called from any thread, also while the
    // owner's thread opens or closes the backend (then it does nothing).
    // Returns true when the connection was given up: the running call fails
    // as ekServerGone at once, and so does every later call, until the
    // backend is opened again; with no call running, the next one fails so.
    // Returns false when only the running call was ended and the connection
    // stays usable (engines in this process: SQLite, embedded Firebird; the
    // call fails as ekCmdAborted), or when there is nothing to end.
    virtual bool interrupt() { return false; }

    // Database events (Firebird). The callback may be called on any thread;
    // DbEventAlerter hands it to the owner's thread. An empty name means that
    // the connection carrying the events was lost: nothing more will arrive.
    virtual bool supportsEvents() const { return false; }
    virtual void registerEvents(const QStringList &names, EventCallback callback)
    {
        Q_UNUSED(names);
        Q_UNUSED(callback);
    }
    virtual void unregisterEvents() {}

    // User functions of one argument (SQLite); a call without an argument
    // hands the function a null value.
    virtual void registerFunction(const QString &name, ScalarFunction fn)
    {
        Q_UNUSED(name);
        Q_UNUSED(fn);
    }
    virtual void unregisterFunction(const QString &name) { Q_UNUSED(name); }

    // One backend per engine, chosen by back-end number, gated when the
    // program asked for it (GatedBackend). Throws DbException when the
    // engine's client library is not available.
    static std::unique_ptr<DbBackend> create(TDriverType type);
    // The engine's own backend, never gated.
    static std::unique_ptr<DbBackend> createEngine(TDriverType type);
};
