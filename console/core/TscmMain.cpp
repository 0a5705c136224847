#include "TscmMain.h"

#include "AnyDBDataU.h"
#include "CheckboxDlg.h"
#include "CloseQuery.h"
#include "ConnectDecisions.h"
#include "ConnectionSupervisor.h"
#include "DatabaseCalls.h"
#include "DbErrorTexts.h"
#include "DebugPageApi.h"
#include "DiscoveryProtocol.h"
#include "FTLanguage.h"
#include "FormTranslator.h"
#include "InfoBox.h"
#include "LanguageChoice.h"
#include "MainPageControl.h"
#include "MonitorPageApi.h"
#include "OwnerDrawnTabBar.h"
#include "PasswordDlg.h"
#include "PhrasesPageApi.h"
#include "ProgramInfo.h"
#include "ServiceStatus.h"
#include "SqlUtils.h"
#include "StatusBarPresenter.h"
#include "TextFormat.h"
#include "TimerIntervals.h"
#include "Trace.h"
#include "WebPages.h"
#include "WindowGeometry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QCheckBox>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {


} // namespace

TscmMain::TscmMain(const StartupContext &context, QWidget *parent)
    : QMainWindow(parent)
{
    FormCreate(context);
}

TscmMain::~TscmMain()
{
    FormDestroy();
}

int TscmMain::windowDpi() const
{
    const int dpi = logicalDpiX();
    return dpi > 0 ? dpi : 96;
}

QString TscmMain::windowTitleText() const
{
    return QStringLiteral("Wordlark Vantry v") + ProgramInfo::versionText()
           + (ProgramInfo::beta() ? QStringLiteral(" Beta") : QString());
}

void TscmMain::setDBDriver(int driver)
{
    fSettings.DBDriver = driver;
    setWindowTitle(windowTitleText());
    UpdateLocationFields();
}

void TscmMain::createPages()
{
    fPageControl = new MainPageControl(this);
    fPageControl->setObjectName(QStringLiteral("PageControl"));
    FormTranslator::setTag(fPageControl, 600);

    // Every tab holds its page in a holder; the Monitor holder also carries
    // the information box over the client grid.
    for (int i = 0; i < MainPages::Count; ++i) {
        fHolders[i] = new QWidget;
        fHolders[i]->setObjectName(MainPages::englishCaption(MainPage(i)).remove(u' ') + QStringLiteral("Tab"));
        auto *layout = new QVBoxLayout(fHolders[i]);
        layout->setContentsMargins(0, 0, 0, 0);
        fPageControl->addTab(fHolders[i], MainPages::englishCaption(MainPage(i)));
    }
    fInfoPanel = new InfoBox(fHolders[int(MainPage::Monitor)]);
    fInfoPanel->hide();
    connect(fInfoPanel, &InfoBox::textChanged, this, [this] { fUpdateInfoTimer->start(); });

    // The pages come from their features (installPage()).
    setCentralWidget(fPageControl);
    connect(fPageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
}

void TscmMain::createActions()
{
    fReloadAct = new QAction(QStringLiteral("Reload"), this);
    fReloadAct->setObjectName(QStringLiteral("ReloadAct"));
    fReloadAct->setShortcut(QKeySequence(Qt::Key_F5));
    fReloadAct->setShortcutContext(Qt::WindowShortcut);
    addAction(fReloadAct);
    connect(fReloadAct, &QAction::triggered, this, [this] { ReloadActExecute(); });

    fHelpAct = new QAction(QStringLiteral("Help"), this);
    fHelpAct->setObjectName(QStringLiteral("HelpAct"));
    fHelpAct->setShortcut(QKeySequence(Qt::Key_F1));
    fHelpAct->setShortcutContext(Qt::WindowShortcut);
    addAction(fHelpAct);
    connect(fHelpAct, &QAction::triggered, this, [this] { showHelp(); });
}

void TscmMain::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    // Colour 15987699 is $F3F3F3 (blue, green, red bytes alike).
    pal.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
    pal.setColor(QPalette::Link, QColor(Qt::blue));
    bar->setPalette(pal);
    fStatusPanel0 = new QLabel(bar);
    fStatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    fStatusPanel0->setTextFormat(Qt::RichText);
    fStatusPanel1 = new QLabel(bar);
    fStatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    fStatusPanel1->setTextFormat(Qt::RichText);
    fStatusPanel1->setFrameShape(QFrame::StyledPanel);
    // Its link (text 8) asks for the phrases upgrade.
    fStatusPanel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    fStatusPanel1->setOpenExternalLinks(false);
    connect(fStatusPanel1, &QLabel::linkActivated, this, [this] { Q_EMIT upgradeLinkActivated(); });
    bar->addWidget(fStatusPanel0, 1);
    bar->addPermanentWidget(fStatusPanel1);
    fVersionPanelWidth = StatusBarPresenter::StartVersionWidth;
    layoutStatusBar();
}

void TscmMain::createTimers()
{
    const auto make = [this](QTimer *&timer, const char *name, int shipped, bool singleShot) {
        timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(TimerIntervals::interval(QString::fromLatin1(name), shipped));
        timer->setSingleShot(singleShot);
    };
    make(fUpdateClientsTimer, "UpdateClientsTimer", TimerIntervals::UpdateClientsTimer, true);
    make(fReconnectTimer, "ReconnectTimer", TimerIntervals::ReconnectTimer, true);
    make(fConfigTimer, "ConfigTimer", TimerIntervals::ConfigTimer, true);
    make(fDelayTimer, "DelayTimer", TimerIntervals::DelayTimer, true);
    make(fSearchTimer, "SearchTimer", TimerIntervals::SearchTimer, true);
    make(fUpdateInfoTimer, "UpdateInfoTimer", TimerIntervals::UpdateInfoTimer, true);
    make(fCheckUpdatesTimer, "CheckUpdatesTimer", TimerIntervals::CheckUpdatesTimer, true);

    connect(fUpdateClientsTimer, &QTimer::timeout, this, [this] { UpdateClientsTimerTimer(); });
    connect(fReconnectTimer, &QTimer::timeout, this, [this] { fSupervisor->ReconnectTimerTimer(); });
    connect(fUpdateInfoTimer, &QTimer::timeout, this, [this] { DoLayout(); });
    connect(fCheckUpdatesTimer, &QTimer::timeout, this, [this] { Q_EMIT automaticUpdateCheckDue(); });
}

void TscmMain::FormCreate(const StartupContext &context)
{
    setObjectName(QStringLiteral("TscmMain"));
    createPages();
    createActions();
    createStatusBar();
    createTimers();

    // Initial flags; the beta flag is set until "-nobeta" clears it.
    ProgramInfo::setBeta(true);

    // Folder layout: the layout switches are looked at first, the other
    // switches after the folders are known ("-pwd=" stores into the
    // per-user settings file).
    const StartupSwitches layoutSwitches = CommandLine::parse(context.arguments);
    AppPaths::Input input = AppPaths::systemInput(context.programFolder, layoutSwitches);
    if (context.environment)
        input.env = *context.environment;
    fPaths = AppPaths::compute(input);
    fPaths.createUserSettingsFolder();
    fScratch = std::make_unique<PrivateFolder>(fPaths.scratchParents, AppPaths::scratchFolderName());

    fSettings.setFolders(fPaths.userSettings, fPaths.sharedSettings);
    fSettings.setMachineKey(fPaths.codeKey);
    fSettings.loadSecrets();

    fSwitches = CommandLine::parse(context.arguments, [this](const QString &password) {
        fSettings.setSharedClientPassword(password);
        fSettings.writeUserData();
        reportSettingsFileError();
    });
    if (fSwitches.noBeta)
        ProgramInfo::setBeta(false);
    fLanguageNumber = startupLanguageNumber(QLocale::system(), fSwitches.language);

    // The language data file beside the program or where a package installs
    // it, unless one is loaded.
    TFTLanguage &lang = TFTLanguage::instance();
    if (lang.Source().isEmpty())
        loadStartupLanguage(lang, context.programFolder, fLanguageNumber);

    if (fSwitches.doDebug) {
        Trace::setSink(this, [this](const QString &line) { DebugLog(line); });
        for (const QString &line : Trace::headerLines(ProgramInfo::versionText()))
            DebugLog(line);
    }

    // The data module and the supervisor of its registry connection.
    fDb = new TAnyDBData(this);
    connect(fDb, &TAnyDBData::OnLog, this, &TscmMain::DataModuleLog);
    fSupervisor = new ConnectionSupervisor(fDb, &fSettings, this, fReconnectTimer, this);

    // Settings, then the window as they place it.
    fSettings.read(windowDpi());
    applyWindowPlacement();
    setWindowTitle(windowTitleText());

    TranslateUI();
    setUIEnabled(false);
    fPageControl->setCurrentIndex(int(MainPage::Phrases));
    UpdateInfo();
}

void TscmMain::applyWindowPlacement()
{
    const int dpi = windowDpi();
    // Designed at 144 dpi: minimum 1024 x 840.
    setMinimumSize(1024 * dpi / 144, 840 * dpi / 144);
    const ConsoleSettings::Window &w = fSettings.window;
    resize(qMax(w.width, minimumWidth()), qMax(w.height, minimumHeight()));
    if (w.hasPosition) {
        const QScreen *s = screen();
        const QRect desktop = s ? s->virtualGeometry() : QRect();
        move(WindowGeometry::centredIfOffScreen(QRect(w.left, w.top, width(), height()), desktop).topLeft());
    }
    if (w.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TscmMain::storeWindowPlacement()
{
    ConsoleSettings::Window &w = fSettings.window;
    w.dpi = windowDpi();
    w.maximized = isMaximized();
    const QRect normal = w.maximized ? normalGeometry() : QRect(pos(), size());
    if (normal.isValid()) {
        w.left = normal.left();
        w.top = normal.top();
        w.width = normal.width();
        w.height = normal.height();
    }
}

void TscmMain::DebugLog(const QString &text)
{
    if (!fSwitches.doDebug)
        return;
    if (fDebug) {
        fDebug->appendLine(text);
        return;
    }
    // Lines traced before the Debug page is installed (the header) wait
    // for it; a window that never gets one keeps only the newest.
    if (fPendingTrace.size() >= MaxPendingTraceLines)
        fPendingTrace.removeFirst();
    fPendingTrace << text;
}

QString TscmMain::debugText() const
{
    return fDebug ? fDebug->text() : QString();
}

void TscmMain::DataModuleLog(QObject *sender, const QString &msg, bool isError)
{
    Q_UNUSED(sender);
    DebugLog(Trace::dataModuleLine(msg, isError));
}

MainWindowPage *TscmMain::page(MainPage p) const
{
    return fPages[int(p)];
}

bool TscmMain::pageVisible(MainPage p) const
{
    return fPageControl->isTabVisible(int(p));
}

QString TscmMain::pageCaption(MainPage p) const
{
    return fPageControl->tabText(int(p));
}

MainPage TscmMain::currentPage() const
{
    const int i = fPageControl->currentIndex();
    return i >= 0 && i < MainPages::Count ? MainPage(i) : MainPage::Phrases;
}

void TscmMain::showPage(MainPage p)
{
    fPageControl->setCurrentIndex(int(p));
}

void TscmMain::setUIEnabled(bool enabled)
{
    // 1. Store; when disabled, stop the refresh and show the Phrases page.
    fUIEnabled = enabled;
    if (!enabled) {
        fUpdateClientsTimer->stop();
        fPageControl->setCurrentIndex(int(MainPage::Phrases));
    }
    // 2. Tabs.
    for (int i = 0; i < MainPages::Count; ++i) {
        const bool visible = MainPages::tabVisible(MainPage(i), enabled, fSettings.DoOsAuth, fSwitches.doDebug);
        fPageControl->setTabVisible(i, visible);
        fPageControl->ownerDrawnTabBar()->setPageEnabled(i, true);
    }
    // The pages follow (the Phrases page's history group among them).
    for (MainWindowPage *p : fPages) {
        if (p)
            p->setUiEnabled(enabled);
    }
    // 3. Information and the page-change work.
    UpdateInfo();
    PageControlChange();
    // 4. Locations in red; the version panel: "not available" while
    // disabled, else the version known by now (the set-up reports the
    // version of a database it made before the console connects to it).
    UpdateLocationFields();
    setPhrasesVersion(enabled ? fPhrasesVersion : 0);
    // 5. The discovery listener follows.
    Q_EMIT uiEnabledChanged(enabled);
}

void TscmMain::PageControlChange()
{
    if (!fUIEnabled || fSkipDBUpdate)
        return;
    if (MainWindowPage *p = page(currentPage()))
        p->pageActivated();
}

void TscmMain::UpdateLocationFields()
{
    if (fPhrases)
        fPhrases->refreshLocations();
}

void TscmMain::UpdateInfo()
{
    // The server of the registry location ("prefix|" dropped); a local
    // database is on this computer.
    const QString server = serverPartWithDefault(fSettings.LicenseDBLocation, Discovery::computerName());
    const StatusBarPresenter::Panel p0 = StatusBarPresenter::connectionPanel(
        fUIEnabled, backEndDisplayName(fSettings.DBDriver).isEmpty() && fSettings.DBDriver == dtMySQL
                        ? QStringLiteral("MySQL")
                        : backEndDisplayName(fSettings.DBDriver),
        server);
    fStatusPanel0->setText(p0.html);
    const bool noClients = !fMonitor || fMonitor->clientCount() == 0;
    fInfoPanel->setVisible(fUIEnabled && fMonitor && noClients);
    // Reload (F5 and the button) only while disconnected; a running attempt
    // keeps it off until it has finished.
    if (!fSupervisor || !fSupervisor->probeRunning())
        fReloadAct->setEnabled(!fUIEnabled && !fSettings.LicenseDBLocation.isEmpty());
}

void TscmMain::setPhrasesVersion(int version)
{
    fPhrasesVersion = version;
    const StatusBarPresenter::Panel p =
        StatusBarPresenter::versionPanel(fUIEnabled && !fSettings.PhrasesDBLocation.isEmpty(), version);
    fStatusPanel1->setText(p.html);
    fVersionPanelWidth = p.width;
    layoutStatusBar();
}

void TscmMain::layoutStatusBar()
{
    const int dpi = windowDpi();
    fStatusPanel1->setFixedWidth(fVersionPanelWidth * dpi / 96);
}

void TscmMain::setInfoText(const QString &html)
{
    fInfoPanel->setText(html);
}

void TscmMain::installPage(MainWindowPage *newPage)
{
    if (!newPage)
        return;
    const int i = int(newPage->pageId());
    if (MainWindowPage *old = fPages[i]) {
        fHolders[i]->layout()->removeWidget(old);
        if (old == fMonitor)
            fMonitor = nullptr;
        if (old == fPhrases)
            fPhrases = nullptr;
        if (old == fDebug)
            fDebug = nullptr;
        delete old;
    }
    fPages[i] = newPage;
    fHolders[i]->layout()->addWidget(newPage);
    // The page speaks the window's language from the start.
    TranslateForm(newPage);
    if (newPage->pageId() == MainPage::Phrases) {
        fPhrases = qobject_cast<PhrasesPageApi *>(newPage);
        if (fPhrases)
            fPhrases->setReloadAction(fReloadAct);
    }
    if (newPage->pageId() == MainPage::Debug) {
        fDebug = qobject_cast<DebugPageApi *>(newPage);
        if (fDebug) {
            for (const QString &line : std::as_const(fPendingTrace))
                fDebug->appendLine(line);
            fPendingTrace.clear();
        }
    }
    if (auto *monitor = qobject_cast<MonitorPageApi *>(newPage)) {
        fMonitor = monitor;
        if (monitor->gridWidget())
            monitor->gridWidget()->installEventFilter(this);
        // A refresh that meets a database error: the connection is lost.
        // Queued, so the page finishes its refresh before the connection
        // goes away.
        connect(monitor, &MonitorPageApi::databaseErrorDuringRefresh, this,
                [this](const QString &message) {
                    DebugLog(QStringLiteral("RefreshClients Error -> ") + message);
                    ConnectionLost();
                },
                Qt::QueuedConnection);
        connect(monitor, &MonitorPageApi::clientCountChanged, this, [this](int) { UpdateInfo(); });
        fInfoPanel->raise();
    }
    newPage->setUiEnabled(fUIEnabled);
    fPageControl->setTabText(i, newPage->caption());
    UpdateLocationFields();
    UpdateInfo();
}

bool TscmMain::eventFilter(QObject *watched, QEvent *e)
{
    if (fMonitor && watched == fMonitor->gridWidget() && e->type() == QEvent::Resize)
        DoLayout();
    return QMainWindow::eventFilter(watched, e);
}

void TscmMain::TranslateUI()
{
    TranslateForm(this);
    const TFTLanguage &lang = TFTLanguage::instance();
    if (lang.GetInstance())
        fInfoPanel->setText(textOr(433, fInfoPanel->text()));
    // Tabs carry 600 + i.
    for (int i = 0; i < MainPages::Count; ++i)
        fPageControl->setTabText(i, fPages[i] ? fPages[i]->caption()
                                              : textOr(MainPages::captionTextNumber(MainPage(i)),
                                                       MainPages::englishCaption(MainPage(i))));
    fReloadAct->setToolTip(textOr(690, QStringLiteral("Connect to the databases again (F5)")));
    setPhrasesVersion(fPhrasesVersion);
    DoLayout();
}

void TscmMain::DoLayout()
{
    // 1. Information box centred in the grid.
    if (fMonitor) {
        QWidget *grid = fMonitor->gridWidget() ? fMonitor->gridWidget() : fMonitor;
        const QRect r(grid->mapTo(fHolders[int(MainPage::Monitor)], QPoint(0, 0)), grid->size());
        fInfoPanel->placeOver(r);
        // 3. The last visible column fills the grid.
        fMonitor->adjustLastColumn();
    }
    // 2. Windows and Mac groups half and half.
    if (fPhrases)
        fPhrases->layoutGroups();
    layoutStatusBar();
}

void TscmMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    DoLayout();
}

void TscmMain::showHelp()
{
    const MainWindowPage *p = page(currentPage());
    openUrl(QUrl(helpUrl(fLanguageNumber, p ? p->helpKeyword() : MainPages::helpKeyword(currentPage()))));
}

void TscmMain::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void TscmMain::raiseFromOtherInstance()
{
    // A hidden window stays hidden.
    if (!isVisible())
        return;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TscmMain::connectStep(const QString &location, const QString &adminUser)
{
    fSupervisor->Connect(location, adminUser, AdminPassword());
}

void TscmMain::connectToStoredLocation()
{
    connectStep(fSettings.LicenseDBLocation, fSettings.AdminUserName);
}

void TscmMain::FormActivate()
{
    if (!fFirstActivate)
        return;
    fFirstActivate = false;

    fSkipDBUpdate = true;
    setUIEnabled(false);
    try {
        if (!fSettings.LicenseDBLocation.isEmpty())
            connectToStoredLocation();
        else if (fConfigWizard)
            fConfigWizard();
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        DebugLog(QStringLiteral("FormActivate -> ") + message);
        QMessageBox::critical(this, textOr(403, QStringLiteral("Error")), message);
    }
    fSkipDBUpdate = false;
    // The Monitor page when connected, else the Phrases page with the locations.
    fPageControl->setCurrentIndex(int(fUIEnabled ? MainPage::Monitor : MainPage::Phrases));
    PageControlChange();
    // A first connection that failed: keep trying in the background.
    if (!fUIEnabled && !fSettings.LicenseDBLocation.isEmpty())
        fReconnectTimer->start();
    UpdateInfo();
    // 5. Connected: the schema checks, the update check, the port check.
    if (fUIEnabled)
        firstConnectionChecks();
}

void TscmMain::firstConnectionChecks()
{
    try {
        // The phrases (and statistics) database, then the registry: an
        // upgrade delays the automatic update check by CheckUpdatesTimer,
        // otherwise it runs now (once per run; the check itself sees to that).
        const bool upgraded = fSchemaCheck && fSchemaCheck();
        if (upgraded)
            fCheckUpdatesTimer->start();
        else
            Q_EMIT automaticUpdateCheckDue();
        // The SQL Server port check.
        if (fSettings.DBDriver == dtMSSQL && !fSettings.noPortCheck && fPortCheck)
            fPortCheck();
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("FormActivate -> ") + QString::fromUtf8(e.what()));
    }
}

void TscmMain::ReloadActExecute()
{
    fSupervisor->TryConnectInBackground([this](bool connected) { reloadFinished(connected); });
}

void TscmMain::reloadFinished(bool connected)
{
    if (!connected || !fSchemaCheck)
        return;
    try {
        fSchemaCheck();
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("CheckDBUpdate -> ") + QString::fromUtf8(e.what()));
    }
}

void TscmMain::ConnectionLost()
{
    fSupervisor->ConnectionLost();
}

void TscmMain::UpdateClientsTimerTimer()
{
    fUpdateClientsTimer->stop();
    // While the window waits for a database call (a slow or silent server)
    // the refresh skips its turn rather than queue behind it.
    if (!fSkipDisconnect && fUIEnabled && fMonitor && !DatabaseCalls::windowThreadWaits())
        fMonitor->refreshClients();
    if (fUIEnabled)
        fUpdateClientsTimer->start();
}

void TscmMain::showApplicationError(const QString &message)
{
    DebugLog(QStringLiteral("Application Error -> ") + message);
    // One box at a time; none while the session ends.
    if (fErrorBoxOpen || fEndingSession)
        return;
    fErrorBoxOpen = true;
    QMessageBox::critical(this, textOr(403, QStringLiteral("Error")), message);
    fErrorBoxOpen = false;
}

// ConnectionUi

bool TscmMain::askAdminLogin(bool repeated, QString *userName, QString *password)
{
    return AskAdminLogin(this, repeated, userName, password);
}

bool TscmMain::askUpgradeQuestion(const QString &text)
{
    return QMessageBox::warning(this, textOr(401, QStringLiteral("Confirmation")), text,
                                QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void TscmMain::showConnectError(const QString &text)
{
    QMessageBox::critical(this, textOr(403, QStringLiteral("Error")), text);
}

void TscmMain::afterConnected()
{
    if (!fSettings.writeSharedCopy()) {
        DebugLog(QStringLiteral("WriteSharedSettings -> ") + fSettings.errorString());
        reportSharedCopyError();
    }
    if (fMonitor) {
        fMonitor->loadClients();
        if (fSettings.DBDriver != dtFirebird)
            fUpdateClientsTimer->start();
    }
    UpdateLocationFields();
    UpdateInfo();
}

bool TscmMain::reloadEnabled() const
{
    return fReloadAct->isEnabled();
}

void TscmMain::setReloadEnabled(bool enabled)
{
    fReloadAct->setEnabled(enabled);
}

void TscmMain::runReloadAction()
{
    fReloadAct->trigger();
}

void TscmMain::showConnectAnimation(bool show)
{
    if (fPhrases)
        fPhrases->showConnectAnimation(show);
}

QString TscmMain::dbErrorText(TDBErrorKind kind, int nativeCode, const QString &message)
{
    return DbErrorTexts::errorText(kind, nativeCode, message);
}

void TscmMain::ShowDBError(QWidget *parent, TDBErrorKind kind, int nativeCode, const QString &message)
{
    QMessageBox::critical(parent, textOr(403, QStringLiteral("Error")), dbErrorText(kind, nativeCode, message));
}

bool TscmMain::connectServiceRuns() const
{
    return ServiceStatus::serviceRuns(ServiceStatus::connectServiceName());
}

bool TscmMain::askCloseQuestion(bool *checkBoxTicked)
{
    bool showAgain = true;
    const int answer = AskWithCheckbox(
        this, textOr(401, QStringLiteral("Confirmation")),
        textOr(470, QStringLiteral("The connect service is not running. While the console is closed, clients "
                                   "cannot locate the databases. Close the console anyway?")),
        textOr(205, QStringLiteral("&Do not ask again")), &showAgain);
    *checkBoxTicked = !showAgain;
    return answer == QDialog::Accepted;
}

bool TscmMain::FormCloseQuery()
{
    if (!CloseQuery::questionNeeded(fSettings.showCloseConfirm, fUIEnabled, [this] { return connectServiceRuns(); }))
        return true;
    bool ticked = false;
    const bool yes = askCloseQuestion(&ticked);
    const CloseQuery::Outcome outcome = CloseQuery::afterQuestion(yes, ticked);
    fSettings.showCloseConfirm = outcome.showCloseConfirm;
    return outcome.allowClose;
}

void TscmMain::showOutdatedClientsWarning(const QString &text)
{
    // System-modal in the original sense: above every window, nothing else
    // of the program answers until it is closed.
    QMessageBox box(QMessageBox::Warning, textOr(402, QStringLiteral("Warning")), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void TscmMain::warnAboutOutdatedClients()
{
    // Not while the session ends: nobody is there to answer.
    if (!fMonitor || fEndingSession)
        return;
    const QStringList names = fMonitor->outdatedConnectedClients();
    if (names.isEmpty())
        return;
    showOutdatedClientsWarning(CloseQuery::outdatedClientsText(
        textOr(448, QStringLiteral("These clients run a version that this console no longer supports:\n%s\n"
                                   "Please update them.")),
        names));
}

void TscmMain::reportSettingsFileError()
{
    // The per-user copy could not be written: the user hears of it once (the
    // settings object hands the error out only once per run).
    const QString error = fSettings.takeUserFileError();
    if (error.isEmpty() || fEndingSession)
        return;
    QMessageBox::warning(isVisible() ? this : nullptr, numberedText(403), numberedText(691, {error}));
}

void TscmMain::reportSharedCopyError()
{
    const QString text = fSettings.takeSharedCopyError();
    if (text.isEmpty() || fEndingSession || !fSettings.showSharedCopyWarning)
        return;
    bool dontShowAgain = false;
    showSharedCopyWarning(text, &dontShowAgain);
    if (dontShowAgain)
        fSettings.showSharedCopyWarning = false;
}

void TscmMain::showSharedCopyWarning(const QString &text, bool *dontShowAgain)
{
    QMessageBox box(QMessageBox::Warning, textOr(402, QStringLiteral("Warning")), text, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    // The commands are meant to be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *check = new QCheckBox(textOr(777, QStringLiteral("&Do not show again")), &box);
    box.setCheckBox(check);
    box.exec();
    *dontShowAgain = check->isChecked();
}

void TscmMain::FormDestroy()
{
    if (fDestroyed)
        return;
    fDestroyed = true;

    for (QTimer *t : {fUpdateClientsTimer, fReconnectTimer, fConfigTimer, fDelayTimer, fSearchTimer,
                      fUpdateInfoTimer, fCheckUpdatesTimer})
        t->stop();
    storeWindowPlacement();
    if (!fSettings.write())
        DebugLog(QStringLiteral("WriteSettings -> ") + fSettings.errorString());
    reportSettingsFileError();
    warnAboutOutdatedClients();

    // The pages go before the data module they use; the supervisor waits for
    // a running probe.
    if (MonitorPageApi *monitor = fMonitor) {
        fMonitor = nullptr; // the layout hears nothing of a page being destroyed
        fPages[int(MainPage::Monitor)] = nullptr;
        delete monitor;
    }
    delete fSupervisor;
    fSupervisor = nullptr;
    if (fDb)
        fDb->CloseDatabase();

    // Only the folder this run made is removed, and no link is followed.
    fScratch->remove();
    if (fSwitches.doDebug)
        Trace::clearSink(this);
    fDebug = nullptr;
}

bool TscmMain::event(QEvent *e)
{
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate && fFirstActivate)
        FormActivate();
    // Without a window manager (or when another window keeps the focus) the
    // window may never be activated: the first show starts the work too.
    if (e->type() == QEvent::Show && fFirstActivate)
        QTimer::singleShot(0, this, [this] {
            if (fFirstActivate)
                FormActivate();
        });
    return result;
}

void TscmMain::endSession()
{
    fEndingSession = true;
    // A dialog's own event loop ends with the dialog (a question counts as
    // answered No); the window closes once every one is gone.
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            break;
        modal->close();
    }
    close();
    QCoreApplication::quit();
}

void TscmMain::closeEvent(QCloseEvent *e)
{
    // The session may end while the close question is open.
    const bool allowed = fEndingSession || FormCloseQuery();
    if (allowed || fEndingSession) // read again: it may be set during the question
        e->accept();
    else
        e->ignore();
}
