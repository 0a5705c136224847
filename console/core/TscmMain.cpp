#include "TscmMain.h"

#include "AnyDBDataU.h"
#include "BubbleHelpDlg.h"
#include "ClientsPage.h"
#include "CloseQuery.h"
#include "ConnectDecisions.h"
#include "ConnectionSupervisor.h"
#include "FTLanguage.h"
#include "FormTranslator.h"
#include "InfoBox.h"
#include "LanguageChoice.h"
#include "LocationFields.h"
#include "MainPageControl.h"
#include "MonitorPageApi.h"
#include "NotificationsPage.h"
#include "OwnerDrawnTabBar.h"
#include "PasswordDlg.h"
#include "PhrasesPage.h"
#include "PrivateMessage.h"
#include "ProgramInfo.h"
#include "ServiceStatus.h"
#include "SqlUtils.h"
#include "StatusBarPresenter.h"
#include "TextFormat.h"
#include "TimerIntervals.h"
#include "Trace.h"
#include "LanguageChoice.h"
#include "UpdatesPage.h"
#include "WebPages.h"
#include "WindowGeometry.h"
#include "ZubExceptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QToolButton>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString LanguageFileName = QStringLiteral("zubvantrylang.txt");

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
    PageControl = new MainPageControl(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    FormTranslator::setTag(PageControl, 600);

    MonitorTab = new QWidget;
    MonitorTab->setObjectName(QStringLiteral("MonitorTab"));
    fMonitorLayout = new QVBoxLayout(MonitorTab);
    fMonitorLayout->setContentsMargins(0, 0, 0, 0);
    InfoPanel = new InfoBox(MonitorTab);
    InfoPanel->hide();
    connect(InfoPanel, &InfoBox::textChanged, this, [this] { UpdateInfoTimer->start(); });

    PhrasesTab = new PhrasesPage;
    ClientsTab = new ClientsPage;
    UpdatesTab = new UpdatesPage;
    NotificationsTab = new NotificationsPage;

    DebugPage = new QWidget;
    DebugPage->setObjectName(QStringLiteral("DebugPage"));
    DebugMemo = new QPlainTextEdit(DebugPage);
    DebugMemo->setObjectName(QStringLiteral("DebugMemo"));
    DebugMemo->setReadOnly(true);
    DebugMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DebugMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DebugMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto *debugLayout = new QVBoxLayout(DebugPage);
    debugLayout->setContentsMargins(4, 4, 4, 4);
    debugLayout->addWidget(DebugMemo);

    QWidget *pages[MainPages::Count] = {MonitorTab, PhrasesTab, ClientsTab, UpdatesTab, NotificationsTab, DebugPage};
    for (int i = 0; i < MainPages::Count; ++i)
        PageControl->addTab(pages[i], MainPages::englishCaption(MainPage(i)));
    setCentralWidget(PageControl);
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });

    ReloadAct = new QAction(QStringLiteral("Reload"), this);
    ReloadAct->setObjectName(QStringLiteral("ReloadAct"));
    ReloadAct->setShortcut(QKeySequence(Qt::Key_F5));
    ReloadAct->setShortcutContext(Qt::WindowShortcut);
    addAction(ReloadAct);
    connect(ReloadAct, &QAction::triggered, this, [this] { ReloadActExecute(); });
    connect(PhrasesTab->ReloadBtn, &QAbstractButton::clicked, ReloadAct, [this] { ReloadAct->trigger(); });

    HelpAct = new QAction(QStringLiteral("Help"), this);
    HelpAct->setObjectName(QStringLiteral("HelpAct"));
    HelpAct->setShortcut(QKeySequence(Qt::Key_F1));
    HelpAct->setShortcutContext(Qt::WindowShortcut);
    addAction(HelpAct);
    connect(HelpAct, &QAction::triggered, this, [this] { showHelp(); });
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
    StatusPanel0 = new QLabel(bar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setTextFormat(Qt::RichText);
    StatusPanel1 = new QLabel(bar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setTextFormat(Qt::RichText);
    StatusPanel1->setFrameShape(QFrame::StyledPanel);
    for (QLabel *l : {StatusPanel0, StatusPanel1}) {
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(l, &QLabel::linkActivated, this, [this](const QString &) {
            if (UpgradePhrasesDatabase)
                UpgradePhrasesDatabase();
        });
    }
    bar->addWidget(StatusPanel0, 1);
    bar->addPermanentWidget(StatusPanel1);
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
    make(UpdateClientsTimer, "UpdateClientsTimer", TimerIntervals::UpdateClientsTimer, true);
    make(ReconnectTimer, "ReconnectTimer", TimerIntervals::ReconnectTimer, true);
    make(ConfigTimer, "ConfigTimer", TimerIntervals::ConfigTimer, true);
    make(DelayTimer, "DelayTimer", TimerIntervals::DelayTimer, true);
    make(SearchTimer, "SearchTimer", TimerIntervals::SearchTimer, true);
    make(UpdateInfoTimer, "UpdateInfoTimer", TimerIntervals::UpdateInfoTimer, true);
    make(CheckUpdatesTimer, "CheckUpdatesTimer", TimerIntervals::CheckUpdatesTimer, true);
    make(EventTimer, "EventTimer", TimerIntervals::EventTimer, false);

    connect(UpdateClientsTimer, &QTimer::timeout, this, [this] { UpdateClientsTimerTimer(); });
    connect(ReconnectTimer, &QTimer::timeout, this, [this] { fSupervisor->ReconnectTimerTimer(); });
    connect(ConfigTimer, &QTimer::timeout, this, [this] { ConfigTimerTimer(); });
    connect(UpdateInfoTimer, &QTimer::timeout, this, [this] { DoLayout(); });
}

void TscmMain::FormCreate(const StartupContext &context)
{
    setObjectName(QStringLiteral("TscmMain"));
    createPages();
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
    doPortable = fPaths.doPortable;
    doPortableApps = fPaths.doPortableApps;
    doU3 = fPaths.doU3;
    CodeKey = fPaths.codeKey;

    fSettings.setFolders(fPaths.userSettings, fPaths.sharedSettings);
    fSettings.setMachineKey(CodeKey);
    fSettings.loadSecrets();

    fSwitches = CommandLine::parse(context.arguments, [this](const QString &password) {
        fSettings.SharedClientPassword = password;
        fSettings.writeUserData();
    });
    doDebug = fSwitches.doDebug;
    doBlock = fSwitches.doBlock;
    if (fSwitches.noBeta)
        ProgramInfo::setBeta(false);
    LanguageNumber = startupLanguageNumber(QLocale::system(), fSwitches.language);

    // The language data file beside the program, unless one is loaded.
    TFTLanguage &lang = TFTLanguage::instance();
    if (lang.Source().isEmpty()) {
        const QString file = QDir(context.programFolder).filePath(LanguageFileName);
        if (QFileInfo::exists(file)) {
            lang.setSource(file);
            const int index = lang.IndexOfLangID(LanguageNumber);
            lang.setCurrentLanguage(index >= 0 ? index : 0);
        }
    }

    if (doDebug) {
        Trace::setSink(this, [this](const QString &line) { DebugLog(line); });
        for (const QString &line : Trace::headerLines(ProgramInfo::versionText()))
            DebugLog(line);
    }

    // The data module and the supervisor of its registry connection.
    fDb = new TAnyDBData(this);
    connect(fDb, &TAnyDBData::OnLog, this, &TscmMain::DataModuleLog);
    fSupervisor = new ConnectionSupervisor(fDb, &fSettings, this, ReconnectTimer, this);
    ConnectStep = [this](const QString &location, const QString &adminUser) {
        fSupervisor->Connect(location, adminUser, AdminPassword());
    };

    // Settings, then the window as they place it.
    fSettings.read(windowDpi());
    NoPortCheck = fSettings.noPortCheck;
    applyWindowPlacement();
    setWindowTitle(windowTitleText());

    TranslateUI();
    setUIEnabled(false);
    PageControl->setCurrentIndex(tabIndex(MainPage::Phrases));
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
    if (!doDebug || !DebugMemo)
        return;
    DebugMemo->appendPlainText(text);
}

void TscmMain::DataModuleLog(QObject *sender, const QString &msg, bool isError)
{
    Q_UNUSED(sender);
    DebugLog(Trace::dataModuleLine(msg, isError));
}

int TscmMain::tabIndex(MainPage page) const
{
    return int(page);
}

MainPage TscmMain::currentPage() const
{
    const int i = PageControl->currentIndex();
    return i >= 0 && i < MainPages::Count ? MainPage(i) : MainPage::Phrases;
}

void TscmMain::setUIEnabled(bool enabled)
{
    // 1. Store; when disabled, stop the refresh and show the Phrases page.
    fUIEnabled = enabled;
    if (!enabled) {
        UpdateClientsTimer->stop();
        PageControl->setCurrentIndex(tabIndex(MainPage::Phrases));
    }
    // 2. Tabs.
    for (int i = 0; i < MainPages::Count; ++i) {
        const bool visible = MainPages::tabVisible(MainPage(i), enabled, fSettings.DoOsAuth, doDebug);
        PageControl->setTabVisible(i, visible);
        PageControl->ownerDrawnTabBar()->setPageEnabled(i, true);
    }
    if (fMonitor)
        fMonitor->setUiEnabled(enabled);
    // 3. Information and the page-change work.
    UpdateInfo();
    PageControlChange();
    // 4. Locations in red and the version panel's "not available".
    UpdateLocationFields();
    if (!enabled)
        setPhrasesVersion(0);
    // 5. History group.
    PhrasesTab->HistoryGroup->setEnabled(enabled);
    // 6. Discovery listener.
    if (SwitchDiscoveryListener) {
        QString error;
        if (!SwitchDiscoveryListener(enabled, &error))
            DebugLog(QStringLiteral("UDP Server: ") + error);
    }
}

void TscmMain::PageControlChange()
{
    if (!fUIEnabled || SkipDBUpdate)
        return;
    switch (currentPage()) {
    case MainPage::Monitor:
        if (fMonitor)
            fMonitor->refreshClients();
        break;
    case MainPage::OnlineUpdates:
        if (RefreshUpdatePage)
            RefreshUpdatePage();
        break;
    default:
        break;
    }
}

void TscmMain::UpdateLocationFields()
{
    LocationFields::Input in;
    in.driver = fSettings.DBDriver;
    in.osAuth = fSettings.DoOsAuth;
    in.phrasesLocation = fSettings.PhrasesDBLocation;
    in.licenseLocation = fSettings.LicenseDBLocation;
    in.statsLocation = fSettings.StatsDBLocation;
    in.uiEnabled = fUIEnabled;
    PhrasesTab->showLocations(LocationFields::compute(in));
}

void TscmMain::UpdateInfo()
{
    QString server = fSettings.LicenseDBLocation;
    server = splitLocation(server);
    const StatusBarPresenter::Panel p0 = StatusBarPresenter::connectionPanel(
        fUIEnabled, backEndDisplayName(fSettings.DBDriver).isEmpty() && fSettings.DBDriver == dtMySQL
                        ? QStringLiteral("MySQL")
                        : backEndDisplayName(fSettings.DBDriver),
        server.isEmpty() ? QStringLiteral("localhost") : server);
    StatusPanel0->setText(p0.html);
    const bool noClients = !fMonitor || fMonitor->clientCount() == 0;
    InfoPanel->setVisible(fUIEnabled && fMonitor && noClients);
    if (!fSupervisor->probeRunning())
        ReloadAct->setEnabled(!fSettings.LicenseDBLocation.isEmpty());
    PhrasesTab->ReloadBtn->setEnabled(ReloadAct->isEnabled());
}

void TscmMain::setPhrasesVersion(int version)
{
    fPhrasesVersion = version;
    const StatusBarPresenter::Panel p =
        StatusBarPresenter::versionPanel(fUIEnabled && !fSettings.PhrasesDBLocation.isEmpty(), version);
    StatusPanel1->setText(p.html);
    fVersionPanelWidth = p.width;
    layoutStatusBar();
}

void TscmMain::layoutStatusBar()
{
    const int dpi = windowDpi();
    StatusPanel1->setFixedWidth(fVersionPanelWidth * dpi / 96);
}

void TscmMain::setInfoText(const QString &html)
{
    InfoPanel->setText(html);
}

void TscmMain::installMonitorPage(MonitorPageApi *page)
{
    if (fMonitor) {
        fMonitorLayout->removeWidget(fMonitor);
        delete fMonitor;
    }
    fMonitor = page;
    if (!page)
        return;
    page->setParent(MonitorTab);
    fMonitorLayout->addWidget(page);
    if (page->gridWidget())
        page->gridWidget()->installEventFilter(this);
    // A refresh that meets a database error: the connection is lost. Queued,
    // so the page finishes its refresh before the connection goes away.
    connect(page, &MonitorPageApi::databaseErrorDuringRefresh, this,
            [this](const QString &message) {
                DebugLog(QStringLiteral("RefreshClients Error -> ") + message);
                ConnectionLost();
            },
            Qt::QueuedConnection);
    connect(page, &MonitorPageApi::clientCountChanged, this, [this](int) { UpdateInfo(); });
    page->setUiEnabled(fUIEnabled);
    InfoPanel->raise();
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
        InfoPanel->setText(textOr(433, InfoPanel->text()));
    // Tabs carry 600 + i.
    for (int i = 0; i < MainPages::Count; ++i)
        PageControl->setTabText(i, textOr(MainPages::captionTextNumber(MainPage(i)),
                                          MainPages::englishCaption(MainPage(i))));
    setPhrasesVersion(fPhrasesVersion);
    DoLayout();
}

void TscmMain::DoLayout()
{
    // 1. Information box centred in the grid.
    if (fMonitor) {
        QWidget *grid = fMonitor->gridWidget() ? fMonitor->gridWidget() : fMonitor;
        const QRect r(grid->mapTo(MonitorTab, QPoint(0, 0)), grid->size());
        InfoPanel->placeOver(r);
        // 3. The last visible column fills the grid.
        fMonitor->adjustLastColumn();
    }
    // 2. Windows and Mac groups half and half.
    PhrasesTab->layoutGroups();
    layoutStatusBar();
}

void TscmMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    DoLayout();
}

void TscmMain::showHelp()
{
    const QUrl url(helpUrl(LanguageNumber, MainPages::helpKeyword(currentPage())));
    if (OpenUrl)
        OpenUrl(url);
    else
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

void TscmMain::FormActivate()
{
    if (!FirstActivate)
        return;
    FirstActivate = false;

    SkipDBUpdate = true;
    setUIEnabled(false);
    try {
        if (!fSettings.LicenseDBLocation.isEmpty()) {
            if (ConnectStep)
                ConnectStep(fSettings.LicenseDBLocation, fSettings.AdminUserName);
        } else if (OfferConfigWizard) {
            OfferConfigWizard();
        }
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        DebugLog(QStringLiteral("FormActivate -> ") + message);
        QMessageBox::critical(this, ProgramInfo::applicationName(), message);
    }
    SkipDBUpdate = false;
    // The Monitor page when connected, else the Phrases page with the locations.
    PageControl->setCurrentIndex(tabIndex(fUIEnabled ? MainPage::Monitor : MainPage::Phrases));
    PageControlChange();
    // A first connection that failed: keep trying in the background.
    if (!fUIEnabled && !fSettings.LicenseDBLocation.isEmpty())
        ReconnectTimer->start();
    UpdateInfo();
}

void TscmMain::ReloadActExecute()
{
    fSupervisor->TryConnectInBackground([this](bool enabled) {
        if (!enabled || !SchemaCheck)
            return;
        try {
            SchemaCheck();
        } catch (const std::exception &e) {
            DebugLog(QStringLiteral("SchemaCheck -> ") + QString::fromUtf8(e.what()));
        }
    });
}

void TscmMain::ConnectionLost()
{
    fSupervisor->ConnectionLost();
}

void TscmMain::UpdateClientsTimerTimer()
{
    UpdateClientsTimer->stop();
    if (!SkipDisconnect && fUIEnabled && fMonitor)
        fMonitor->refreshClients();
    if (fUIEnabled)
        UpdateClientsTimer->start();
}

void TscmMain::ConfigTimerTimer()
{
    ConfigTimer->stop();
    const bool connected = fDb->IsConnected();
    if (!connected || !fSettings.DoOsAuth || !PageControl->isTabVisible(tabIndex(MainPage::Clients)))
        return;
    PageControl->setCurrentIndex(tabIndex(MainPage::Clients));
    ShowBubbleHelp(ClientsTab->UserListLbl, numberedText(505));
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
    if (!fSettings.writeSharedCopy())
        DebugLog(QStringLiteral("WriteSharedSettings -> ") + fSettings.errorString());
    if (fMonitor) {
        fMonitor->loadClients();
        if (fSettings.DBDriver != dtFirebird)
            UpdateClientsTimer->start();
    }
    UpdateLocationFields();
    UpdateInfo();
}

bool TscmMain::reloadEnabled() const
{
    return ReloadAct->isEnabled();
}

void TscmMain::setReloadEnabled(bool enabled)
{
    ReloadAct->setEnabled(enabled);
    PhrasesTab->ReloadBtn->setEnabled(enabled);
}

void TscmMain::runReloadAction()
{
    ReloadAct->trigger();
}

void TscmMain::showConnectAnimation(bool show)
{
    PhrasesTab->showConnectAnimation(show);
}

QString TscmMain::dbErrorText(TDBErrorKind kind, int nativeCode, const QString &message)
{
    return numberedText(ConnectDecisions::kindTextNumber(kind, nativeCode)) + QStringLiteral("\n\n") + message;
}

void TscmMain::ShowDBError(QWidget *parent, TDBErrorKind kind, int nativeCode, const QString &message)
{
    QMessageBox::critical(parent, textOr(403, QStringLiteral("Error")), dbErrorText(kind, nativeCode, message));
}

// Private messages

void TscmMain::customEvent(QEvent *e)
{
    int number = 0;
    if (PrivateMessage::isPrivateMessage(e, &number)) {
        const auto *m = static_cast<PrivateMessage *>(e);
        handlePrivateMessage(number, m->wParam(), m->lParam());
        return;
    }
    QMainWindow::customEvent(e);
}

void TscmMain::handlePrivateMessage(int number, qintptr wParam, qintptr lParam)
{
    const auto storeNewVersion = [this](int version) {
        NewAppVer = version;
        if (fUIEnabled && StoreNewestClientVersion)
            StoreNewestClientVersion(version);
        if (RefreshUpdatePage)
            RefreshUpdatePage();
    };
    switch (number) {
    case PrivateMessage::UpdateCheckFinished:
        fChecking = false;
        fDownloading = false;
        if (UpdateCheckFinished && UpdateCheckFinished(wParam) && !fCheckFailedBoxOpen) {
            fCheckFailedBoxOpen = true;
            QMessageBox::warning(this, textOr(402, QStringLiteral("Warning")), numberedText(415));
            fCheckFailedBoxOpen = false;
        }
        break;
    case PrivateMessage::InstallerDownloaded:
        if (StoreDownloadedInstaller)
            StoreDownloadedInstaller(wParam != 0);
        break;
    case PrivateMessage::NewClientVersion:
        storeNewVersion(int(wParam));
        break;
    case PrivateMessage::DownloadStarted:
        if (fChecking)
            fDownloading = true;
        break;
    case PrivateMessage::NoUpdates:
        QMessageBox::information(this, textOr(400, QStringLiteral("Information")), numberedText(414));
        break;
    case PrivateMessage::NewVersionAndPage:
        if (wParam != 0) {
            storeNewVersion(int(wParam));
            if (RunEventCheck)
                RunEventCheck();
        }
        if (lParam != 0 && OpenUpdateWebPage)
            OpenUpdateWebPage();
        break;
    case PrivateMessage::ResetConnection:
        fDb->DoResetAll();
        setUIEnabled(false);
        break;
    default:
        // $0428, $042B, $043C, $043E and anything else: not ours.
        break;
    }
}

bool TscmMain::connectServiceRuns() const
{
    return ServiceStatus::serviceRuns(ServiceStatus::connectServiceName());
}

bool TscmMain::askCloseQuestion(bool *checkBoxTicked)
{
    QMessageBox box(QMessageBox::Question, ProgramInfo::applicationName(),
                    textOr(470, QStringLiteral("The Wordlark Connect Service is not running, so the clients cannot "
                                               "find the databases while the console is closed.\n\nClose the "
                                               "console anyway?")),
                    QMessageBox::Yes | QMessageBox::No, this);
    auto *check = new QCheckBox(textOr(205, QStringLiteral("Do not ask again")), &box);
    box.setCheckBox(check);
    box.setDefaultButton(QMessageBox::No);
    const int answer = box.exec();
    *checkBoxTicked = check->isChecked();
    return answer == QMessageBox::Yes;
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

void TscmMain::FormDestroy()
{
    if (fDestroyed)
        return;
    fDestroyed = true;

    for (QTimer *t : {UpdateClientsTimer, ReconnectTimer, ConfigTimer, DelayTimer, SearchTimer, UpdateInfoTimer,
                      CheckUpdatesTimer, EventTimer})
        t->stop();
    storeWindowPlacement();
    if (!fSettings.write())
        DebugLog(QStringLiteral("WriteSettings -> ") + fSettings.errorString());

    // The pages go before the data module they use; the supervisor waits for
    // a running probe.
    if (fMonitor) {
        delete fMonitor;
        fMonitor = nullptr;
    }
    delete fSupervisor;
    fSupervisor = nullptr;
    if (fDb)
        fDb->CloseDatabase();

    // Only our own scratch folder is ever removed.
    if (!fPaths.scratch.isEmpty() && fPaths.scratch.endsWith(AppPaths::scratchFolderName() + u'/')) {
        QDir scratch(fPaths.scratch);
        if (scratch.exists())
            scratch.removeRecursively();
    }
    if (doDebug)
        Trace::clearSink(this);
}

bool TscmMain::event(QEvent *e)
{
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate && FirstActivate)
        FormActivate();
    // Without a window manager (or when another window keeps the focus) the
    // window may never be activated: the first show starts the work too.
    if (e->type() == QEvent::Show && FirstActivate)
        QTimer::singleShot(0, this, [this] {
            if (FirstActivate)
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
