#pragma once

#include <QObject>

class DiscoveryListener;
class MonitorPage;
class TscmMain;
class UpdatesFeature;

// The program's composition root: puts the console's parts together around
// its main window. Everything the window does not own by itself is wired
// here and nowhere else: the Monitor page with its refresh guard, error box
// and rights repair; the connection supervisor's creation of server logins
// through the data module; the set-up of the embedded default when no
// location is stored; the exception handler's report; and, on request, the
// discovery listener that answers clients while the interface is enabled.
class ConsoleAssembly : public QObject
{
    Q_OBJECT
public:
    explicit ConsoleAssembly(TscmMain &window, QObject *parent = nullptr);
    ~ConsoleAssembly() override;

    // Starts answering discovery requests whenever the interface is enabled
    // (the program does; tests that connect need not hold UDP port 1047).
    void enableDiscovery();

    MonitorPage *monitorPage() const { return m_monitor; }
    UpdatesFeature *updates() const { return m_updates; }

private:
    void installMonitorPage();
    void wireServerLogins();
    void wireEmbeddedDefault();
    void wireApplicationErrors();
    void installUpdates();

    TscmMain &m_window;
    MonitorPage *m_monitor = nullptr;
    UpdatesFeature *m_updates = nullptr;
    DiscoveryListener *m_listener = nullptr;
};
