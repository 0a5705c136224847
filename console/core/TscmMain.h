#pragma once

#include "AppPaths.h"
#include "CommandLine.h"
#include "ConnectionUi.h"
#include "ConsoleSettings.h"
#include "ZubDbTypes.h"
#include "MainPages.h"
#include "PrivateFolder.h"
#include "StartupContext.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class ConnectionSupervisor;
class DebugPageApi;
class EZubDBError;
class InfoBox;
class MainPageControl;
class MainWindowPage;
class MonitorPageApi;
class PhrasesPageApi;
class QAction;
class QLabel;
class QTimer;
class QVBoxLayout;
class TAnyDBData;

// The console's main window: a thin shell that owns the pages, the timers,
// the data module and the connection supervisor, and wires them. The pages'
// behaviour lives in their own classes; a feature brings its page with
// installPage(). The program puts the parts together outside the window (see
// ConsoleAssembly); the window's state is its own and read through functions.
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
    // What the Debug page holds (empty without "-debug").
    QString debugText() const;

    // The user-interface enabled state: true only while the console holds a
    // working connection to the registry database.
    bool UIEnabled() const { return fUIEnabled; }
    void setUIEnabled(bool enabled);

    // Another start of the console asked this one to come to the front.
    void raiseFromOtherInstance();

    // Runs when no registry location is stored at the first activation (the
    // configuration wizard, or the set-up of the embedded default). It may
    // raise; the error is reported like a failing connection step.
    void setConfigWizard(std::function<void()> wizard) { fConfigWizard = std::move(wizard); }

    // The connection step with the stored location and administrator.
    void connectToStoredLocation();

    // The SQL Server port check after the first connection (the program
    // sets it; it decides itself whether the check is due).
    void setPortCheck(std::function<void()> check) { fPortCheck = std::move(check); }
    // SkipDisconnect: while the SQL Server service restarts, the refresh
    // holds off and a failing connection step ends silently.
    void setSkipDisconnect(bool skip) { fSkipDisconnect = skip; }
    // The configuration wizard while it is open (none: closed); the
    // reconnect timer makes no attempt meanwhile.
    void setConfigDialog(QWidget *dialog) { fCfgDlg = dialog; }
    // Checks the databases for an outdated schema and offers their upgrade,
    // once connected: at the first activation and after every reload. True
    // when an upgrade ran. It may raise; the error goes to the trace only.
    void setSchemaCheck(std::function<bool()> check) { fSchemaCheck = std::move(check); }

    // The administrator password: kept in memory in protected form only.
    QString AdminPassword() const { return fSettings.adminPassword(); }

    ConsoleSettings &settings() { return fSettings; }
    const AppPaths &paths() const { return fPaths; }
    // The private folder for scratch files (made on first use, removed at
    // the end).
    PrivateFolder &scratchFolder() { return *fScratch; }
    const StartupSwitches &switches() const { return fSwitches; }
    int languageNumber() const { return fLanguageNumber; }
    int windowDpi() const;
    QString windowTitleText() const;
    // Sets the back-end number and with it the title.
    void setDBDriver(int driver);

    // Puts a page on its tab (MainWindowPage::pageId()); the window takes
    // ownership and deletes the page that was there. The Monitor page is
    // also wired to the refresh timer, the information box and the
    // connection-lost path.
    void installPage(MainWindowPage *page);
    MonitorPageApi *monitorPage() const { return fMonitor; }

    // Pages by tab: visibility, caption, the active one.
    bool pageVisible(MainPage page) const;
    QString pageCaption(MainPage page) const;
    MainPage currentPage() const;
    void showPage(MainPage page);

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

    // The reload action's work: a background connection attempt.
    void ReloadActExecute();
    // Connection lost: disable the interface and start reconnecting.
    void ConnectionLost();

    TAnyDBData *AnyDBData() const { return fDb; }
    ConnectionSupervisor *Supervisor() const { return fSupervisor; }

    // Periodic database work holds off while a connection attempt or an
    // action that must not be interrupted runs.
    bool refreshHeldOff() const { return fSkipDBUpdate || fSkipDisconnect || fRefreshHolds > 0; }
    // A page holds the periodic database work off while one of its menus is
    // open (calls pair up: true, then false).
    void holdRefreshes(bool hold) { fRefreshHolds = qMax(0, fRefreshHolds + (hold ? 1 : -1)); }
    // Whether the first activation (connect or wizard) is still to come.
    bool firstActivationPending() const { return fFirstActivate; }

    // An exception reached the event loop: it is traced and shown in the
    // error box (caption text 403), one box at a time.
    void showApplicationError(const QString &message);

    // Ends the console without the close question (the session or a service
    // manager ends it, through TerminationSignals): open dialogs are closed,
    // the window closes and the application quits, which writes the
    // settings and closes the connections as a normal close does.
    void endSession();
    bool endingSession() const { return fEndingSession; }

Q_SIGNALS:
    // The user-interface enabled state was set (the discovery listener
    // follows it).
    void uiEnabledChanged(bool enabled);
    // The automatic update check is due: after the first connection at once,
    // or through CheckUpdatesTimer when that connection's schema check
    // upgraded a database.
    void automaticUpdateCheckDue();
    // The upgrade link of the status bar's version panel was clicked.
    void upgradeLinkActivated();

protected:
    void FormCreate(const StartupContext &context);
    void FormActivate();
    bool FormCloseQuery();
    void FormDestroy();
    // Shows once that the per-user settings file could not be written.
    void reportSettingsFileError();
    // Shows once per run that the shared copy could not be written, with the
    // commands that fix it (unless the user turned the message off).
    void reportSharedCopyError();

    // The connection step (the supervisor's); tests replace it.
    virtual void connectStep(const QString &location, const QString &adminUser);
    // Whether the connect service runs (asked only when the close question
    // could be needed).
    virtual bool connectServiceRuns() const;
    // Asks whether to close; true for Yes. checkBoxTicked: the "do not ask
    // again" box.
    virtual bool askCloseQuestion(bool *checkBoxTicked);
    // The warning at close about connected clients the console no longer
    // supports (a system-modal box).
    virtual void showOutdatedClientsWarning(const QString &text);
    // Opens a web address (help).
    virtual void openUrl(const QUrl &url);
    // The warning box about the shared copy; dontShowAgain: its check box.
    virtual void showSharedCopyWarning(const QString &text, bool *dontShowAgain);

    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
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
    bool wizardOpen() const override { return !fCfgDlg.isNull(); }
    bool skipDisconnect() const override { return fSkipDisconnect; }
    void trace(const QString &line) override { DebugLog(line); }

private:
    void createPages();
    void createActions();
    void createStatusBar();
    void createTimers();
    void applyWindowPlacement();
    void storeWindowPlacement();
    void PageControlChange();
    void UpdateClientsTimerTimer();
    void layoutStatusBar();
    void showHelp();
    void warnAboutOutdatedClients();
    // First activation, step 5: after the first connection.
    void firstConnectionChecks();
    // The reload action's callback: the schema check once connected.
    void reloadFinished(bool connected);
    MainWindowPage *page(MainPage page) const;

    AppPaths fPaths;
    std::unique_ptr<PrivateFolder> fScratch;
    StartupSwitches fSwitches;
    ConsoleSettings fSettings;
    TAnyDBData *fDb = nullptr;
    ConnectionSupervisor *fSupervisor = nullptr;
    std::function<void()> fConfigWizard;
    std::function<bool()> fSchemaCheck;
    std::function<void()> fPortCheck;

    // Start-up and connection flags.
    bool fFirstActivate = true;
    bool fSkipDBUpdate = false;
    int fRefreshHolds = 0;
    bool fSkipDisconnect = false;
    // The configuration wizard while it is open.
    QPointer<QWidget> fCfgDlg;
    // The user-interface language number: the user's locale, or "-lang=".
    int fLanguageNumber = 0;

    // Pages in tab order; each tab holds its page in a holder widget.
    MainPageControl *fPageControl = nullptr;
    QWidget *fHolders[MainPages::Count] = {};
    MainWindowPage *fPages[MainPages::Count] = {};
    MonitorPageApi *fMonitor = nullptr;
    PhrasesPageApi *fPhrases = nullptr;
    DebugPageApi *fDebug = nullptr;
    // Trace lines that wait for the Debug page.
    QStringList fPendingTrace;
    static constexpr int MaxPendingTraceLines = 5000;
    InfoBox *fInfoPanel = nullptr;

    // Status bar panels: 0 connection state, 1 database version state.
    QLabel *fStatusPanel0 = nullptr;
    QLabel *fStatusPanel1 = nullptr;

    QAction *fReloadAct = nullptr;
    QAction *fHelpAct = nullptr;

    // Timers of the main window (the event check's timer is the
    // notifier's own).
    QTimer *fUpdateClientsTimer = nullptr;
    QTimer *fReconnectTimer = nullptr;
    QTimer *fConfigTimer = nullptr;
    QTimer *fDelayTimer = nullptr;
    QTimer *fSearchTimer = nullptr;
    QTimer *fUpdateInfoTimer = nullptr;
    QTimer *fCheckUpdatesTimer = nullptr;

    int fPhrasesVersion = 0;
    int fVersionPanelWidth = 200;
    bool fUIEnabled = false;
    bool fDestroyed = false;
    bool fEndingSession = false;
    bool fErrorBoxOpen = false;
};
