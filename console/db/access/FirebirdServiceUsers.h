#pragma once

#include <QString>
#include <QStringList>

namespace Firebird {
class IService;
}

// Firebird user administration through the server's services manager (what
// the security service of the server offers: list, add, modify and delete
// users of its security database). Works on a remote server, where the
// security database itself cannot be attached. Names and passwords travel as
// parameter-block strings, never inside statement text. User names are
// handled upper-cased, as the engine compares unquoted login names.
//
// Every failure throws DbException (Firebird mapping table).
class FirebirdServiceUsers
{
public:
    struct Login {
        QString host;            // empty: this machine's engine, in-process
        QString user;            // the administrator ("sysdba")
        QString password;
        int timeoutSeconds = 0;  // connect time-out, 0 for none
    };

    explicit FirebirdServiceUsers(const Login &login); // attaches; throws
    ~FirebirdServiceUsers();
    FirebirdServiceUsers(const FirebirdServiceUsers &) = delete;
    FirebirdServiceUsers &operator=(const FirebirdServiceUsers &) = delete;

    // The names of the server's users, upper-case.
    QStringList users();
    // Adds a user, or changes the password of an existing one. With admin the
    // user also gets the administrator role of the security database (without
    // it an existing user's role stays as it is).
    void addUser(const QString &name, const QString &password, bool admin);
    void modifyUser(const QString &name, const QString &password, bool admin);
    void deleteUser(const QString &name);

private:
    void start(const QByteArray &spb);
    void waitUntilDone();

    Firebird::IService *m_service = nullptr;
};
