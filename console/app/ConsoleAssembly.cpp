#include "ConsoleAssembly.h"

#include "AccessUsersPage.h"
#include "AnyDBDataU.h"
#include "ClientConfigFile.h"
#include "ConfigWiz.h"
#include "ConnectionSupervisor.h"
#include "ConsoleApplication.h"
#include "DebugPage.h"
#include "DiscoveryListener.h"
#include "DiscoveryProtocol.h"
#include "ClientListModel.h"
#include "EmbeddedInstall.h"
#include "EventNotifier.h"
#include "ExistingDatabaseDialogs.h"
#include "ExistingDatabaseUiRelay.h"
#include "LinuxDirectory.h"
#include "MonitorPage.h"
#include "NotificationsPage.h"
#include "HistoryGroup.h"
#include "InstallerControls.h"
#include "HistoryRetention.h"
#include "PhrasesPage.h"
#include "PortCheckConsole.h"
#include "TextFormat.h"
#include "SetupRun.h"
#include "SetupRunner.h"
#include "SetupSettingsKeeper.h"
#include "TscmMain.h"
#include "UpdateController.h"
#include "UpdatesFeature.h"
#include "UpdatesPage.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <stdexcept>

ConsoleAssembly::ConsoleAssembly(TscmMain &window, QObject *parent) : QObject(parent), m_window(window)
{
    installDebugPage();
    installPhrasesPage();
    installMonitorPage();
    installHistoryGroup();
    installAccessUsersPage();
    wireServerLogins();
    wireEmbeddedDefault();
    installNotifications();
    wireApplicationErrors();
    installUpdates();
    wireSqlServerSetup();
    wireConfigWizard();
    wireSchemaChecks();
}

ConsoleAssembly::~ConsoleAssembly() = default;

void ConsoleAssembly::installDebugPage()
{
    // The trace memo; it takes the lines traced before it came.
    m_window.installPage(new DebugPage);
}

void ConsoleAssembly::installPhrasesPage()
{
    m_phrases = new PhrasesPage(&m_window.settings());
    m_window.installPage(m_phrases);
}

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

void ConsoleAssembly::installHistoryGroup()
{
    // The history group reads the phrase database as the stored
    // administrator, from the locations in the settings at the time.
    TscmMain &w = m_window;
    PhrasesPage *phrases = m_phrases;
    auto *group = new HistoryGroup(w.AnyDBData(), [&w] {
        const ConsoleSettings &s = w.settings();
        HistoryStore::Target t;
        t.location = s.PhrasesDBLocation;
        t.adminUser = s.AdminUserName;
        t.adminPassword = s.adminPassword();
        t.driver = TDriverType(s.DBDriver);
        t.osAuth = s.DoOsAuth;
        return t;
    });
    // No reads while a connection attempt is under way.
    group->retention()->setReadGuard([&w] { return w.refreshHeldOff(); });
    phrases->setHistoryGroup(group);
    connect(phrases, &PhrasesPage::activated, group, &HistoryGroup::readStatistics);
    m_history = group;
}

void ConsoleAssembly::installAccessUsersPage()
{
    TscmMain &w = m_window;
    auto *page = new AccessUsersPage(w.AnyDBData(), &w.settings(), std::make_shared<LinuxDirectory>());
    // The window's timers drive the page: typing in the domain box and in
    // the two search edits.
    page->setTimers(w.findChild<QTimer *>(QStringLiteral("DelayTimer")),
                    w.findChild<QTimer *>(QStringLiteral("SearchTimer")));
    page->setDatabaseErrorBox([&w](const EZubDBError &e) {
        TscmMain::ShowDBError(&w, e.kind(), e.nativeCode(), e.message());
    });
    // After the configuration wizard the page is opened with its hint (when
    // its tab is shown: connected, with Windows authentication).
    if (QTimer *config = w.findChild<QTimer *>(QStringLiteral("ConfigTimer"))) {
        connect(config, &QTimer::timeout, page, [&w, page] {
            if (!w.pageVisible(MainPage::Clients))
                return;
            w.showPage(MainPage::Clients);
            page->showConfigHint();
        });
    }
    w.installPage(page);
    m_accessUsers = page;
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
        // On MySQL a client login's rights reach the configured databases only.
        const ConsoleSettings &s = w.settings();
        const QStringList clientDatabases = TAnyDBData::mySqlDatabaseNames(
            {s.PhrasesDBLocation, s.LicenseDBLocation, s.StatsDBLocation});
        const bool created = dm->CreateUser(sysUser, sysPassword, login, password, server, osAuth, admin,
                                            TDriverType(s.DBDriver), database, clientDatabases);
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

void ConsoleAssembly::installNotifications()
{
    // The Notifications page shows and edits the event switches and the mail
    // settings; the notifier runs the event check on its timer and on the
    // occasions: an exception that reached the event loop, a database error
    // once a connection has been made, a newer client version (onNewVersion).
    TscmMain &w = m_window;
    auto *page = new NotificationsPage(&w.settings());
    w.installPage(page);
    ConsoleApplication *app = ConsoleApplication::instance();
    m_notifier = new EventNotifier(&w.settings(), app ? &app->lastError() : nullptr, this);
    m_notifier->setClientSource([this]() -> const ClientList * {
        return m_monitor ? &m_monitor->model()->list() : nullptr;
    });
    connect(page, &NotificationsPage::emailFieldsChanged, m_notifier, &EventNotifier::emailSettingsChanged);
    connect(m_notifier, &EventNotifier::eventsSwitchedOff, page, &NotificationsPage::showEventSwitches);
    EventNotifier *notifier = m_notifier;
    page->setTestMail([notifier] { return notifier->sendTestMail(); });
    // The mail runs on a worker; its end reaches the page while the page
    // exists (the page is the receiver).
    connect(m_notifier, &EventNotifier::mailBusyChanged, page, &NotificationsPage::setMailBusy);
    connect(m_notifier, &EventNotifier::testMailFinished, page, &NotificationsPage::testMailFinished);

    // Connected before the window's error box, so the mail does not wait
    // for the box to be closed.
    if (app)
        connect(app, &ConsoleApplication::applicationError, m_notifier, &EventNotifier::onApplicationError);
    // The data module's database errors count once a connection has been
    // made; a refresh on the Monitor page reads on a connection of its own
    // and reports its database error itself.
    connect(&w, &TscmMain::uiEnabledChanged, this, [this, &w](bool enabled) {
        if (!enabled || m_dbErrorsWired)
            return;
        m_dbErrorsWired = true;
        connect(w.AnyDBData(), &TAnyDBData::OnDBError, m_notifier,
                [notifier = m_notifier](QObject *, const DbException &e, bool *) {
                    notifier->onDatabaseError(e.message());
                },
                Qt::DirectConnection);
    });
    if (m_monitor)
        connect(m_monitor, &MonitorPageApi::databaseErrorDuringRefresh, m_notifier, &EventNotifier::onDatabaseError);
}

void ConsoleAssembly::wireApplicationErrors()
{
    if (ConsoleApplication *app = ConsoleApplication::instance())
        connect(app, &ConsoleApplication::applicationError, &m_window, &TscmMain::showApplicationError);
}

void ConsoleAssembly::installUpdates()
{
    // The Online Updates page with the update check and the installer
    // distribution; the newest Windows client version found goes to the
    // Monitor page, which keeps it.
    TscmMain &w = m_window;
    m_updates = new UpdatesFeature(m_window, this);
    UpdateController *controller = m_updates->controller();
    UpdatesPage *page = m_updates->page();

    // The installer distribution in the update group: stored installers,
    // their status texts and actions on the registry database.
    InstallerControls *installers = page->installerControls();
    installers->setDataModule(w.AnyDBData());
    MonitorPage *monitor = m_monitor;
    installers->setKnownVersions([monitor] { return monitor->newestVersions().NewAppVer; },
                                 [monitor] { return monitor->newestVersions().NewAppVerMac; });
    installers->setDatabaseErrorBox([&w](const EZubDBError &e) {
        TscmMain::ShowDBError(&w, e.kind(), e.nativeCode(), e.message());
    });
    installers->setAutoInstall(w.settings().autoInstall);
    connect(installers, &InstallerControls::autoInstallChanged, this, [&w](bool on) { w.settings().autoInstall = on; });
    connect(installers, &InstallerControls::popupOpened, this, [&w] { w.holdRefreshes(true); });
    connect(installers, &InstallerControls::popupClosed, this, [&w] { w.holdRefreshes(false); });
    connect(installers, &InstallerControls::newClientVersionKnown, monitor, &MonitorPage::setNewAppVer);
    // The update check's finds: the highest stored installer decides what is
    // new; a downloaded installer is stored; the status follows the check.
    TAnyDBData *dm = w.AnyDBData();
    m_updates->setStoredInstallerVersion([dm] { return dm->MaxUpdateVersionForMode(-1); });
    connect(controller, &UpdateController::installerDownloaded, installers,
            &InstallerControls::storeDownloadedInstaller);
    connect(controller, &UpdateController::downloadingChanged, installers, &InstallerControls::setDownloading);
    connect(controller, &UpdateController::downloadBytes, installers, &InstallerControls::showDownloadProgress);
    connect(controller, &UpdateController::updateStatusChanged, installers, &InstallerControls::RefreshStatus);
    connect(page, &UpdatesPage::activated, installers, &InstallerControls::RefreshStatus);

    connect(controller, &UpdateController::newAppVer, monitor, &MonitorPage::setNewAppVer);
    // A newer client version runs the event check (after the Monitor page
    // took the version), and the event timer's tick checks for updates
    // before it checks the events.
    if (m_notifier) {
        connect(controller, &UpdateController::newVersionFound, m_notifier, &EventNotifier::onNewVersion);
        // An installer is stored by a data module of its own on a worker:
        // its database error is the last application error like the main
        // data module's.
        connect(installers, &InstallerControls::databaseError, m_notifier, &EventNotifier::onDatabaseError);
        m_notifier->setUpdateCheck([controller] { controller->AutoCheckForUpdates(); });
    }
}

namespace {

// The databases of the existing-database check, as the settings name them.
ExistingDatabaseCheck::Target schemaCheckTarget(const ConsoleSettings &s)
{
    ExistingDatabaseCheck::Target t;
    t.phrasesLocation = s.PhrasesDBLocation;
    t.statsLocation = s.StatsDBLocation;
    t.licenseLocation = s.LicenseDBLocation;
    t.adminUser = s.AdminUserName;
    t.adminPassword = s.adminPassword();
    t.osAuth = s.DoOsAuth;
    t.driver = TDriverType(s.DBDriver);
    return t;
}

// A check of the stored databases whose questions and progress show over
// parent, noting failing opens in the window's trace.
struct WindowSchemaCheck {
    WindowSchemaCheck(TscmMain &w, QWidget *parent)
        : ui(parent), check(schemaCheckTarget(w.settings()), w.AnyDBData(), ui)
    {
        check.setTrace([&w](const QString &line) { w.DebugLog(line); });
    }
    ExistingDatabaseDialogs ui;
    ExistingDatabaseCheck check;
};

} // namespace

void ConsoleAssembly::wireSchemaChecks()
{
    // After a connection (first activation, reload) the phrase and
    // statistics databases, then the registry, are checked with the offer to
    // upgrade them; the version panel shows the phrase database's version.
    TscmMain &w = m_window;
    w.setSchemaCheck([&w] {
        WindowSchemaCheck c(w, &w);
        const bool upgraded = c.check.runAfterConnecting();
        w.setPhrasesVersion(c.check.phrasesVersion());
        return upgraded;
    });
    // The version panel's link upgrades the phrase database.
    connect(&w, &TscmMain::upgradeLinkActivated, this, [&w] {
        WindowSchemaCheck c(w, &w);
        if (c.check.upgradePhrases())
            w.setPhrasesVersion(c.check.phrasesVersion());
    });
    // The configuration wizard's check of a phrases database that exists
    // already, at the run's location with the run's administrator: on the
    // run's worker, with its questions and progress over the wizard's
    // window.
    m_existingDatabaseCheck = [&w](const SetupSettings &s, const TAnyDBData *runModule, MainThreadGate &gate) {
        ExistingDatabaseCheck::Target t;
        t.phrasesLocation = s.phrasesLocation;
        t.statsLocation = s.statsLocation;
        t.licenseLocation = s.registryLocation;
        t.adminUser = s.adminUser;
        t.adminPassword = s.adminPassword;
        t.osAuth = s.osAuth;
        t.driver = s.driver;
        ExistingDatabaseDialogs *dialogs = gate.call([&w] {
            QWidget *window = QApplication::activeWindow();
            return new ExistingDatabaseDialogs(window ? window : &w);
        });
        // The dialogs are the window's thread's; a window that has gone
        // took their widgets with it.
        const auto release = qScopeGuard([&gate, dialogs] {
            try {
                gate.call([dialogs] { delete dialogs; });
            } catch (const MainThreadGate::Closed &) {
            }
        });
        ExistingDatabaseUiRelay relay(gate, dialogs);
        ExistingDatabaseCheck check(t, runModule, relay);
        check.setTrace([&w, &gate](const QString &line) { gate.post([&w, line] { w.DebugLog(line); }); });
        const bool upgraded = check.checkPhrases();
        const int version = check.phrasesVersion();
        gate.post([&w, version] { w.setPhrasesVersion(version); });
        return upgraded;
    };
    // An upgrade script of the registry (the connection step's upgrade)
    // that fails: its message in a box, and the upgrade goes on.
    connect(w.AnyDBData(), &TAnyDBData::OnUpgradeScriptError, &w,
            [&w](QObject *, const QString &message) { ExistingDatabaseDialogs::showScriptErrorBox(&w, message); });
}

void ConsoleAssembly::enableDiscovery(quint16 port)
{
    if (m_listener)
        return;
    // The listener answers clients while the pages are enabled, from the
    // console's in-memory Server settings.
    TscmMain &w = m_window;
    m_listener = new DiscoveryListener(this);
    m_listener->setPort(port);
    m_listener->setSettingsProvider([&w] { return w.settings().serverSection(); });
    connect(m_listener, &DiscoveryListener::failed, &w, &TscmMain::DebugLog);
    connect(m_listener, &DiscoveryListener::note, &w, &TscmMain::DebugLog);
    // The port stays taken by a program that does not answer the clients:
    // the user learns that clients cannot find the databases (one box, not
    // modal; the window is its receiver and owner).
    connect(m_listener, &DiscoveryListener::unavailable, &w, [&w](quint16 port, const QString &error) {
        const QString text = formatText(
            textOr(851, QStringLiteral("Clients on the network cannot find the databases through this console: the "
                                       "discovery port %s is held by another program (%s).")),
            {QString::number(port), error});
        w.DebugLog(QStringLiteral("UDP Server: ") + text);
        auto *box = new QMessageBox(QMessageBox::Warning, textOr(402, QStringLiteral("Warning")), text,
                                    QMessageBox::Ok, &w);
        box->setObjectName(QStringLiteral("DiscoveryUnavailableBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
    connect(&w, &TscmMain::uiEnabledChanged, m_listener, &DiscoveryListener::setActive);
    // The port goes back as soon as the console quits, not only when the
    // process ends: a console started right after this one gets it.
    connect(qApp, &QCoreApplication::aboutToQuit, m_listener, [listener = m_listener] { listener->setActive(false); });
    m_listener->setActive(w.UIEnabled());
}

void ConsoleAssembly::wireSqlServerSetup()
{
    TscmMain &w = m_window;
    // After the first connection (the window decides when it is due):
    // whether the local SQL Server listens on the standard port.
    w.setPortCheck([&w] { PortCheckConsole::run(w); });
    connect(m_phrases, &PhrasesPage::generateClicked, this, &ConsoleAssembly::GenConfigBtnClick);
    // Connected on SQL Server: the Phrases page's Mac group shows the name
    // and port the server gives, as the clients' configuration file does.
    connect(&w, &TscmMain::uiEnabledChanged, this, [this, &w](bool enabled) {
        if (!enabled || w.settings().DBDriver != dtMSSQL)
            return;
        ServerAddressQuery::Input in;
        in.settings = w.settings().serverSection();
        in.connected = w.AnyDBData()->IsConnected();
        m_phrases->setServerAnswer(ServerAddressQuery::askServer(w.AnyDBData(), in));
    });
}

void ConsoleAssembly::GenConfig(const QString &fileName)
{
    TscmMain &w = m_window;
    TAnyDBData *dm = w.AnyDBData();
    ServerAddressQuery::Input in;
    in.settings = w.settings().serverSection();
    in.connected = w.UIEnabled() && dm->IsConnected();
    in.localAddress = ServerAddressQuery::localAddress();
    in.computerName = Discovery::computerName();
    // A file that is not ours is replaced only after the user said so.
    const auto confirm = [](const QString &file, const QString &reason, const QString &backup) {
        return QMessageBox::question(
                   QApplication::activeWindow(), textOr(401, QStringLiteral("Confirmation")),
                   formatText(textOr(791, QStringLiteral("%s is not a configuration file written by this console: "
                                                         "%s.\n\nReplace it? The present file is kept as %s.")),
                              {file, reason, backup}),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    const ClientConfigFile::Content content = ClientConfigFile::contentFor(dm, in);
    // A loopback host means "this computer" on every computer: the clients
    // would look for the databases on themselves.
    const QString loopback = ClientConfigFile::loopbackHost(content);
    if (!loopback.isEmpty()
        && QMessageBox::warning(QApplication::activeWindow(), textOr(401, QStringLiteral("Confirmation")),
                                formatText(textOr(861, QStringLiteral(
                                                           "The configuration file names the database server as "
                                                           "%s. On every computer that address is the computer "
                                                           "itself, so clients on other computers will not find the "
                                                           "databases. Set up the databases with a name or address "
                                                           "of the server that the clients reach.\n\nWrite the file "
                                                           "anyway?")),
                                           {loopback}),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    const ClientConfigFile::Result result = ClientConfigFile::write(fileName, content, confirm);
    if (!result.written)
        return;
    // Where it went: the full name, for the administrator to hand on.
    QString text = textOr(432, QStringLiteral("The configuration file for the clients has been written."))
                   + QStringLiteral("\n\n") + QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    if (!result.backup.isEmpty())
        text += QStringLiteral("\n\n")
                + formatText(textOr(794, QStringLiteral("The previous file is kept as %s.")), {result.backup});
    QMessageBox::information(QApplication::activeWindow(), textOr(400, QStringLiteral("Information")), text);
}

void ConsoleAssembly::GenConfigBtnClick()
{
    // The dialog starts in the output folder: the desktop, or the portable
    // data folder.
    TscmMain &w = m_window;
    QString start = w.paths().desktop;
    if (start.isEmpty() || !QDir(start).exists())
        start = QDir::homePath();
    const QString folder = QFileDialog::getExistingDirectory(
        &w, textOr(513, QStringLiteral("Choose the folder for the configuration file")), start,
        QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    GenConfig(ClientConfigFile::fileInFolder(folder));
}

void ConsoleAssembly::wireConfigWizard()
{
    // The wizard's last page writes the clients' configuration file; a
    // failing write raises, so the wizard stays open on that page.
    m_configFileWriter = [this](const QString &path) { GenConfig(path); };
    connect(m_phrases, &PhrasesPage::configureClicked, this, &ConsoleAssembly::openConfigWizard);
}

void ConsoleAssembly::openConfigWizard()
{
    TscmMain &w = m_window;
    TConfigWiz wizard(&w);
    wizard.setAdminUserName(w.settings().AdminUserName);
    wizard.setFolders(w.paths().desktop, w.paths().embeddedDatabases);
    wizard.setMSSQLDriverCheck([] { return TAnyDBData::MSSQLDriverInstalled(); });
    // The set-up run works on a worker; it ends before the wizard goes.
    SetupSettingsKeeper keeper(w);
    SetupRunner runner(&wizard);
    runner.setConsole(setupConsole(wizard, runner, keeper));
    connect(&runner, &SetupRunner::finished, &wizard, [&wizard, &keeper](bool succeeded) {
        if (succeeded)
            keeper.accept();
        wizard.RunEnded();
    });
    wizard.setOnFinish([&w, &wizard, &runner] {
        // The run's data module shares the console's list of allowed users.
        const QStringList allowed = w.AnyDBData()->OSAuthUserList();
        runner.setDataModuleFactory([allowed] {
            auto dm = std::make_unique<TAnyDBData>();
            dm->OSAuthUserList() = allowed;
            return dm;
        });
        if (!runner.start(wizard.choices()))
            wizard.RunEnded();
    });
    wizard.setOnGenConfig([this](const QString &path) {
        if (m_configFileWriter)
            m_configFileWriter(path);
    });
    w.setConfigDialog(&wizard);
    const int result = wizard.exec();
    w.setConfigDialog(nullptr);
    if (result != QDialog::Accepted)
        return;
    if (QTimer *config = w.findChild<QTimer *>(QStringLiteral("ConfigTimer")))
        config->start();
}

SetupRun::Console ConsoleAssembly::setupConsole(TConfigWiz &wizard, SetupRunner &runner,
                                               SetupSettingsKeeper &keeper)
{
    TscmMain &w = m_window;
    SetupRun::Console console;
    console.disconnect = [&w] {
        w.AnyDBData()->CloseDatabase();
        w.setUIEnabled(false);
    };
    console.windowsAccount = [] { return LinuxDirectory().currentAccount(); };
    console.applySettings = [&keeper](const SetupSettings &s) { keeper.apply(s); };
    console.restoreSettings = [&keeper] { keeper.restore(); };
    console.showPhrasesVersion = [&w](int version) { w.setPhrasesVersion(version); };
    console.connect = [&w, &keeper](const QString &location, const QString &user, const QString &password) {
        const bool connected = w.Supervisor()->Connect(location, user, password);
        keeper.setConnected(connected);
        return connected;
    };
    console.checkExistingDatabase = [this, &runner](const SetupSettings &s, const TAnyDBData *runModule) {
        return m_existingDatabaseCheck ? m_existingDatabaseCheck(s, runModule, runner.gate()) : false;
    };
    console.showDatabaseError = [&wizard](TDBErrorKind kind, int nativeCode, const QString &message) {
        TscmMain::ShowDBError(&wizard, kind, nativeCode, message);
    };
    return console;
}
