#include "MonitorWiring.h"

#include "AnyDBDataU.h"
#include "MonitorPage.h"
#include "TscmMain.h"

MonitorPage *installMonitorPage(TscmMain &w)
{
    auto *monitor = new MonitorPage(w.AnyDBData(), &w.settings(), w.doBlock);
    monitor->setRefreshGuard([&w] { return w.SkipDBUpdate || w.SkipDisconnect; });
    monitor->setDatabaseErrorBox([&w](const EZubDBError &e) {
        TscmMain::ShowDBError(&w, e.kind(), e.nativeCode(), e.message());
    });
    // Grants the clients the right to read the database definitions, for the
    // registry database with the stored administrator login and the server
    // logins the data module knows.
    monitor->setRightsRepair([&w] {
        const ConsoleSettings &s = w.settings();
        TAnyDBData *dm = w.AnyDBData();
        return dm->TrySetViewDefinitionForClients(s.LicenseDBLocation, s.AdminUserName, s.adminPassword(),
                                                  s.DoOsAuth, dm->OSAuthUserList());
    });
    w.installMonitorPage(monitor);
    return monitor;
}
