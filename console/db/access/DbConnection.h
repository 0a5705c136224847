#pragma once

#include "ConnectionParams.h"
#include "DbBackend.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class DbQuery;
class DbTransaction;

// A connection configured by an ordered Name=Value parameter list. The
// "DriverID=" parameter chooses the backend when the connection opens.
//
// Error hook: every DbException raised on this connection (connect and
// statements of its queries, transactions and scripts) is first handed to
// onError; when the hook returns true the error is swallowed, otherwise it
// propagates to the caller. Connection parameters are never logged with
// their passwords (ConnectionParams::toLogLines).
class DbConnection : public QObject
{
    Q_OBJECT
public:
    using BackendFactory = std::function<std::unique_ptr<DbBackend>(TDriverType)>;
    using ErrorHook = std::function<bool(const DbException &)>;

    explicit DbConnection(QObject *parent = nullptr);
    ~DbConnection() override; // closes, ignoring errors

    ConnectionParams &params() { return m_params; }
    const ConnectionParams &params() const { return m_params; }

    // Tests replace the engine backends (recording backend).
    void setBackendFactory(BackendFactory factory);

    // Connects; a connection given up by interrupt() is closed and connected
    // again.
    void open();  // throws DbException (unless swallowed by the hook)
    void close(); // never throws
    // Open, and not given up by interrupt().
    bool connected() const;

    // Gives the connection up from another thread, so that a thread waiting
    // for a server that stopped answering gets back at once: the call under
    // way on this connection fails with ekServerGone, as at the end of the
    // reply limit, and so does every later call; connected() is false from
    // then on, and the owner reconnects with open() (or close()s). With no
    // call under way the next call fails so: a call that ends just as
    // interrupt() is made never leaves a working connection behind by luck.
    // The only member that may be called from any thread (the connection
    // object must outlive the call); it returns without waiting for the
    // server. Does nothing while the connection is closed, and does not end
    // an open() under way (the login time-out bounds it).
    // Per engine: Firebird over TCP closes the client's end of the connection
    // (cancelOperation with fb_cancel_abort), MySQL shuts its socket down,
    // ODBC cancels the running statement with SQLCancel on a thread of its
    // own (how soon the call returns is the driver's affair: SQL Server's
    // drivers return at once; a driver that cancels through the stopped
    // server ends it at the statement's query time-out at the latest).
    // Engines in this process have no server to give up: on SQLite and
    // embedded Firebird the running statement fails as ekCmdAborted and the
    // connection stays usable; with none running nothing happens.
    void interrupt();
    // Whether interrupt() gave the open connection up.
    bool interrupted() const { return m_interrupted.load(); }
    TDriverType driverType() const; // from "DriverID=", dtMSSQL when unknown

    void setErrorHook(ErrorHook hook) { m_errorHook = std::move(hook); }
    // Runs the hook for an error raised by fn; rethrows unless swallowed.
    // Returns false when the error was swallowed.
    bool guard(const std::function<void()> &fn);

    // Session switches of the open backend (see DbBackend); errors go through
    // the hook like every other error of the connection.
    void setAutocommit(bool on);
    void setIsolation(TIsolation isolation);

    // Long work: statements that legitimately keep the server busy (copies
    // of whole tables, schema changes of large tables, constraint checks)
    // and large values streamed over a slow link. Ordinary calls are given
    // up after the reply limit ("ReplyTimeout=", 20 s by default); while a
    // LongWork lives, each call may wait up to its stall limit instead
    // (seconds > 0, else "StallTimeout=", 600 s by default). Work that keeps
    // answering (every fetched row, every streamed chunk is an answer) goes
    // on as long as it needs; a server that goes silent is still given up
    // after the stall limit. Scopes nest (the larger limit counts); the
    // limit outlives a reconnect inside the scope; at the end of the
    // outermost scope the reply limit holds again.
    class LongWork
    {
    public:
        explicit LongWork(DbConnection *connection, int seconds = 0);
        ~LongWork();
        LongWork(const LongWork &) = delete;
        LongWork &operator=(const LongWork &) = delete;
        int seconds() const { return m_seconds; }

    private:
        DbConnection *m_connection;
        int m_seconds;
        int m_previous;
    };
    // The bound on one wait for the server in force now, in seconds.
    int replyLimitSeconds() const;

    void registerFunction(const QString &name, DbBackend::ScalarFunction fn);
    void unregisterFunction(const QString &name);

    // The open backend (nullptr when closed). For the access layer's own classes.
    DbBackend *backend() const { return m_backend.get(); }
    // The backend, created (not opened) when there is none yet: a script may
    // create the database and attach through it (Firebird "CREATE DATABASE").
    DbBackend *ensureBackend();
    // The transaction of queries and scripts created without one.
    DbTransaction *defaultTransaction();

Q_SIGNALS:
    void aboutToClose();

private:
    friend class DbTransaction;
    friend class DbQuery;
    // Hands an error to the hook; true when the hook swallowed it.
    bool handleError(const DbException &e);
    void detachAll();
    // Hands the limit in force to the open backend; never throws.
    void applyReplyLimit();
    // Replaces the backend under m_backendLock (interrupt() reads it from
    // other threads); the old one is destroyed after the lock is released.
    void replaceBackend(std::unique_ptr<DbBackend> backend);

    ConnectionParams m_params;
    BackendFactory m_factory;
    ErrorHook m_errorHook;
    std::unique_ptr<DbBackend> m_backend; // written under m_backendLock
    std::mutex m_backendLock;
    std::atomic<bool> m_interrupted{false};
    QList<DbTransaction *> m_transactions;
    QList<DbQuery *> m_queries;
    std::unique_ptr<DbTransaction> m_defaultTransaction;
    int m_longWorkSeconds = 0; // 0: no long work under way
};
