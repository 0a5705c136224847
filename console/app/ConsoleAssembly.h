#pragma once

#include "SetupRun.h"

#include <QObject>

#include <functional>

class AccessUsersPage;
class DiscoveryListener;
class EventNotifier;
class HistoryGroup;
class MainThreadGate;
class MonitorPage;
class PhrasesPage;
class SetupRunner;
class SetupSettingsKeeper;
class TAnyDBData;
class TConfigWiz;
class TscmMain;
class UpdatesFeature;

// The program's composition root: puts the console's parts together around
// its main window. Everything the window does not own by itself is wired
// here and nowhere else: the Debug page that shows the trace; the Phrases
// page; the Monitor page with its refresh guard, error box
// and rights repair; the history group of the Phrases page; the Clients page
// with the directory, the window's search timers and the hint after the
// configuration wizard; the connection supervisor's creation of server logins
// through the data module; the set-up of the embedded default when no
// location is stored; the Notifications page with the event check and its
// triggers; the exception handler's report; the schema checks after a
// connection, the status bar's upgrade link and the box for an upgrade
// script's error; the clients' configuration file and the SQL Server port
// check; and, on request, the discovery listener that answers clients while
// the interface is enabled.
class ConsoleAssembly : public QObject
{
    Q_OBJECT
public:
    explicit ConsoleAssembly(TscmMain &window, QObject *parent = nullptr);
    ~ConsoleAssembly() override;

    // Starts answering discovery requests whenever the interface is enabled
    // (the program does; tests that connect need not hold UDP port 1047).
    // port: the discovery port (1047; tests use a free one).
    void enableDiscovery(quint16 port = 1047);
    DiscoveryListener *discoveryListener() const { return m_listener; }

    // Writes the clients' configuration file to fileName, then says so in
    // an information box. Throws std::runtime_error with the reason when it
    // could not be written (nothing is saved then). The configuration
    // wizard's OnGenConfig, and the body of GenConfigBtnClick.
    void GenConfig(const QString &fileName);
    // "Generate a configuration file for the clients": asks for the folder
    // and writes config.xml into it.
    void GenConfigBtnClick();

    MonitorPage *monitorPage() const { return m_monitor; }
    // The event check and notification e-mail. The update check calls its
    // onNewVersion() after a newer client version arrived, and is run by
    // its EventTimer through setUpdateCheck().
    EventNotifier *notifier() const { return m_notifier; }
    HistoryGroup *historyGroup() const { return m_history; }
    AccessUsersPage *accessUsersPage() const { return m_accessUsers; }
    UpdatesFeature *updates() const { return m_updates; }

    // The configuration wizard ("Configure" on the Phrases page): shown
    // modally; its set-up run works on a worker with a data module of its
    // own (SetupRunner), the console's connection step and boxes on this
    // thread; the console keeps its settings until the run succeeds. After
    // OK the configuration timer starts (the Clients page with its hint,
    // when it is shown).
    void openConfigWizard();
    // The clients' configuration file writer that the wizard calls with its
    // file name (none: the wizard writes no file).
    void setConfigFileWriter(std::function<void(const QString &path)> writer)
    {
        m_configFileWriter = std::move(writer);
    }
    // The configuration wizard's check of an existing phrases database at
    // the run's location with the run's administrator, with its upgrade
    // offer; true when an upgrade ran (none: nothing to check). It runs on
    // the set-up run's worker (runModule is its data module) and reaches
    // the window through gate.
    using ExistingDatabaseCheckHook =
        std::function<bool(const SetupSettings &settings, const TAnyDBData *runModule, MainThreadGate &gate)>;
    void setExistingDatabaseCheck(ExistingDatabaseCheckHook check) { m_existingDatabaseCheck = std::move(check); }

private:
    void installDebugPage();
    void installPhrasesPage();
    void installMonitorPage();
    void installHistoryGroup();
    void installAccessUsersPage();
    void wireServerLogins();
    void wireEmbeddedDefault();
    void installNotifications();
    void wireApplicationErrors();
    void installUpdates();
    void wireSqlServerSetup();
    void wireConfigWizard();
    // The console's side of the set-up run: its connection, its settings
    // (kept from before the run until it succeeds), its boxes.
    SetupRun::Console setupConsole(TConfigWiz &wizard, SetupRunner &runner, SetupSettingsKeeper &keeper);
    void wireSchemaChecks();

    TscmMain &m_window;
    PhrasesPage *m_phrases = nullptr;
    MonitorPage *m_monitor = nullptr;
    HistoryGroup *m_history = nullptr;
    AccessUsersPage *m_accessUsers = nullptr;
    UpdatesFeature *m_updates = nullptr;
    DiscoveryListener *m_listener = nullptr;
    EventNotifier *m_notifier = nullptr;
    bool m_dbErrorsWired = false;
    std::function<void(const QString &)> m_configFileWriter;
    ExistingDatabaseCheckHook m_existingDatabaseCheck;
};
