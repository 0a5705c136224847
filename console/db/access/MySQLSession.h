#pragma once

#include "ConnectionParams.h"

#include <QString>

struct st_mysql;

// One connection of MariaDB Connector/C and its one transaction. The backend,
// its transaction objects and its statements share the session; after
// disconnect() the statements that still hold it find it closed.
//
// Parameters: "Server=" host, or "host/port"; "Port=" (3306 when neither
// gives one); "Database=" (empty: no database selected); "User_Name=",
// "Password="; "LoginTimeout=" seconds. The session speaks utf8mb4, runs with
// autocommit off and REPEATABLE READ (snapshot reads), and reports matched
// rather than changed rows, as the other engines do.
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

    // Throws the "not connected" error when the session is closed.
    void requireOpen() const;

    // Host and port of a "Server=" value and an optional "Port=" value.
    static void splitServer(const QString &server, const QString &port, QString *host, unsigned int *portNumber);

private:
    st_mysql *m_mysql = nullptr;
    bool m_inTransaction = false;
};
