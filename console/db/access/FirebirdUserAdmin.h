#pragma once

#include <QString>
#include <QStringList>

class DbBackend;

// Firebird user administration on the server's security database through the
// SQL user management statements (CREATE/ALTER/DROP USER, SEC$USERS), over an
// open Firebird connection to any database of that server. The connection's
// user needs administrator rights (SYSDBA or RDB$ADMIN).
//
// User names are handled like the security service did: upper-cased and
// always sent as quoted identifiers, so no name can change the statement;
// passwords go as string literals with their quotes doubled.
class FirebirdUserAdmin
{
public:
    explicit FirebirdUserAdmin(DbBackend *backend);

    // The names of the server's users. Throws DbException.
    QStringList users();
    bool userExists(const QString &name);
    // Creates the user, or changes the password of an existing one; with
    // adminRole the user also gets the RDB$ADMIN role of the security database.
    void setUser(const QString &name, const QString &password, bool adminRole);
    void deleteUser(const QString &name);

    // "NAME" with inner double quotes doubled.
    static QString quotedUserName(const QString &name);
    // 'text' with inner single quotes doubled.
    static QString quotedString(const QString &text);

private:
    void run(const QString &sql);
    DbBackend *m_backend;
};
