#pragma once

#include "ZubDbTypes.h"

#include <QString>

// The database servers the configuration wizard sets up the shared
// databases on.
enum class TSetupServer {
    LocalMSSQL,     // SQL Server on this machine (database files in its data folder)
    RemoteMSSQL,    // SQL Server on another machine (database names)
    FirebirdServer, // a Firebird server (database files on the server)
    MySQLServer,    // a MariaDB or MySQL server (database names)
    FirebirdLocal,  // Firebird database files on this machine, opened in-process
};

namespace SetupServers {

// The back-end number of a server kind.
TDriverType driverType(TSetupServer server);
bool isMSSQL(TSetupServer server);
// The database fields hold files on this machine (browse buttons, one folder).
bool usesLocalFiles(TSetupServer server);
// The kind has a statistics database that the wizard creates.
bool hasStatistics(TSetupServer server);
// The kind has server logins that the run creates (not the local files).
bool hasLogins(TSetupServer server);
// The run logs the console in with a password of an account that it
// creates or that the server has: with Windows authentication and with the
// local files there is none.
bool needsAdminPassword(TSetupServer server, bool windowsAuth);

} // namespace SetupServers

// The console's settings that a set-up run chooses: the back-end, the
// authentication mode, the administrator and the locations. The console
// takes them only for the run's connection step and keeps them when the run
// succeeds; a run that fails leaves the settings it found.
struct SetupSettings
{
    TDriverType driver = dtMSSQL;
    bool osAuth = false;
    QString adminUser;
    QString adminPassword;
    QString phrasesLocation;
    QString registryLocation;
    QString statsLocation; // empty: no statistics database
};

// What the wizard collected for one set-up run.
struct SetupChoices
{
    TSetupServer server = TSetupServer::LocalMSSQL;
    // SQL Server only: the current logon account instead of SQL logins.
    bool windowsAuth = false;
    // The server administrator's account (empty user: SQL Server's "sa").
    QString sysUser;
    QString sysPassword;
    // The console's administrator (entered on the administrator page; the
    // run decides per kind whether it is used, see SetupRun).
    QString adminUser;
    QString adminPassword;
    // Database locations as the console stores them; no statistics location
    // when empty.
    QString phrasesLocation;
    QString registryLocation;
    QString statsLocation;
};
