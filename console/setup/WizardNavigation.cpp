#include "WizardNavigation.h"

namespace WizardNavigation {

TWizPage next(TWizPage from, TWizState &state)
{
    switch (from) {
    case TWizPage::Kind:
        if (SetupServers::isMSSQL(state.server))
            return TWizPage::Welcome;
        return state.server == TSetupServer::FirebirdLocal ? TWizPage::Path : TWizPage::Sys;
    case TWizPage::Welcome:
        state.server = TSetupServer::LocalMSSQL;
        state.windowsAuth = !state.macCheck;
        return state.macCheck ? TWizPage::Sys : TWizPage::Driver;
    case TWizPage::Driver:
        return state.windowsAuth ? TWizPage::Path : TWizPage::Sys;
    case TWizPage::Sys:
        return state.server == TSetupServer::RemoteMSSQL ? TWizPage::Path : TWizPage::Admin;
    case TWizPage::Admin:
        return TWizPage::Path;
    case TWizPage::Path:
        return TWizPage::Work;
    case TWizPage::Work:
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
        if (!msSql)
            return TWizPage::Kind;
        return state.macCheck ? TWizPage::Welcome : TWizPage::Driver;
    case TWizPage::Admin:
        return TWizPage::Sys;
    case TWizPage::Path:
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
        break;
    }
    return 3;
}

bool prevVisible(TWizPage page)
{
    return page != TWizPage::Kind;
}

int nextCaption(TWizPage page)
{
    return page == TWizPage::Finish ? 242 : 241;
}

} // namespace WizardNavigation
