#pragma once

#include "AppPaths.h"
#include "CommandLine.h"
#include "ConsoleSettings.h"
#include "StartupContext.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QTabWidget;

// The console's main window: a thin shell that owns the pages and wires the
// start-up, the settings and the trace. The pages' behaviour lives in their
// own classes.
class TscmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TscmMain(const StartupContext &context, QWidget *parent = nullptr);
    ~TscmMain() override;

    // Appends one line to the Debug page when the trace is on ("-debug");
    // otherwise does nothing. Main thread only.
    void DebugLog(const QString &text);
    // The handler of the data module's log event (OnLog).
    void DataModuleLog(QObject *sender, const QString &msg, bool isError);

    bool UIEnabled() const { return fUIEnabled; }
    void setUIEnabled(bool enabled);

    // Another start of the console asked this one to come to the front.
    void raiseFromOtherInstance();

    // The connection step (run at the first activation when a registry
    // location is stored) and the configuration wizard (offered when none
    // is). Errors the step raises are reported and traced here.
    std::function<void(const QString &location, const QString &adminUser)> ConnectStep;
    std::function<void()> OfferConfigWizard;

    // The administrator password: kept in memory in protected form only.
    QString AdminPassword() const { return fSettings.adminPassword(); }
    void setAdminPassword(const QString &password) { fSettings.setAdminPassword(password); }

    ConsoleSettings &settings() { return fSettings; }
    const AppPaths &paths() const { return fPaths; }
    const StartupSwitches &switches() const { return fSwitches; }
    int windowDpi() const;
    QString windowTitleText() const;

    // Start-up flags.
    bool doDebug = false;
    bool doBlock = false;
    bool doPortable = false;
    bool doPortableApps = false;
    bool doU3 = false;
    bool FirstActivate = true;
    bool SkipCheck = false;
    bool SkipDBUpdate = false;
    bool NumChanged = false;
    bool DaysChanged = false;
    bool ShowPermsWarn = true;
    bool SkipDisconnect = false;
    QString CodeKey;
    // The user-interface language number: the user's locale, or "-lang=".
    int LanguageNumber = 0;

    QTabWidget *PageControl = nullptr;
    QWidget *DebugPage = nullptr;
    QPlainTextEdit *DebugMemo = nullptr;

protected:
    void FormCreate(const StartupContext &context);
    void FormActivate();
    bool FormCloseQuery();
    void FormDestroy();

    // Whether the connect service runs (asked only when the close question
    // could be needed).
    virtual bool connectServiceRuns() const;
    // Asks whether to close; true for Yes. checkBoxTicked: the "do not ask
    // again" box.
    virtual bool askCloseQuestion(bool *checkBoxTicked);

    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void applyWindowPlacement();
    void storeWindowPlacement();

    AppPaths fPaths;
    StartupSwitches fSwitches;
    ConsoleSettings fSettings;
    bool fUIEnabled = false;
    bool fDestroyed = false;
};
