/*
 * Works out the wizard's page order and what the Sys and Path pages show, from a TWizState and a
 * server kind, without any widgets. next and previous mirror each other: each branch in previous
 * undoes the branch next took, reading the same server, windowsAuth and macCheck fields. Only next
 * changes state, and only when leaving Welcome. sysPage and pathPage turn a server kind into the
 * text numbers, English texts and flags that the dialog applies to those pages.
 */
#include "WizardNavigation.h"

namespace WizardNavigation {

TWizPage next(TWizPage from, TWizState &state)
{
    switch (from) {
    case TWizPage::Kind:
        // SQL Server kinds pass through Welcome; of the other kinds only the local Firebird files
        // skip the administrator pages and go straight to Path.
        if (SetupServers::isMSSQL(state.server))
            return TWizPage::Welcome;
        return state.server == TSetupServer::FirebirdLocal ? TWizPage::Path : TWizPage::Sys;
    case TWizPage::Welcome:
        // Any SQL Server choice is reset to the local server here. With Mac installations
        // windowsAuth becomes false and Driver is skipped, e.g. Kind → Welcome → Sys → Admin →
        // Path.
        state.server = TSetupServer::LocalMSSQL;
        state.windowsAuth = !state.macCheck;
        return state.macCheck ? TWizPage::Sys : TWizPage::Driver;
    case TWizPage::Driver:
        return state.windowsAuth ? TWizPage::Path : TWizPage::Sys;
    case TWizPage::Sys:
        // A remote SQL Server goes straight on to Path; every other kind that reaches Sys
        // continues to Admin.
        return state.server == TSetupServer::RemoteMSSQL ? TWizPage::Path : TWizPage::Admin;
    case TWizPage::Admin:
        return TWizPage::Path;
    case TWizPage::Path:
        return TWizPage::Work;
    case TWizPage::Work:
    // Work and Finish fall through to the Finish return below, so Finish leads to itself.
    case TWizPage::Finish:
        break;
    }
    return TWizPage::Finish;
}

TWizPage previous(TWizPage from, const TWizState &state)
{
    const bool msSql = SetupServers::isMSSQL(state.server);
    switch (from) {
    case TWizPage::Kind:
    case TWizPage::Welcome:
        return TWizPage::Kind;
    case TWizPage::Driver:
        return TWizPage::Welcome;
    case TWizPage::Sys:
        // Only the Firebird and MariaDB/MySQL servers reach Sys straight from Kind.
        if (!msSql)
            return TWizPage::Kind;
        return state.macCheck ? TWizPage::Welcome : TWizPage::Driver;
    case TWizPage::Admin:
        return TWizPage::Sys;
    case TWizPage::Path:
        // Mirrors next case by case. With Mac installations windowsAuth is false, so Back from
        // Path goes to Admin, then Sys, then Welcome, then Kind.
        if (state.server == TSetupServer::FirebirdLocal)
            return TWizPage::Kind;
        if (msSql && state.windowsAuth)
            return TWizPage::Driver;
        return state.server == TSetupServer::RemoteMSSQL ? TWizPage::Sys : TWizPage::Admin;
    case TWizPage::Work:
    case TWizPage::Finish:
        break;
    }
    return TWizPage::Path;
}

int kindChoice(TSetupServer server)
{
    switch (server) {
    case TSetupServer::LocalMSSQL:
    case TSetupServer::RemoteMSSQL:
        return 0;
    case TSetupServer::FirebirdServer:
        return 1;
    case TSetupServer::MySQLServer:
        return 2;
    case TSetupServer::FirebirdLocal:
        // FirebirdLocal, and any value not matched above, falls out of the switch and gets the
        // last choice, 3.
        break;
    }
    return 3;
}

TSysPageRules sysPage(TSetupServer server)
{
    TSysPageRules r;
    // Only the remote SQL Server and MariaDB/MySQL ask for a user name; the local SQL Server and
    // the Firebird server show only the password.
    r.userShown = server == TSetupServer::RemoteMSSQL || server == TSetupServer::MySQLServer;
    switch (server) {
    case TSetupServer::RemoteMSSQL:
        r.intro = {218, QStringLiteral("Enter the login of an administrator of the SQL Server.")};
        r.passwordLabel = {232, QStringLiteral("&Password:")};
        break;
    case TSetupServer::LocalMSSQL:
        r.intro = {223, QStringLiteral("Enter the password of the SQL Server administrator account (sa).")};
        r.passwordLabel = {230, QStringLiteral("sa &password:")};
        r.setupPassword = true;
        break;
    case TSetupServer::FirebirdServer:
        r.intro = {766, QStringLiteral("Enter the password of the Firebird server's administrator account (SYSDBA).")};
        r.passwordLabel = {776, QStringLiteral("SYSDBA &password:")};
        break;
    case TSetupServer::MySQLServer:
        r.intro = {767, QStringLiteral("Enter the login of an administrator of the MariaDB or MySQL server: root or "
                                       "another account that may create users and databases.")};
        r.passwordLabel = {232, QStringLiteral("&Password:")};
        break;
    case TSetupServer::FirebirdLocal:
        // Both texts keep number 0 and an empty English text.
        break; // no server, no page
    }
    return r;
}

TPathPageRules pathPage(TSetupServer server)
{
    TPathPageRules r;
    switch (server) {
    case TSetupServer::LocalMSSQL:
        r.intro = {225, QStringLiteral("Choose the SQL Server instance and the database files.")};
        break;
    case TSetupServer::RemoteMSSQL:
        r.intro = {500, QStringLiteral("Enter the SQL Server host and the names of the databases.")};
        break;
    case TSetupServer::FirebirdServer:
        r.intro = {768, QStringLiteral("Enter the host and port of the Firebird server and the paths of the database "
                                       "files on the server.")};
        break;
    case TSetupServer::MySQLServer:
        r.intro = {769, QStringLiteral("Enter the host and port of the MariaDB or MySQL server and the names of the "
                                       "databases.")};
        break;
    case TSetupServer::FirebirdLocal:
        r.intro = {770, QStringLiteral("Choose where the database files are kept on this computer.")};
        break;
    }
    // Each flag follows from the kind alone. MySQLServer gives hostShown and portShown true and
    // fileNames false; LocalMSSQL gives hostShown, hostSearch and fileNames true and no port.
    r.hostShown = server != TSetupServer::FirebirdLocal;
    r.hostSearch = server == TSetupServer::LocalMSSQL;
    r.portShown = server == TSetupServer::FirebirdServer || server == TSetupServer::MySQLServer;
    r.fileNames = server != TSetupServer::RemoteMSSQL && server != TSetupServer::MySQLServer;
    r.browse = SetupServers::usesLocalFiles(server);
    r.statistics = SetupServers::hasStatistics(server);
    return r;
}

bool prevVisible(TWizPage page)
{
    return page != TWizPage::Kind;
}

int nextCaption(TWizPage page)
{
    // Only the last page gets the "Finish" caption.
    return page == TWizPage::Finish ? 242 : 241;
}

} // namespace WizardNavigation
