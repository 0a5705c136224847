#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbTransaction.h"
#include "FirebirdServiceUsers.h"
#include "SqlUtils.h"

#include <optional>

// Server logins and rights: creating and deleting logins, granting and
// revoking the rights on a database, listing who holds rights, and the
// metadata right of the clients. Everything runs on the second connection
// (Database2, Query3) or, for Firebird's users, on the server's services
// manager, except where a step says otherwise, so the main connection keeps
// its state. Every name and password that reaches a
// statement is quoted for its back-end.

namespace {


// Firebird's own administrator account, used for user administration.
const QString FirebirdSystemUser = QStringLiteral("sysdba");
// The security database alias of a Firebird 3 server.
const QString FirebirdSecurityDb = QStringLiteral("security.db");

// MySQL accounts exist twice: for local connections and for any host.
const QStringList MySQLHosts = {QStringLiteral("localhost"), QStringLiteral("%")};

QString mySqlAccount(const QString &user, const QString &host)
{
    return mySqlQuotedString(user) + QLatin1Char('@') + mySqlQuotedString(host);
}

// A database of a database-level GRANT: there "_" and "%" are wildcards, so
// they (and the escape character) are escaped and the grant names exactly
// this database.
QString mySqlGrantDatabase(const QString &database)
{
    QString pattern = database;
    pattern.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    pattern.replace(QLatin1String("_"), QLatin1String("\\_"));
    pattern.replace(QLatin1String("%"), QLatin1String("\\%"));
    return mySqlQuotedName(pattern);
}

// The services manager of the server on Host (empty: this machine's engine,
// in-process) as Firebird's administrator account. Local, TCP/IP and
// named-pipe hosts alike reach a Linux server over TCP.
FirebirdServiceUsers::Login firebirdServiceLogin(const QString &SysPwd, const QString &Host, bool osAuth)
{
    FirebirdServiceUsers::Login login;
    login.host = Host;
    if (!osAuth) {
        login.user = FirebirdSystemUser;
        login.password = SysPwd;
    }
    login.timeoutSeconds = TAnyDBData::LoginTimeoutSeconds;
    return login;
}

} // namespace

bool TAnyDBData::checkFirebirdUserName(const QString &name)
{
    if (firebirdUserNameFits(name))
        return true;
    rememberError(QStringLiteral("The user name \"%1\" is too long for Firebird: at most %2 characters are allowed.")
                      .arg(name, QString::number(FirebirdMaxUserNameBytes)),
                  TDBErrorKind::ekInvalidParams);
    return false;
}

void TAnyDBData::openSecondConnection(const ConnectionParams &params, TDriverType driverType, bool nowait)
{
    Q_UNUSED(driverType);
    closeSecondConnection();
    m_database2->params() = params;
    m_transaction3->params().clear();
    if (nowait)
        m_transaction3->params() << QStringLiteral("nowait");
    connectDatabase(m_database2.get());
}

void TAnyDBData::closeSecondConnection()
{
    try {
        m_query3->close();
    } catch (...) {
    }
    m_database2->close();
}

bool TAnyDBData::CreateUser(const QString &SysUsr, const QString &SysPwd, const QString &UsrName, const QString &Pwd,
                            const QString &AServer, bool osAuth, bool IsAdmin, TDriverType DriverType,
                            const QString &GrantDatabase, const QStringList &ClientDatabases)
{
    switch (DriverType) {
    case dtFirebird:
        return CreateUserFB(SysUsr, SysPwd, UsrName, Pwd, AServer, osAuth, IsAdmin, GrantDatabase);
    case dtMSSQL:
        return CreateUserMS(SysUsr, SysPwd, UsrName, Pwd, AServer, osAuth, IsAdmin);
    case dtMySQL:
        return CreateUserMySQL(SysUsr, SysPwd, UsrName, Pwd, AServer, IsAdmin, ClientDatabases);
    case dtSQLite:
        break;
    }
    rememberError(QStringLiteral("SQLite has no server logins"));
    return false;
}

bool TAnyDBData::CreateUserFB(const QString &SysUsr, const QString &SysPwd, const QString &UsrName,
                              const QString &Pwd, const QString &Host, bool osAuth, bool IsAdmin,
                              const QString &GrantDatabase)
{
    // User administration always runs as Firebird's administrator account.
    Q_UNUSED(SysUsr);
    if (!checkFirebirdUserName(UsrName))
        return false;
    try {
        {
            FirebirdServiceUsers service(firebirdServiceLogin(SysPwd, Host, osAuth));
            // An existing user (any letter case) is changed, a new one added.
            bool exists = false;
            const QStringList users = service.users();
            for (const QString &u : users) {
                if (u.compare(UsrName.trimmed(), Qt::CaseInsensitive) == 0)
                    exists = true;
            }
            if (exists)
                service.modifyUser(UsrName, Pwd, IsAdmin);
            else
                service.addUser(UsrName, Pwd, IsAdmin);
        }

        if (IsAdmin) {
            // The administrator role in the security database and the right
            // to create databases are granted there: in-process first, then
            // through the server (which refuses remote attachments to it
            // unless configured otherwise). Failing both, the right to create
            // databases goes through GrantDatabase (the role came with the
            // user through the services manager). Without any of these the
            // grants cannot run, and the administrator is not what the caller
            // asked for.
            const auto systemParams = [&](const QString &database, const QString &server) {
                ConnectionParams p;
                p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtFirebird));
                if (!server.isEmpty())
                    p.add(QStringLiteral("Server"), server);
                p.add(QStringLiteral("Database"), database);
                addCredentials(p, osAuth, FirebirdSystemUser, SysPwd);
                addLoginTimeout(p);
                return p;
            };
            const QString createDatabaseGrant =
                QStringLiteral("grant create database to user %1;").arg(firebirdQuotedUser(UsrName));
            std::optional<DbException> refused;
            try {
                openSecondConnection(systemParams(FirebirdSecurityDb, QString()), dtFirebird, false);
            } catch (const DbException &e) {
                refused = e;
                if (!Host.isEmpty()) {
                    try {
                        openSecondConnection(systemParams(FirebirdSecurityDb, Host), dtFirebird, false);
                        refused.reset();
                    } catch (const DbException &remote) {
                        refused = remote;
                    }
                }
            }
            if (refused && !GrantDatabase.isEmpty()) {
                // A server-wide grant that any database on the server takes
                // from its system account.
                try {
                    openSecondConnection(systemParams(GrantDatabase, Host), dtFirebird, false);
                    execOn(m_query3.get(), createDatabaseGrant);
                    closeSecondConnection();
                    return true;
                } catch (const DbException &e) {
                    refused = e;
                }
            }
            if (refused) {
                rememberError(QStringLiteral("The user \"%1\" was created, but its administrator rights could not be "
                                             "granted: the security database cannot be opened. %2")
                                  .arg(UsrName, refused->message()),
                              refused->kind(), refused->nativeCode());
                closeSecondConnection();
                return false;
            }
            execOn(m_query3.get(), QStringLiteral("GRANT %1 TO %2;").arg(FirebirdAdminRole, firebirdQuotedUser(UsrName)));
            execOn(m_query3.get(), createDatabaseGrant);
        }
        closeSecondConnection();
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        closeSecondConnection();
        return false;
    } catch (const std::exception &e) {
        rememberError(QStringLiteral("Could not create user \"%1\".\rPlease check your SYSDBA password. ").arg(UsrName)
                      + QString::fromUtf8(e.what()));
        closeSecondConnection();
        return false;
    }
}

bool TAnyDBData::CreateUserMS(const QString &SysUsr, const QString &SysPwd, const QString &UsrName,
                              const QString &Pwd, const QString &AServer, bool FromLogin, bool IsAdmin)
{
    const ConnectionParams p =
        msSqlMasterParams(AServer, FromLogin, SysUsr.isEmpty() ? QStringLiteral("sa") : SysUsr, SysPwd);
    // A failing connect reaches the caller.
    openSecondConnection(p, dtMSSQL, false);

    DbQuery *q = m_query3.get();
    const QString name = sqlQuotedIdentifier(UsrName);
    try {
        // Logins are server principals; the users of master are something
        // else (a login without a user there would be taken as new, its
        // CREATE would fail and it would keep its old password).
        q->close();
        q->setSQL(QStringLiteral("SELECT type FROM sys.server_principals WHERE name = %1;")
                      .arg(sqlQuotedString(UsrName)));
        q->open();
        const bool exists = !q->eof();
        const QString type = exists ? q->asString(QStringLiteral("type")).trimmed() : QString();
        q->close();
        if (!exists) {
            execOn(q, FromLogin ? QStringLiteral("CREATE LOGIN %1 FROM WINDOWS;").arg(name)
                                : QStringLiteral("CREATE LOGIN %1 WITH PASSWORD = %2;")
                                      .arg(name, sqlQuotedString(Pwd)));
        } else if (!FromLogin) {
            // A SQL login ("S") takes the password typed now; a Windows login
            // of that name has none to set.
            if (type != QLatin1String("S")) {
                rememberError(QStringLiteral("The login \"%1\" exists already on the server as a Windows login; it "
                                             "has no password to set.")
                                  .arg(UsrName),
                              TDBErrorKind::ekOther);
                closeSecondConnection();
                return false;
            }
            execOn(q, QStringLiteral("ALTER LOGIN %1 WITH PASSWORD = %2;").arg(name, sqlQuotedString(Pwd)));
        }
        if (SysUsr.isEmpty()) {
            execIgnored(q, QStringLiteral("GRANT VIEW ANY DEFINITION TO %1;").arg(name));
            if (IsAdmin) {
                changeMsSqlServerRoleMember(q, true, QStringLiteral("dbcreator"), name, sqlQuotedString(UsrName));
                changeMsSqlServerRoleMember(q, true, QStringLiteral("securityadmin"), name, sqlQuotedString(UsrName));
            }
        }
        closeSecondConnection();
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        closeSecondConnection();
        return false;
    }
}

bool TAnyDBData::CreateUserMySQL(const QString &SysUsr, const QString &SysPwd, const QString &UsrName,
                                 const QString &Pwd, const QString &AServer, bool IsAdmin,
                                 const QStringList &ClientDatabases)
{
    try {
        ConnectionParams p;
        p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtMySQL));
        p.add(QStringLiteral("Server"), AServer);
        addCredentials(p, false, SysUsr, SysPwd);
        addLoginTimeout(p);
        openSecondConnection(p, dtMySQL, false);
        for (const QString &host : MySQLHosts) {
            // A login that exists already takes the password given now, as
            // a new one does.
            const QString account = mySqlAccount(UsrName, host);
            const QString password = mySqlQuotedString(Pwd);
            execOn(m_query3.get(),
                   QStringLiteral("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY %2;").arg(account, password));
            execOn(m_query3.get(), QStringLiteral("ALTER USER %1 IDENTIFIED BY %2;").arg(account, password));
            // A client account keeps no right from before: earlier versions
            // granted every database on the server with the grant option.
            if (!IsAdmin)
                execOn(m_query3.get(), QStringLiteral("REVOKE ALL PRIVILEGES, GRANT OPTION FROM %1;")
                                           .arg(mySqlAccount(UsrName, host)));
        }
        GrantAccessToUserMySQL(m_query3.get(), UsrName, IsAdmin, ClientDatabases);
        closeSecondConnection();
        return true;
    } catch (const std::exception &e) {
        rememberError(e);
        closeSecondConnection();
        return false;
    }
}

// The master database of a SQL Server instance, where logins are made and
// databases created.
ConnectionParams TAnyDBData::msSqlMasterParams(const QString &server, bool osAuth, const QString &user,
                                               const QString &password) const
{
    ConnectionParams p;
    p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtMSSQL));
    p.add(QStringLiteral("Server"), server);
    p.add(QStringLiteral("Database"), QStringLiteral("master"));
    addCredentials(p, osAuth, user, password);
    addMSSQLEncryption(p);
    addLoginTimeout(p);
    p.add(QStringLiteral("ODBCDriver"), fMSSQLDriver);
    return p;
}

// The second connection of the grant and revoke operations: the database of
// the location on SQL Server and Firebird, the server alone on MySQL.
ConnectionParams TAnyDBData::rightsConnectionParams(const QString &DBPath, const QString &AdminName,
                                                    const QString &AdminPwd, bool osAuth,
                                                    TDriverType DriverType) const
{
    QString database = DBPath;
    const QString server = splitLocation(database);
    ConnectionParams p;
    p.add(QStringLiteral("DriverID"), DbTypes::driverId(DriverType));
    p.add(QStringLiteral("Server"), server);
    if (DriverType == dtMSSQL) {
        p.add(QStringLiteral("Database"), databaseName(database));
        addMSSQLEncryption(p);
    } else if (DriverType == dtFirebird) {
        p.add(QStringLiteral("Database"), database);
    }
    addCredentials(p, osAuth, AdminName, AdminPwd);
    if (DriverType == dtMSSQL)
        p.add(QStringLiteral("ODBCDriver"), fMSSQLDriver);
    return p;
}

// Opens the second connection for a grant or revoke, runs the step on its
// query and closes it again; false when the connection or the step fails.
bool TAnyDBData::runOnRightsConnection(const QString &DBPath, const QString &AdminName, const QString &AdminPwd,
                                       bool osAuth, TDriverType DriverType, const std::function<bool(DbQuery *)> &step)
{
    if (DriverType == dtSQLite) {
        rememberError(QStringLiteral("SQLite has no server logins"));
        return false;
    }
    const ConnectionParams p = rightsConnectionParams(DBPath, AdminName, AdminPwd, osAuth, DriverType);
    try {
        openSecondConnection(p, DriverType, DriverType == dtFirebird);
    } catch (const std::exception &e) {
        rememberError(e);
        closeSecondConnection();
        return false;
    }
    const bool result = step(m_query3.get());
    closeSecondConnection();
    return result;
}

bool TAnyDBData::GrantAccessToUser(const QString &DBPath, const QString &AdminName, const QString &AdminPwd,
                                   const QString &UsrName, bool IsAdmin, bool osAuth, TDriverType DriverType)
{
    return runOnRightsConnection(DBPath, AdminName, AdminPwd, osAuth, DriverType, [&](DbQuery *q) {
        // The MySQL grant raises on a failing statement.
        try {
            switch (DriverType) {
            case dtMSSQL:
                return GrantAccessToUserMS(q, UsrName, IsAdmin);
            case dtMySQL:
                return GrantAccessToUserMySQL(q, UsrName, IsAdmin, mySqlDatabaseNames({DBPath}));
            default:
                return GrantAccessToUserFB(q, UsrName, IsAdmin);
            }
        } catch (const std::exception &e) {
            rememberError(e);
            return false;
        }
    });
}

// The administrator role (for an administrator) and the database role of a
// Firebird user, granted or revoked by the two statements given: the first
// takes the quoted user, the second the role and the quoted user.
bool TAnyDBData::changeFirebirdUserRoles(DbQuery *Q, const QString &UsrName, bool IsAdmin,
                                         const QString &adminRoleSql, const QString &userRoleSql)
{
    if (!checkFirebirdUserName(UsrName))
        return false;
    try {
        if (IsAdmin)
            execOn(Q, adminRoleSql.arg(FirebirdAdminRole, firebirdQuotedUser(UsrName)));
        execOn(Q, userRoleSql.arg(ZubUserRole, firebirdQuotedUser(UsrName)));
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        return false;
    }
}

// Membership of a SQL Server database role or server role: the ALTER ROLE
// form, or the system procedure on servers that lack it. name is the member
// quoted as an identifier, literal the same as a string.
void TAnyDBData::changeMsSqlRoleMember(DbQuery *q, bool add, const QString &role, const QString &name,
                                       const QString &literal)
{
    execWithFallback(q,
                     QStringLiteral("ALTER ROLE %1 %2 MEMBER %3;")
                         .arg(role, add ? QStringLiteral("ADD") : QStringLiteral("DROP"), name),
                     QStringLiteral("%1 '%2', %3;")
                         .arg(add ? QStringLiteral("sp_addrolemember") : QStringLiteral("sp_droprolemember"), role,
                              literal));
}

void TAnyDBData::changeMsSqlServerRoleMember(DbQuery *q, bool add, const QString &role, const QString &name,
                                             const QString &literal)
{
    execWithFallback(q,
                     QStringLiteral("ALTER SERVER ROLE %1 %2 MEMBER %3;")
                         .arg(role, add ? QStringLiteral("ADD") : QStringLiteral("DROP"), name),
                     QStringLiteral("%1 %2, '%3'")
                         .arg(add ? QStringLiteral("sp_addsrvrolemember") : QStringLiteral("sp_dropsrvrolemember"),
                              literal, role));
}

bool TAnyDBData::GrantAccessToUserFB(DbQuery *Q, const QString &UsrName, bool IsAdmin)
{
    return changeFirebirdUserRoles(Q, UsrName, IsAdmin, QStringLiteral("GRANT %1 TO %2"),
                                   QStringLiteral("GRANT %1 TO %2;"));
}

bool TAnyDBData::GrantAccessToUserMS(DbQuery *Q, const QString &UsrName, bool IsAdmin)
{
    const QString name = sqlQuotedIdentifier(UsrName);
    const QString literal = sqlQuotedString(UsrName);
    try {
        if (IsAdmin)
            changeMsSqlServerRoleMember(Q, true, QStringLiteral("securityadmin"), name, literal);
        // Fails for a user that already exists in the database: the result is false.
        execOn(Q, QStringLiteral("CREATE USER %1 FOR LOGIN %1;").arg(name));
        changeMsSqlRoleMember(Q, true, QStringLiteral("db_datareader"), name, literal);
        changeMsSqlRoleMember(Q, true, QStringLiteral("db_datawriter"), name, literal);
        execIgnored(Q, QStringLiteral("GRANT EXECUTE TO %1;").arg(name));
        execIgnored(Q, QStringLiteral("GRANT ALTER ON levels TO %1").arg(msSqlBracketedName(UsrName)));
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        return false;
    }
}

QString TAnyDBData::mySqlClientPrivileges()
{
    // What clients do in their databases: read and write rows, create and
    // change their tables, run the routines, use temporary tables. RELOAD is
    // a right on the whole server and is not given.
    return QStringLiteral("CREATE, ALTER, DROP, INSERT, UPDATE, DELETE, SELECT, REFERENCES, EXECUTE, "
                          "CREATE TEMPORARY TABLES");
}

QStringList TAnyDBData::mySqlDatabaseNames(const QStringList &locations)
{
    QStringList names;
    for (const QString &location : locations) {
        QString database = location;
        splitLocation(database);
        database = database.trimmed();
        if (!database.isEmpty() && !names.contains(database))
            names << database;
    }
    return names;
}

bool TAnyDBData::GrantAccessToUserMySQL(DbQuery *Q, const QString &UsrName, bool IsAdmin,
                                        const QStringList &Databases)
{
    for (const QString &host : MySQLHosts) {
        if (IsAdmin) {
            execOn(Q, QStringLiteral("GRANT ALL PRIVILEGES on *.* TO %1 WITH GRANT OPTION;")
                          .arg(mySqlAccount(UsrName, host)));
            continue;
        }
        // A client's rights stop at its databases and cannot be passed on.
        for (const QString &database : Databases) {
            execOn(Q, QStringLiteral("GRANT %1 ON %2.* TO %3;")
                          .arg(mySqlClientPrivileges(), mySqlGrantDatabase(database),
                               mySqlAccount(UsrName, host)));
        }
    }
    return true;
}

bool TAnyDBData::RevokeAccessFromUser(const QString &DBPath, const QString &AdminName, const QString &AdminPwd,
                                      const QString &UsrName, bool IsAdmin, bool osAuth, TDriverType DriverType)
{
    return runOnRightsConnection(DBPath, AdminName, AdminPwd, osAuth, DriverType, [&](DbQuery *q) {
        switch (DriverType) {
        case dtMSSQL:
            return RevokeAccessFromUserMS(q, UsrName, IsAdmin);
        case dtMySQL:
            return RevokeAccessFromUserMySQL(q, UsrName);
        default:
            return RevokeAccessFromUserFB(q, UsrName, IsAdmin);
        }
    });
}

bool TAnyDBData::RevokeAccessFromUserFB(DbQuery *Q, const QString &UsrName, bool IsAdmin)
{
    return changeFirebirdUserRoles(Q, UsrName, IsAdmin, QStringLiteral("REVOKE %1 FROM %2"),
                                   QStringLiteral("REVOKE %1 FROM %2;"));
}

bool TAnyDBData::RevokeAccessFromUserMS(DbQuery *Q, const QString &UsrName, bool IsAdmin)
{
    const QString name = sqlQuotedIdentifier(UsrName);
    const QString literal = sqlQuotedString(UsrName);
    try {
        if (IsAdmin)
            changeMsSqlServerRoleMember(Q, false, QStringLiteral("securityadmin"), name, literal);
        changeMsSqlRoleMember(Q, false, QStringLiteral("db_datareader"), name, literal);
        changeMsSqlRoleMember(Q, false, QStringLiteral("db_datawriter"), name, literal);
        execOn(Q, QStringLiteral("DROP USER %1;").arg(name));
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        return false;
    }
}

// MySQL keeps rights per account, not per database: revoking takes every
// right of both accounts of the name.
bool TAnyDBData::RevokeAccessFromUserMySQL(DbQuery *Q, const QString &UsrName)
{
    try {
        for (const QString &host : MySQLHosts) {
            execOn(Q, QStringLiteral("REVOKE ALL PRIVILEGES, GRANT OPTION FROM %1;").arg(mySqlAccount(UsrName, host)));
        }
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        return false;
    }
}

bool TAnyDBData::DeleteDBUser(const QString &SysPwd, const QString &UsrName, const QString &AServer, bool osAuth,
                              TDriverType DriverType)
{
    switch (DriverType) {
    case dtFirebird:
        return DeleteUserFB(SysPwd, UsrName, AServer);
    case dtMySQL:
        return DeleteUserMySQL(SysPwd, UsrName, AServer);
    default:
        return DeleteUserMS(SysPwd, UsrName, AServer, osAuth);
    }
}

bool TAnyDBData::DeleteUserFB(const QString &SysPwd, const QString &UsrName, const QString &AServer)
{
    if (!checkFirebirdUserName(UsrName))
        return false;
    try {
        FirebirdServiceUsers service(firebirdServiceLogin(SysPwd, AServer, false));
        service.deleteUser(UsrName);
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        return false;
    }
}

bool TAnyDBData::DeleteUserMS(const QString &SysPwd, const QString &UsrName, const QString &AServer, bool osAuth)
{
    const bool wasOpen = m_database->connected();
    try {
        if (!wasOpen) {
            resetMainConnection();
            m_database->params() = msSqlMasterParams(AServer, osAuth, QStringLiteral("sa"), SysPwd);
            connectDatabase(m_database.get());
        }
        execOn(m_query.get(), QStringLiteral("DROP LOGIN %1;").arg(sqlQuotedIdentifier(UsrName)));
        if (!wasOpen)
            m_database->close();
        return true;
    } catch (const std::exception &e) {
        rememberError(e);
        if (!wasOpen)
            m_database->close();
        return false;
    }
}

// Both accounts of the name, as the server's "root" account.
bool TAnyDBData::DeleteUserMySQL(const QString &SysPwd, const QString &UsrName, const QString &AServer)
{
    try {
        ConnectionParams p;
        p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtMySQL));
        p.add(QStringLiteral("Server"), AServer);
        addCredentials(p, false, QStringLiteral("root"), SysPwd);
        addLoginTimeout(p);
        openSecondConnection(p, dtMySQL, false);
        for (const QString &host : MySQLHosts)
            execOn(m_query3.get(), QStringLiteral("DROP USER IF EXISTS %1;").arg(mySqlAccount(UsrName, host)));
        closeSecondConnection();
        return true;
    } catch (const std::exception &e) {
        rememberError(e);
        closeSecondConnection();
        return false;
    }
}

void TAnyDBData::GetUserList(QStringList &list, TDriverType DriverType)
{
    DbQuery *q = m_query.get();
    switch (DriverType) {
    case dtFirebird:
        q->close();
        // Users only (type 8): the roles (ZUBUSER, RDB$ADMIN), procedures and
        // triggers that hold rights are no accounts, nor is PUBLIC.
        q->setSQL(QStringLiteral("SELECT RDB$USER FROM RDB$USER_PRIVILEGES WHERE RDB$USER_TYPE = 8 "
                                 "AND RDB$USER <> 'PUBLIC' group by 1"));
        q->open();
        while (!q->eof()) {
            list.append(q->asString(QStringLiteral("RDB$USER")).trimmed());
            q->next();
        }
        q->close();
        break;
    case dtMSSQL:
        try {
            q->close();
            q->setSQL(QStringLiteral(
                "SELECT SUSER_SNAME(sid) AS name FROM sys.database_principals WHERE name IS NOT NULL"));
            q->open();
            while (!q->eof()) {
                const QString name = q->asString(QStringLiteral("name"));
                if (!name.isEmpty())
                    list.append(name);
                q->next();
            }
            q->close();
        } catch (const DbException &e) {
            rememberError(e);
            try {
                q->close();
            } catch (...) {
            }
        }
        break;
    case dtSQLite:
    case dtMySQL:
        break;
    }
}

bool TAnyDBData::GrantAccessForOSClients()
{
    bool result = true;
    for (const QString &name : std::as_const(fOSAuthUserList)) {
        if (name.compare(sharedClientUser(), Qt::CaseInsensitive) == 0
            || name.compare(adminLoginUser(), Qt::CaseInsensitive) == 0) {
            continue;
        }
        try {
            bool ok = true;
            switch (fDBDriver) {
            case dtFirebird:
                ok = GrantAccessToUserFB(m_query.get(), name, false);
                break;
            case dtMSSQL:
                ok = GrantAccessToUserMS(m_query.get(), name, false);
                break;
            case dtMySQL:
                ok = GrantAccessToUserMySQL(m_query.get(), name, false,
                                            {m_database->params().value(QStringLiteral("Database"))});
                break;
            case dtSQLite:
                break;
            }
            if (!ok)
                result = false;
        } catch (const std::exception &e) {
            rememberError(e);
            result = false;
        }
    }
    return result;
}

bool TAnyDBData::TrySetViewDefinitionForClients(const QString &DBPath, const QString &AdminName,
                                                const QString &AdminPwd, bool osAuth, const QStringList &UserList)
{
    QString database = DBPath;
    const QString server = splitLocation(database);
    const ConnectionParams p = msSqlMasterParams(server, osAuth, AdminName, AdminPwd);
    bool result = true;
    try {
        openSecondConnection(p, dtMSSQL, false);
        const QString grant = QStringLiteral("GRANT VIEW ANY DEFINITION TO %1;");
        execIgnored(m_query3.get(), grant.arg(sqlQuotedIdentifier(AdminName)));
        execOn(m_query3.get(), grant.arg(sqlQuotedIdentifier(sharedClientUser())));
        for (const QString &user : UserList)
            execOn(m_query3.get(), grant.arg(sqlQuotedIdentifier(user)));
    } catch (const std::exception &e) {
        rememberError(e);
        result = false;
    }
    closeSecondConnection();
    return result;
}

void TAnyDBData::CreateLoginWithDBUser(const QString &name, const QString &password, bool withLevels)
{
    if (name.isEmpty())
        return;
    DbQuery *q = m_query.get();
    const QString bracketed = msSqlBracketedName(name);
    const QString literal = sqlQuotedString(name);
    execIgnored(q, QStringLiteral("CREATE LOGIN %1 WITH PASSWORD = %2").arg(bracketed, sqlQuotedString(password)));
    execIgnored(q, QStringLiteral("CREATE USER %1 FOR LOGIN %1;").arg(bracketed));
    for (const QString &role : {QStringLiteral("db_datareader"), QStringLiteral("db_datawriter")}) {
        try {
            changeMsSqlRoleMember(q, true, role, bracketed, literal);
        } catch (const DbException &e) {
            rememberError(e);
        }
    }
    execIgnored(q, QStringLiteral("GRANT EXECUTE TO %1").arg(bracketed));
    if (withLevels)
        execIgnored(q, QStringLiteral("GRANT ALTER ON levels TO %1").arg(bracketed));
}
