/*
 * Maps each wizard server kind to its back-end and to the yes/no properties the run and the pages
 * consult; each predicate is a plain comparison of kinds.
 */
#include "SetupChoices.h"

namespace SetupServers {

TDriverType driverType(TSetupServer server)
{
    switch (server) {
    case TSetupServer::LocalMSSQL:
    case TSetupServer::RemoteMSSQL:
        return dtMSSQL;
    case TSetupServer::MySQLServer:
        return dtMySQL;
    case TSetupServer::FirebirdServer:
    case TSetupServer::FirebirdLocal:
        break;
    }
    // Both Firebird kinds break out of the switch and land here, so dtFirebird is their back-end.
    return dtFirebird;
}

bool isMSSQL(TSetupServer server)
{
    return server == TSetupServer::LocalMSSQL || server == TSetupServer::RemoteMSSQL;
}

bool usesLocalFiles(TSetupServer server)
{
    return server == TSetupServer::LocalMSSQL || server == TSetupServer::FirebirdLocal;
}

bool hasStatistics(TSetupServer server)
{
    return server == TSetupServer::FirebirdServer || server == TSetupServer::FirebirdLocal;
}

bool hasLogins(TSetupServer server)
{
    return server != TSetupServer::FirebirdLocal;
}

bool needsAdminPassword(TSetupServer server, bool windowsAuth)
{
    // Example: LocalMSSQL with windowsAuth needs no password; FirebirdLocal never does, having no
    // logins.
    return hasLogins(server) && !(windowsAuth && isMSSQL(server));
}

} // namespace SetupServers
