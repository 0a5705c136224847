#pragma once

#include <QString>

// What the connection supervisor asks of the window it serves. The main
// window implements it; tests may implement it without any widget.
class ConnectionUi
{
public:
    virtual ~ConnectionUi() = default;

    // The administrator login dialog; true on OK with user and password set.
    virtual bool askAdminLogin(bool repeated, QString *userName, QString *password) = 0;
    // A Yes/No question with the warning icon (caption text 401); true for Yes.
    virtual bool askUpgradeQuestion(const QString &text) = 0;
    // An error box (caption text 403).
    virtual void showConnectError(const QString &text) = 0;

    virtual bool uiEnabled() const = 0;
    virtual void setUiEnabled(bool enabled) = 0;
    // The work after a successful open: write the shared settings copy, read
    // the registry options and load the clients, load the domain list.
    virtual void afterConnected() = 0;

    virtual bool reloadEnabled() const = 0;
    virtual void setReloadEnabled(bool enabled) = 0;
    virtual void runReloadAction() = 0;
    virtual void showConnectAnimation(bool show) = 0;
    // The information update (counters, status texts, reload action).
    virtual void updateInformation() = 0;
    virtual bool wizardOpen() const = 0;
    virtual bool skipDisconnect() const = 0;
    virtual void trace(const QString &line) = 0;
};
