#pragma once

#include "ConnectionParams.h"
#include "DbBackend.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// One ODBC connection (environment and connection handle) and its one
// transaction: autocommit is off, so the driver opens a transaction with the
// first statement and SQLEndTran ends it. The backend, its transaction
// objects and its statements share the session. Statement handles are
// allocated through the session, which frees those still alive before it
// disconnects.
class MSSQLSession : public std::enable_shared_from_this<MSSQLSession>
{
public:
    MSSQLSession() = default;
    ~MSSQLSession();
    MSSQLSession(const MSSQLSession &) = delete;
    MSSQLSession &operator=(const MSSQLSession &) = delete;

    // Connects with the string of MSSQLConnectionString::build; "LoginTimeout="
    // becomes the login time-out attribute.
    void connect(const ConnectionParams &params); // throws DbException
    void disconnect();                            // commits what is active; never throws
    bool isOpen() const { return m_dbc != nullptr; }
    // Throws ekServerGone when the session is closed or was given up by
    // interrupt().
    void requireOpen() const;

    // The one member that may be called from any thread: gives the session
    // up. The statement whose call is under way (see Running) is cancelled
    // with SQLCancel, the way ODBC ends a function running on another
    // thread; that call and every later one fail as ekServerGone. How soon
    // the cancelled call returns is the driver's affair: SQL Server's
    // drivers send an attention and the call returns; MariaDB's driver
    // cancels through a second connection to the server, which a stopped
    // server holds, so the call ends at the query time-out at the latest.
    // SQLCancel runs on a thread of its own, so interrupt() never waits for
    // the driver; the statement handle stays valid until it returns (the
    // owner's Running waits for it). The session lives with the session
    // object of a shared_ptr (MSSQLBackend). False when not connected.
    bool interrupt();
    bool interrupted() const { return m_interrupted.load(); }
    // Marks the statement whose functions run on the owner's thread while
    // it lives, for interrupt(); nests per statement. Throws ekServerGone on
    // a session given up already.
    class Running
    {
    public:
        Running(MSSQLSession &session, void *stmt);
        ~Running();
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        MSSQLSession &m_session;
        bool m_outermost = false;
    };
    // The exception for the diagnostics of a statement handle; after
    // interrupt() it is ekServerGone whatever the driver reported (HY008,
    // operation cancelled; a communication failure).
    DbException statementError(void *stmt, const QString &what) const;

    // The statement whose rows are still on the wire. SQL Server without
    // MARS serves one active result per connection: before anything else
    // is sent, the session has that statement read the rest of its rows
    // into memory (settleCursor). A statement that reads its result to the
    // end, before it sends anything else, holds one row at a time.
    void setOpenCursor(void *owner, std::function<void()> bufferRest);
    void clearOpenCursor(void *owner);
    void settleCursor(); // throws DbException when reading the rest fails

    void *allocStatement();
    void freeStatement(void *stmt); // no-op for handles already freed by disconnect()
    bool ownsStatement(void *stmt) const { return m_statements.contains(stmt); }

    // With autocommit on, statements open no transaction.
    void beginIfNeeded() { m_inTransaction = !m_autocommit; }
    // Both commit an active transaction first.
    void setAutocommit(bool on);
    void setIsolation(TIsolation isolation);
    void commit();
    void rollback();
    // The query time-out of every statement handle, the live ones included,
    // and the connection time-out (see DbBackend::setReplyLimit).
    void setReplyLimit(int seconds);
    bool inTransaction() const { return m_inTransaction; }

    // Drivers installed in the driver manager (odbcinst), in its order.
    static QStringList installedDrivers();

private:
    void endTransaction(short completionType);

    void *m_env = nullptr;
    void *m_dbc = nullptr;
    QSet<void *> m_statements;
    void *m_cursorOwner = nullptr;
    std::function<void()> m_bufferRest;
    bool m_inTransaction = false;
    bool m_autocommit = false;
    int m_replyTimeout = ConnectionParams::DefaultReplyTimeoutSeconds;

    // For interrupt() from another thread.
    std::mutex m_runLock;
    std::condition_variable m_cancelDone;
    bool m_linked = false;      // connected; under m_runLock
    void *m_running = nullptr;  // statement of the call under way; under m_runLock
    int m_runDepth = 0;
    bool m_cancelling = false;  // SQLCancel on m_running under way
    std::atomic<bool> m_interrupted{false};
};
