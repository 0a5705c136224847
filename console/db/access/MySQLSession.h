#pragma once

#include "ConnectionParams.h"
#include "DbException.h"

#include <QString>

#include <atomic>
#include <mutex>

struct st_mysql;
struct st_mysql_stmt;

// One connection of MariaDB Connector/C and its one transaction. The backend,
// its transaction objects and its statements share the session; after
// disconnect() the statements that still hold it find it closed.
//
// Parameters: "Server=" host, or "host/port"; "Port=" (3306 when neither
// gives one); "Database=" (empty: no database selected); "User_Name=",
// "Password="; "LoginTimeout=" seconds (the reply time-out without one). The
// session speaks utf8mb4, runs with autocommit off and REPEATABLE READ
// (snapshot reads), and reports matched rather than changed rows, as the
// other engines do.
//
// The reply time-out ("ReplyTimeout=") bounds every single wait of the client
// library for the socket: Connector/C polls once per read or write with the
// read or write time-out and gives the connection up when it runs out
// (CR_SERVER_LOST), without retrying. A call made of several round trips
// that all get answers may take longer; a silent server ends it after one
// bound.
class MySQLSession
{
public:
    MySQLSession() = default;
    ~MySQLSession();
    MySQLSession(const MySQLSession &) = delete;
    MySQLSession &operator=(const MySQLSession &) = delete;

    void connect(const ConnectionParams &params); // throws DbException
    void disconnect();                            // commits what is active; never throws
    bool isOpen() const { return m_mysql != nullptr; }
    st_mysql *handle() const { return m_mysql; }

    // The read and write time-outs of the open connection (see
    // DbBackend::setReplyLimit).
    void setReplyLimit(int seconds);

    // Runs a statement over the text protocol, discarding any result.
    void execText(const QString &sql);

    // Starts the transaction unless one is active (START TRANSACTION WITH
    // CONSISTENT SNAPSHOT).
    void beginIfNeeded();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Throws the "not connected" error when the session is closed or was
    // given up by interrupt().
    void requireOpen() const;

    // The one member that may be called from any thread: shuts the socket of
    // the open connection down (both ways), so that a read or write waiting
    // in the client library returns at once, and gives the session up: the
    // waiting call and every later one fail as ekServerGone. The socket is a
    // duplicate of the client library's, held by the session until
    // disconnect(), so it never names another file whatever the calling
    // thread does meanwhile. False when the session is not connected.
    bool interrupt();
    bool interrupted() const { return m_interrupted.load(); }
    // The exception for the last error of the connection or of a statement
    // of it. After interrupt() it is ekServerGone, whatever the client
    // library made of the shut socket (lost connection, malformed packet).
    DbException connectionError() const;
    DbException statementError(st_mysql_stmt *stmt) const;

    // Host and port of a "Server=" value and an optional "Port=" value.
    static void splitServer(const QString &server, const QString &port, QString *host, unsigned int *portNumber);

private:
    DbException givenUp(const DbException &cause) const;

    st_mysql *m_mysql = nullptr;
    bool m_inTransaction = false;
    std::mutex m_linkLock;
    int m_link = -1; // duplicate of the connection's socket; under m_linkLock
    std::atomic<bool> m_interrupted{false};
};
