#pragma once

#include <QObject>

#include <functional>
#include <memory>

class TscmMain;
class UpdateController;
class UpdateDialogs;
class UpdatesPage;

// The Online Updates page put together: the page on its tab, the proxy
// settings loaded from and kept in the console's settings, the update check
// with the main window's data module, dialogs and trace. The first time the
// interface is enabled (the first connection) the automatic check runs.
class UpdatesFeature : public QObject
{
    Q_OBJECT
public:
    explicit UpdatesFeature(TscmMain &window, QObject *parent = nullptr);
    ~UpdatesFeature() override;

    UpdatesPage *page() const { return m_page; }
    UpdateController *controller() const { return m_controller; }

    // The highest version of the client installers stored in the registry
    // database (the installer distribution answers it); 0 while unset.
    void setStoredInstallerVersion(std::function<int()> query) { m_storedInstallerVersion = std::move(query); }

private:
    void loadProxySettings();
    void takeProxyValues(bool manual, const QString &server, int port, const QString &user, const QString &password);

    TscmMain &m_window;
    UpdatesPage *m_page = nullptr;
    std::unique_ptr<UpdateDialogs> m_dialogs;
    UpdateController *m_controller = nullptr;
    std::function<int()> m_storedInstallerVersion;
};
