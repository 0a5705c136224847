#pragma once

#include "AppPaths.h"
#include "CommandLine.h"
#include "ConnectionUi.h"
#include "ConsoleSettings.h"
#include "ZubDbTypes.h"
#include "MainPageControl.h"
#include "MainPages.h"
#include "StartupContext.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class ClientsPage;
class ConnectionSupervisor;
class EZubDBError;
class InfoBox;

class MonitorPageApi;
class NotificationsPage;
class PhrasesPage;
class QAction;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class TAnyDBData;
class UpdatesPage;

// The console's main window: a thin shell that owns the pages, the timers,
// the data module and the connection supervisor, and wires them. The pages'
// behaviour lives in their own classes.
class TscmMain : public QMainWindow, protected ConnectionUi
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

    // The user-interface enabled state: true only while the console holds a
    // working connection to the registry database.
    bool UIEnabled() const { return fUIEnabled; }
    void setUIEnabled(bool enabled);

    // Another start of the console asked this one to come to the front.
    void raiseFromOtherInstance();

    // The connection step (run at the first activation when a registry
    // location is stored) and the configuration wizard (offered when none
    // is). Errors the step raises are reported and traced here. Wired to the
    // connection supervisor at creation.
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
    // Sets the back-end number and with it the title.
    void setDBDriver(int driver);

    // The Monitor page comes from the client monitor; the window takes
    // ownership and puts it on the first page.
    void installMonitorPage(MonitorPageApi *page);
    MonitorPageApi *monitorPage() const { return fMonitor; }

    // Translate the whole window and lay it out again.
    void TranslateUI();
    // The window layout (every resize, after translation, one-shot timer).
    void DoLayout();
    // Refreshes the location fields of the Phrases page.
    void UpdateLocationFields();
    // The information update: counters, status texts, reload action.
    void UpdateInfo();
    // Sets the phrase database's version for the version panel (0 unknown).
    void setPhrasesVersion(int version);
    // The information box text (starts the one-shot layout timer).
    void setInfoText(const QString &html);

    // The database error box (caption text 403): the kind text, two line
    // breaks and the error's message.
    static void ShowDBError(QWidget *parent, TDBErrorKind kind, int nativeCode, const QString &message);
    static QString dbErrorText(TDBErrorKind kind, int nativeCode, const QString &message);

    // The reload action's work: a background connection attempt followed by
    // the schema check.
    void ReloadActExecute();
    // Connection lost: disable the interface and start reconnecting.
    void ConnectionLost();

    TAnyDBData *AnyDBData() const { return fDb; }
    ConnectionSupervisor *Supervisor() const { return fSupervisor; }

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
    bool NoPortCheck = false;
    // The configuration wizard while it is open.
    QPointer<QWidget> CfgDlg;
    QString CodeKey;
    // The user-interface language number: the user's locale, or "-lang=".
    int LanguageNumber = 0;
    // The newest Windows client version reported by the update check.
    int NewAppVer = 0;

    // Pages in tab order.
    MainPageControl *PageControl = nullptr;
    QWidget *MonitorTab = nullptr;
    PhrasesPage *PhrasesTab = nullptr;
    ClientsPage *ClientsTab = nullptr;
    UpdatesPage *UpdatesTab = nullptr;
    NotificationsPage *NotificationsTab = nullptr;
    QWidget *DebugPage = nullptr;
    QPlainTextEdit *DebugMemo = nullptr;
    InfoBox *InfoPanel = nullptr;

    // Status bar panels: 0 connection state, 1 database version state.
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    int versionPanelWidth() const { return fVersionPanelWidth; }

    QAction *ReloadAct = nullptr;
    QAction *HelpAct = nullptr;

    // Timers of the main window.
    QTimer *UpdateClientsTimer = nullptr;
    QTimer *ReconnectTimer = nullptr;
    QTimer *ConfigTimer = nullptr;
    QTimer *DelayTimer = nullptr;
    QTimer *SearchTimer = nullptr;
    QTimer *UpdateInfoTimer = nullptr;
    QTimer *CheckUpdatesTimer = nullptr;
    QTimer *EventTimer = nullptr;

    // Seams for the features that plug in later; unset they do nothing.
    // Discovery listener on or off; false with *error on failure.
    std::function<bool(bool on, QString *error)> SwitchDiscoveryListener;
    // The schema check after a reload that ended connected.
    std::function<void()> SchemaCheck;
    // The phrase database upgrade behind the status bar link.
    std::function<void()> UpgradePhrasesDatabase;
    // Update check results ($042A: true shows the failure box), installer
    // stored ($042C), newest client version stored ($042D), event check,
    // update web page ($0440), update page refresh.
    std::function<bool(qintptr resultWords)> UpdateCheckFinished;
    std::function<void(bool ok)> StoreDownloadedInstaller;
    std::function<void(int version)> StoreNewestClientVersion;
    std::function<void()> RunEventCheck;
    std::function<void()> OpenUpdateWebPage;
    std::function<void()> RefreshUpdatePage;
    // Opens a web address (help); QDesktopServices unless replaced.
    std::function<void(const QUrl &)> OpenUrl;

    bool updateChecking() const { return fChecking; }
    bool downloading() const { return fDownloading; }

    // Ends the console without the close question (the session or a service
    // manager ends it, through TerminationSignals): open dialogs are closed,
    // the window closes and the application quits, which writes the
    // settings and closes the connections as a normal close does.
    void endSession();
    bool endingSession() const { return fEndingSession; }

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
    void resizeEvent(QResizeEvent *e) override;
    void customEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

    // ConnectionUi
    bool askAdminLogin(bool repeated, QString *userName, QString *password) override;
    bool askUpgradeQuestion(const QString &text) override;
    void showConnectError(const QString &text) override;
    bool uiEnabled() const override { return fUIEnabled; }
    void setUiEnabled(bool enabled) override { setUIEnabled(enabled); }
    void afterConnected() override;
    bool reloadEnabled() const override;
    void setReloadEnabled(bool enabled) override;
    void runReloadAction() override;
    void showConnectAnimation(bool show) override;
    void updateInformation() override { UpdateInfo(); }
    bool wizardOpen() const override { return !CfgDlg.isNull(); }
    bool skipDisconnect() const override { return SkipDisconnect; }
    void trace(const QString &line) override { DebugLog(line); }

private:
    void createPages();
    void createStatusBar();
    void createTimers();
    void applyWindowPlacement();
    void storeWindowPlacement();
    void PageControlChange();
    void UpdateClientsTimerTimer();
    void ConfigTimerTimer();
    void layoutStatusBar();
    void showHelp();
    MainPage currentPage() const;
    int tabIndex(MainPage page) const;
    void handlePrivateMessage(int number, qintptr wParam, qintptr lParam);

    AppPaths fPaths;
    StartupSwitches fSwitches;
    ConsoleSettings fSettings;
    TAnyDBData *fDb = nullptr;
    ConnectionSupervisor *fSupervisor = nullptr;
    MonitorPageApi *fMonitor = nullptr;
    QVBoxLayout *fMonitorLayout = nullptr;
    int fPhrasesVersion = 0;
    int fVersionPanelWidth = 200;
    bool fUIEnabled = false;
    bool fDestroyed = false;
    bool fEndingSession = false;
    bool fChecking = false;
    bool fDownloading = false;
    bool fCheckFailedBoxOpen = false;
};
