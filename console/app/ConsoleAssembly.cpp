#include "ConsoleAssembly.h"

#include "AnyDBDataU.h"
#include "ConnectionSupervisor.h"
#include "ConsoleApplication.h"
#include "DiscoveryListener.h"
#include "EmbeddedInstall.h"
#include "MonitorPage.h"
#include "TscmMain.h"
#include "UpdateController.h"
#include "UpdatesFeature.h"

#include <stdexcept>

ConsoleAssembly::ConsoleAssembly(TscmMain &window, QObject *parent) : QObject(parent), m_window(window)
{
    installMonitorPage();
    wireServerLogins();
    wireEmbeddedDefault();
    wireApplicationErrors();
    installUpdates();
}

ConsoleAssembly::~ConsoleAssembly() = default;

void ConsoleAssembly::installMonitorPage()
{
    TscmMain &w = m_window;
    auto *monitor = new MonitorPage(w.AnyDBData(), &w.settings(), w.switches().doBlock);
    // Refreshes hold off during a connection attempt or an action that must
    // not be interrupted.
    monitor->setRefreshGuard([&w] { return w.refreshHeldOff(); });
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
    w.installPage(monitor);
    m_monitor = monitor;
}

void ConsoleAssembly::wireServerLogins()
{
    // The connection step sets up the console's own logins with the data
    // module's create-login operation, for the back-end in the settings.
    TscmMain &w = m_window;
    w.Supervisor()->CreateUser = [&w](const QString &login, const QString &password, const QString &server,
                                      const QString &database, const QString &sysUser, const QString &sysPassword,
                                      bool osAuth, bool admin) {
        TAnyDBData *dm = w.AnyDBData();
        const bool created = dm->CreateUser(sysUser, sysPassword, login, password, server, osAuth, admin,
                                            TDriverType(w.settings().DBDriver), database);
        if (!created)
            w.DebugLog(QStringLiteral("CreateUser -> ") + dm->LastDBError());
        return created;
    };
}

void ConsoleAssembly::wireEmbeddedDefault()
{
    // Without stored locations the console sets up its embedded default (a
    // local Firebird installation in the user's data folder, or in the
    // portable data folder) and connects
    // to it, so it works with no database server installed.
    TscmMain &w = m_window;
    w.setConfigWizard([&w] {
        QString error;
        if (!EmbeddedInstall::install(w.settings(), &error, w.paths().embeddedDatabases)) {
            w.DebugLog(QStringLiteral("EmbeddedInstall -> ") + error);
            throw std::runtime_error(error.toStdString());
        }
        w.connectToStoredLocation();
    });
}

void ConsoleAssembly::wireApplicationErrors()
{
    if (ConsoleApplication *app = ConsoleApplication::instance())
        connect(app, &ConsoleApplication::applicationError, &m_window, &TscmMain::showApplicationError);
}

void ConsoleAssembly::installUpdates()
{
    // The Online Updates page with the update check; the newest Windows
    // client version it finds goes to the Monitor page, which keeps it.
    m_updates = new UpdatesFeature(m_window, this);
    connect(m_updates->controller(), &UpdateController::newAppVer, m_monitor, &MonitorPage::setNewAppVer);
}

void ConsoleAssembly::enableDiscovery()
{
    if (m_listener)
        return;
    // The listener answers clients while the pages are enabled, from the
    // console's in-memory Server settings.
    TscmMain &w = m_window;
    m_listener = new DiscoveryListener(this);
    m_listener->setSettingsProvider([&w] { return w.settings().serverSection(); });
    connect(m_listener, &DiscoveryListener::failed, &w, &TscmMain::DebugLog);
    connect(&w, &TscmMain::uiEnabledChanged, m_listener, &DiscoveryListener::setActive);
    m_listener->setActive(w.UIEnabled());
}
