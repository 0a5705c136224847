/*
 * Builds the Online Updates page into the main window and binds it to an UpdateController, the
 * console settings and the proxy settings. The constructor creates the page, the dialogs and then
 * the controller, whose hooks are lambdas that reach the window's data module only when called. It
 * then connects the page's signals to the controller and the controller's state back to the page.
 * Proxy values go both ways: loadProxySettings pushes the stored settings into ProxySettings and
 * the page once, and takeProxyValues writes each edit into both ProxySettings and ConsoleSettings.
 * The destructor deletes the controller while the dialogs it points at still exist.
 */
#include "UpdatesFeature.h"

#include "AnyDBDataU.h"
#include "ProxySettings.h"
#include "TscmMain.h"
#include "UpdateController.h"
#include "UpdateDialogs.h"
#include "UpdatesPage.h"

#include <QTimer>

UpdatesFeature::UpdatesFeature(TscmMain &window, QObject *parent) : QObject(parent), m_window(window)
{
    // The lambdas capture the window by reference, so the window must outlive the controller and
    // the connections made here.
    TscmMain &w = m_window;
    m_page = new UpdatesPage;
    w.installPage(m_page);
    m_dialogs = std::make_unique<UpdateDialogs>(&w, [&w] { return w.languageNumber(); });

    UpdateController::Hooks hooks;
    // Unlike the hooks below, this one checks that the data module exists before asking it
    // anything.
    hooks.connected = [&w] { return w.AnyDBData() && w.AnyDBData()->IsConnected(); };
    hooks.oldestClientVersion = [&w] { return w.AnyDBData()->OldestClientVersion(); };
    // The callback is looked up at each call, so setStoredInstallerVersion may come after
    // construction; until then the hook answers 0.
    hooks.storedInstallerVersion = [this] { return m_storedInstallerVersion ? m_storedInstallerVersion() : 0; };
    hooks.storeMaxZubVer = [&w](int version) { w.AnyDBData()->SetMaxZubVer(version); };
    hooks.trace = [&w](const QString &line) { w.DebugLog(line); };
    // The controller gets a raw pointer to the dialogs, which m_dialogs owns; the destructor
    // deletes the controller before that pointer goes away.
    m_controller = new UpdateController(&w.settings(), m_dialogs.get(), std::move(hooks), this);
    // The scratch folder is passed as a callback, so its path is read when the controller needs
    // it.
    m_controller->setScratchFolder([&w] { return w.scratchFolder().path(); });

    // The update group.
    m_page->setUpdateMode(w.settings().updateMode);
    connect(m_page, &UpdatesPage::updateModeChanged, this, [&w](int mode) { w.settings().updateMode = mode; });
    connect(m_page, &UpdatesPage::checkRequested, this, [this] {
        // A manual check's errors are not the user's concern beyond its boxes.
        try {
            m_controller->CheckForUpdates(false);
        } catch (const std::exception &e) {
            m_window.DebugLog(QStringLiteral("CheckForUpdates Error -> ") + QString::fromUtf8(e.what()));
        }
    });
    connect(m_page, &UpdatesPage::cancelRequested, m_controller, &UpdateController::CancelDownload);
    connect(m_controller, &UpdateController::checkingChanged, m_page, &UpdatesPage::setChecking);
    // While a check runs the periodic client refresh rests; at the end it
    // starts again when the pages are enabled and the back-end is not
    // Firebird (whose clients report through events).
    connect(m_controller, &UpdateController::checkingChanged, this, [&w](bool checking) {
        // The timer is found by its object name; without one, the check state has no effect on
        // refreshing.
        QTimer *refresh = w.findChild<QTimer *>(QStringLiteral("UpdateClientsTimer"));
        if (!refresh)
            return;
        if (checking)
            refresh->stop();
        else if (w.UIEnabled() && w.settings().DBDriver != dtFirebird)
            refresh->start();
    });
    connect(m_controller, &UpdateController::downloadingChanged, m_page, &UpdatesPage::setDownloading);

    // The proxy group.
    loadProxySettings();
    connect(m_page, &UpdatesPage::proxyEdited, this, [this](const UpdatesPage::ProxyValues &v) {
        takeProxyValues(v.manual, v.server, v.port, v.userName, v.password);
    });
    connect(m_page, &UpdatesPage::systemProxyChosen, this, [this] {
        // Switching to the system proxy happens in two writes. First the mode becomes system while
        // the values currently on the page are kept. Then, after RefreshProxySettings, the
        // system's values replace them in both ProxySettings and the console settings.
        const UpdatesPage::ProxyValues shown = m_page->proxyValues();
        takeProxyValues(false, shown.server, shown.port, shown.userName, shown.password);
        ProxySettings::RefreshProxySettings();
        const ProxySettings::Values v = ProxySettings::current();
        takeProxyValues(false, v.server, v.port, v.userName, v.password);
        // Only the server and port are shown; manual stays false, and the user name and password
        // edits are emptied, even though the settings keep the system's values.
        UpdatesPage::ProxyValues show;
        show.server = v.server;
        show.port = v.port;
        m_page->showProxy(show);
    });

    // The automatic check when the first activation has connected (at once,
    // or by CheckUpdatesTimer after a schema upgrade), after its work has
    // finished.
    connect(&w, &TscmMain::automaticUpdateCheckDue, m_controller, &UpdateController::AutoCheckForUpdates,
            Qt::QueuedConnection);
}

UpdatesFeature::~UpdatesFeature()
{
    // The check ends before the dialogs it may use go away.
    delete m_controller;
    m_controller = nullptr;
}

// Copies the console settings into ProxySettings as the current values, then shows them; the radio
// button follows v.manual(), which is derived from the stored mode.
void UpdatesFeature::loadProxySettings()
{
    const ConsoleSettings &s = m_window.settings();
    ProxySettings::Values v;
    v.mode = s.useProxy;
    v.server = s.proxyServer;
    v.port = s.proxyPort;
    v.userName = s.proxyUsername;
    v.password = s.proxyPassword;
    ProxySettings::setCurrent(v);
    UpdatesPage::ProxyValues show;
    show.manual = v.manual();
    show.server = v.server;
    show.port = v.port;
    show.userName = v.userName;
    show.password = v.password;
    m_page->showProxy(show);
}

// Keeps ProxySettings and ConsoleSettings equal: the flag becomes ModeManual or ModeSystem, and
// the same values go into both stores.
void UpdatesFeature::takeProxyValues(bool manual, const QString &server, int port, const QString &user,
                                     const QString &password)
{
    ProxySettings::Values v;
    v.mode = manual ? ProxySettings::ModeManual : ProxySettings::ModeSystem;
    v.server = server;
    v.port = port;
    v.userName = user;
    v.password = password;
    ProxySettings::setCurrent(v);
    ConsoleSettings &s = m_window.settings();
    s.useProxy = v.mode;
    s.proxyServer = server;
    s.proxyPort = port;
    s.proxyUsername = user;
    s.proxyPassword = password;
}
