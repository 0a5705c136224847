/*
 * A modal setup wizard: a stack of pages (server kind, welcome, driver, system login,
 * administrator, locations, progress, finish) whose index is the TWizPage value, so the create
 * calls have to follow that enum's order. Next and Back ask WizardNavigation for the target page
 * using a copy of fState, and ShowPage then has layoutPage fit the widgets to the chosen server
 * kind. Entering the progress page calls fOnFinish; the run reports back through DoStatus, DoError
 * and RunEnded, and fRunning blocks navigation and closing meanwhile. For a local SQL Server the
 * locations page runs a background search whose found names fill HostCombo. choices() collects
 * everything into SetupChoices.
 */
#include "ConfigWiz.h"

#include "AnyDBDataU.h"
#include "FTLanguage.h"
#include "FormTranslator.h"
#include "HostComboBox.h"
#include "LoadingAnimation.h"
#include "SQLSearchThread.h"
#include "Secrets.h"
#include "TextFormat.h"
#include "WebPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// DoError's status for an error that was shown already.
constexpr int ErrorShownStatus = -1;

// Sizes are scaled from 96 dpi; a non-positive logical dpi falls back to 96 so the scaling never
// yields zero.
int wizardDpi(const QWidget *w)
{
    const int dpi = w->logicalDpiX();
    return dpi > 0 ? dpi : 96;
}

QLabel *wizardLabel(const QString &text, const char *name, int tag, QWidget *parent)
{
    // Word wrap lets the long page texts fit the dialog's fixed width.
    auto *label = FormTranslator::named(new QLabel(text, parent), name, tag);
    label->setWordWrap(true);
    return label;
}

// A login page's layout: its text above the user name and password, each
// with its label, and the password hidden and both labels given their edits.
void layOutLoginPage(QWidget *page, int spacing, QLabel *text, QLabel *userLabel, QLineEdit *user,
                     QLabel *passwordLabel, QLineEdit *password)
{
    password->setEchoMode(QLineEdit::Password);
    // Buddies make each label's mnemonic move the focus to its edit.
    userLabel->setBuddy(user);
    passwordLabel->setBuddy(password);
    auto *grid = new QGridLayout;
    grid->setSpacing(spacing);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(user, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(password, 1, 1);
    auto *layout = new QVBoxLayout(page);
    // Rows inside the grid are spacing apart, while the text and the grid are twice that apart.
    layout->setSpacing(2 * spacing);
    layout->addWidget(text);
    layout->addLayout(grid);
    layout->addStretch(1);
}

void setLabelRed(QLabel *label, bool red)
{
    QPalette pal = label->palette();
    // Turning red off goes back to the application palette's text colour rather than to a stored
    // one.
    pal.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
    label->setPalette(pal);
}

} // namespace

// CTRL_OFFSET is 6 pixels at 96 dpi, scaled with the screen: 9 at 144 dpi.
TConfigWiz::TConfigWiz(QWidget *parent) : QDialog(parent), CTRL_OFFSET(6 * wizardDpi(this) / 96)
{
    setObjectName(QStringLiteral("TConfigWiz"));
    setWindowTitle(QStringLiteral("Configuration wizard"));
    FormTranslator::setTag(this, 778);
    setModal(true);
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);

    fPages = FormTranslator::named(new QStackedWidget(this), "PageControl");
    // The order of these calls sets each page's index in the stack, which ShowPage selects by
    // int(page).
    createKindPage();
    createWelcomePage();
    createDriverPage();
    createSysPage();
    createAdminPage();
    createPathPage();
    createWorkPage();
    createFinishPage();

    CancelBtn = FormTranslator::named(new QPushButton(QStringLiteral("&Cancel"), this), "CancelBtn", 204);
    PrevBtn = FormTranslator::named(new QPushButton(QStringLiteral("<< &Back"), this), "PrevBtn", 240);
    NextBtn = FormTranslator::named(new QPushButton(QStringLiteral("&Next >>"), this), "NextBtn", 241);
    // Enter presses Next.
    NextBtn->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(CTRL_OFFSET);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);
    buttons->addWidget(PrevBtn);
    buttons->addWidget(NextBtn);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(2 * CTRL_OFFSET);
    layout->addWidget(fPages, 1);
    layout->addLayout(buttons);

    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(PrevBtn, &QPushButton::clicked, this, &TConfigWiz::PrevBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TConfigWiz::NextBtnClick);

    // Designed at 144 dpi: a client area of 816 x 537, the height fixed, the
    // width at least 780.
    const int dpi = wizardDpi(this);
    // At 96 dpi this gives a minimum width of 520 and a fixed height of 358; at 144 dpi 780 and
    // 537.
    setMinimumWidth(780 * dpi / 144);
    resize(816 * dpi / 144, 537 * dpi / 144);
    setFixedHeight(537 * dpi / 144);

    // The desktop is the default output folder; resetDefaults derives fConfigPath from it, so it
    // is set first.
    fOutputFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Needs the path edits created above, since it fills them.
    resetDefaults();
    GenCheck->setChecked(true);
    TranslateForm(this);
    // The wizard always opens on the server kind page.
    ShowPage(TWizPage::Kind);
}

TConfigWiz::~TConfigWiz()
{
    // A search still running is detached and asked to stop; the thread frees itself.
    stopSearch();
}

QWidget *TConfigWiz::addPage(const char *name)
{
    auto *page = FormTranslator::named(new QWidget(fPages), name);
    // Each page is appended, so its index is its position in the create order.
    fPages->addWidget(page);
    return page;
}

void TConfigWiz::createKindPage()
{
    QWidget *page = addPage("KindTab");
    auto *text = wizardLabel(QStringLiteral("This wizard sets up the shared databases of Wordlark Vantry on a "
                                             "database server. Choose the server that holds them."),
                              "KindLbl", 760, page);
    auto *group = FormTranslator::named(new QGroupBox(QStringLiteral("Database server"), page), "KindGroup", 761);
    group->setProperty("radioGroup", true);
    const char *names[] = {"KindMSSQLRadio", "KindFirebirdRadio", "KindMySQLRadio", "KindLocalFilesRadio"};
    const QString captions[] = {QStringLiteral("Microsoft SQL Server"), QStringLiteral("Firebird server"),
                                QStringLiteral("MariaDB or MySQL server"),
                                QStringLiteral("Firebird database files on this computer")};
    auto *groupLayout = new QVBoxLayout(group);
    // Index i stands for WizardNavigation::KindChoices[i]; serverChosen checks the radio at
    // kindChoice(server), so both have to agree with this order of captions.
    for (int i = 0; i < 4; ++i) {
        fKindRadios[i] = FormTranslator::named(new QRadioButton(captions[i], group), names[i]);
        groupLayout->addWidget(fKindRadios[i]);
    }
    // Checked before the handlers are connected, so construction does not run serverChosen.
    fKindRadios[0]->setChecked(true);
    for (int i = 0; i < 4; ++i) {
        const TSetupServer kind = WizardNavigation::KindChoices[i];
        connect(fKindRadios[i], &QRadioButton::toggled, this, [this, kind](bool on) {
            // toggled fires for the button losing its check as well; only the newly checked one
            // acts.
            if (!on)
                return;
            // SQL Server keeps the local or remote choice of the driver page.
            serverChosen(kind == TSetupServer::LocalMSSQL && RemoteRadio->isChecked() ? TSetupServer::RemoteMSSQL
                                                                                       : kind);
        });
    }
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(CTRL_OFFSET);
    layout->addWidget(text);
    layout->addWidget(group);
    layout->addStretch(1);
}

void TConfigWiz::createWelcomePage()
{
    QWidget *page = addPage("WelcomeTab");
    auto *text = wizardLabel(QStringLiteral("This wizard sets up the shared databases of Wordlark Vantry on "
                                             "Microsoft SQL Server."),
                              "WelcomeLbl", 221, page);
    MacCheck = FormTranslator::named(new QCheckBox(QStringLiteral("My setup includes Mac installations"), page),
                                     "MacCheck", 255);
    WarnLbl1 = wizardLabel(QStringLiteral("Make sure SQL Server accepts TCP/IP connections and SQL Server "
                                           "authentication."),
                            "WarnLbl1", 457, page);
    setLabelRed(WarnLbl1, true);
    connect(MacCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Kept in fState, which the navigation works on.
        fState.macCheck = on;
        updateMacWarning();
    });
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(CTRL_OFFSET);
    layout->addWidget(text);
    layout->addSpacing(CTRL_OFFSET);
    layout->addWidget(MacCheck);
    layout->addWidget(WarnLbl1);
    layout->addStretch(1);
    // MacCheck starts unchecked, so the warning starts hidden.
    updateMacWarning();
}

void TConfigWiz::createDriverPage()
{
    QWidget *page = addPage("DriverTab");
    DriverGroup = FormTranslator::named(new QGroupBox(QStringLiteral("Driver"), page), "DriverGroup", 244);
    DriverGroup->setProperty("radioGroup", true);
    LocalRadio = FormTranslator::named(new QRadioButton(QStringLiteral("Local SQL Server"), DriverGroup), "LocalRadio");
    RemoteRadio =
        FormTranslator::named(new QRadioButton(QStringLiteral("Remote SQL Server"), DriverGroup), "RemoteRadio");
    // The default choices are set before the handlers below are connected, so no handler runs for
    // them.
    LocalRadio->setChecked(true);
    auto *driverLayout = new QVBoxLayout(DriverGroup);
    driverLayout->addWidget(LocalRadio);
    driverLayout->addWidget(RemoteRadio);

    AuthGroup = FormTranslator::named(new QGroupBox(QStringLiteral("Authetication"), page), "AuthGroup", 645);
    AuthGroup->setProperty("radioGroup", true);
    WinAuthRadio = FormTranslator::named(new QRadioButton(QStringLiteral("Windows Authetication"), AuthGroup),
                                         "WinAuthRadio");
    SqlAuthRadio =
        FormTranslator::named(new QRadioButton(QStringLiteral("SQL Authentication"), AuthGroup), "SqlAuthRadio");
    WinAuthRadio->setChecked(true);
    auto *authLayout = new QVBoxLayout(AuthGroup);
    authLayout->addWidget(WinAuthRadio);
    authLayout->addWidget(SqlAuthRadio);

    WarnLbl2 = wizardLabel(QStringLiteral("Install an ODBC driver for SQL Server on this computer: the package "
                                           "tdsodbc (FreeTDS) or msodbcsql18 (Microsoft)."),
                            "WarnLbl2", 451, page);
    setLabelRed(WarnLbl2, true);
    // Shown only by applyLocalDriverCheck, when the driver check fails for a local SQL Server.
    WarnLbl2->hide();

    connect(LocalRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            serverChosen(TSetupServer::LocalMSSQL);
    });
    connect(RemoteRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            serverChosen(TSetupServer::RemoteMSSQL);
    });
    // WinAuthRadio fires on losing its check as well, so this one handler keeps fState.windowsAuth
    // equal to its state; SqlAuthRadio needs none.
    connect(WinAuthRadio, &QRadioButton::toggled, this, [this](bool on) { fState.windowsAuth = on; });

    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(CTRL_OFFSET);
    layout->addWidget(DriverGroup);
    layout->addWidget(AuthGroup);
    layout->addWidget(WarnLbl2);
    layout->addStretch(1);
}

void TConfigWiz::createSysPage()
{
    QWidget *page = addPage("SysTab");
    // Empty here: layoutPage sets the text for the chosen server kind.
    SysLbl = wizardLabel(QString(), "SysLbl", 0, page);
    SysUsrLbl = FormTranslator::named(new QLabel(QStringLiteral("Username:"), page), "SysUsrLbl", 251);
    SysUsrEdit = FormTranslator::named(new QLineEdit(page), "SysUsrEdit");
    SysPwdLbl = FormTranslator::named(new QLabel(QStringLiteral("&Password:"), page), "SysPwdLbl");
    SysPwdEdit = FormTranslator::named(new QLineEdit(page), "SysPwdEdit");
    layOutLoginPage(page, CTRL_OFFSET, SysLbl, SysUsrLbl, SysUsrEdit, SysPwdLbl, SysPwdEdit);
}

void TConfigWiz::createAdminPage()
{
    QWidget *page = addPage("AdminTab");
    auto *text = wizardLabel(QStringLiteral("Please define an administrator Account."), "AdminLbl", 224, page);
    auto *usrLbl = FormTranslator::named(new QLabel(QStringLiteral("&Admin username:"), page), "UsrLbl", 231);
    UsrEdit = FormTranslator::named(new QLineEdit(page), "UsrEdit");
    auto *pwdLbl = FormTranslator::named(new QLabel(QStringLiteral("&Password:"), page), "PwdLbl", 232);
    PwdEdit = FormTranslator::named(new QLineEdit(page), "PwdEdit");
    layOutLoginPage(page, CTRL_OFFSET, text, usrLbl, UsrEdit, pwdLbl, PwdEdit);
    // Next on the administrator page depends on a non-empty user name.
    connect(UsrEdit, &QLineEdit::textChanged, this, &TConfigWiz::updateNextOnAdmin);
    connect(PwdEdit, &QLineEdit::textChanged, this, &TConfigWiz::updateNextOnAdmin);
}

void TConfigWiz::createPathPage()
{
    QWidget *page = addPage("PathTab");
    PathLbl = wizardLabel(QString(), "PathLbl", 0, page);
    HostLbl = FormTranslator::named(new QLabel(QStringLiteral("&Host:"), page), "HostLbl", 234);
    // The combo serves kinds that search for hosts, the plain edit all others; layoutPage shows
    // only one of them.
    HostCombo = FormTranslator::named(new HostComboBox(page), "HostCombo");
    HostEdit = FormTranslator::named(new QLineEdit(page), "HostEdit");
    SearchAnim = FormTranslator::named(new LoadingAnimation(page), "SearchAnim");
    SearchAnim->hide();
    RetryScanBtn = FormTranslator::named(new QPushButton(page), "RetryScanBtn");
    RetryScanBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    RetryScanBtn->hide();
    InfoImg = FormTranslator::named(new QLabel(page), "InfoImg", 506);
    // 16 pixels at 96 dpi.
    const int icon = 16 * wizardDpi(this) / 96;
    InfoImg->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(icon, icon));
    InfoImg->setToolTip(QStringLiteral("No SQL Server instance found. Click here for help."));
    InfoImg->setCursor(Qt::PointingHandCursor);
    // Clicks on the icon are caught by eventFilter, which opens the help page.
    InfoImg->installEventFilter(this);
    InfoImg->hide();
    PortLbl = FormTranslator::named(new QLabel(QStringLiteral("Port:"), page), "PortLbl", 611);
    PortEdit = FormTranslator::named(new QLineEdit(page), "PortEdit");
    PhrasesLbl = FormTranslator::named(new QLabel(page), "PhrasesLbl");
    PhrasesPathEdit = FormTranslator::named(new QLineEdit(page), "PhrasesPathEdit");
    PhrasesBrowseBtn = FormTranslator::named(new QPushButton(QStringLiteral("&Browse"), page), "PhrasesBrowseBtn", 236);
    LicenseLbl = FormTranslator::named(new QLabel(page), "LicenseLbl");
    LicensePathEdit = FormTranslator::named(new QLineEdit(page), "LicensePathEdit");
    LicenseBrowseBtn = FormTranslator::named(new QPushButton(QStringLiteral("&Browse"), page), "LicenseBrowseBtn", 236);
    StatsLbl = FormTranslator::named(new QLabel(QStringLiteral("&Statistics database file name:"), page), "StatsLbl",
                                     771);
    StatsPathEdit = FormTranslator::named(new QLineEdit(page), "StatsPathEdit");
    StatsBrowseBtn = FormTranslator::named(new QPushButton(QStringLiteral("&Browse"), page), "StatsBrowseBtn", 236);
    // The host label's buddy is switched to the combo by layoutPage when the combo is the one
    // shown.
    HostLbl->setBuddy(HostEdit);
    PortLbl->setBuddy(PortEdit);
    PhrasesLbl->setBuddy(PhrasesPathEdit);
    LicenseLbl->setBuddy(LicensePathEdit);
    StatsLbl->setBuddy(StatsPathEdit);

    auto *hostRow = new QHBoxLayout;
    hostRow->setSpacing(CTRL_OFFSET);
    hostRow->addWidget(HostCombo, 1);
    hostRow->addWidget(HostEdit, 1);
    hostRow->addWidget(SearchAnim);
    hostRow->addWidget(RetryScanBtn);
    hostRow->addWidget(InfoImg);
    auto *grid = new QGridLayout;
    grid->setSpacing(CTRL_OFFSET);
    grid->addWidget(HostLbl, 0, 0);
    grid->addLayout(hostRow, 0, 1);
    grid->addWidget(PortLbl, 1, 0);
    grid->addWidget(PortEdit, 1, 1);
    grid->addWidget(PhrasesLbl, 2, 0);
    grid->addWidget(PhrasesPathEdit, 2, 1);
    grid->addWidget(PhrasesBrowseBtn, 2, 2);
    grid->addWidget(LicenseLbl, 3, 0);
    grid->addWidget(LicensePathEdit, 3, 1);
    grid->addWidget(LicenseBrowseBtn, 3, 2);
    grid->addWidget(StatsLbl, 4, 0);
    grid->addWidget(StatsPathEdit, 4, 1);
    grid->addWidget(StatsBrowseBtn, 4, 2);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(2 * CTRL_OFFSET);
    layout->addWidget(PathLbl);
    layout->addLayout(grid);
    layout->addStretch(1);

    // hostText reads the combo's current text, so typing a host re-checks Next as well.
    connect(HostCombo, &QComboBox::editTextChanged, this, [this] {
        updateNextOnPath();
    });
    // Names held back while the list was open are added once it closes.
    connect(HostCombo, &HostComboBox::popupClosed, this, &TConfigWiz::HostListClosed);
    connect(HostEdit, &QLineEdit::textChanged, this, &TConfigWiz::updateNextOnPath);
    connect(RetryScanBtn, &QPushButton::clicked, this, &TConfigWiz::startSearch);
    // fieldEdited tracks whether the files share a folder and re-checks Next.
    for (QLineEdit *edit : {PhrasesPathEdit, LicensePathEdit, StatsPathEdit})
        connect(edit, &QLineEdit::textChanged, this, &TConfigWiz::fieldEdited);
    connect(PhrasesBrowseBtn, &QPushButton::clicked, this, [this] { BrowseClick(TSetupField::Phrases); });
    connect(LicenseBrowseBtn, &QPushButton::clicked, this, [this] { BrowseClick(TSetupField::Registry); });
    connect(StatsBrowseBtn, &QPushButton::clicked, this, [this] { BrowseClick(TSetupField::Stats); });
}

void TConfigWiz::createWorkPage()
{
    QWidget *page = addPage("WorkTab");
    auto *label = FormTranslator::named(new QLabel(QStringLiteral("Progress:"), page), "ProgressLbl", 259);
    LogList = FormTranslator::named(new QListWidget(page), "LogList");
    // The list only shows progress; nothing in it can be selected.
    LogList->setSelectionMode(QAbstractItemView::NoSelection);
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(CTRL_OFFSET);
    layout->addWidget(label);
    layout->addWidget(LogList, 1);
}

void TConfigWiz::createFinishPage()
{
    QWidget *page = addPage("FinishTab");
    auto *text =
        wizardLabel(QStringLiteral("Wordlark Vantry ist ready to create databases"), "FinishLbl", 226, page);
    GenCheck = FormTranslator::named(
        new QCheckBox(QStringLiteral("Generate a configuration file if setup is successfull"), page), "GenCheck", 238);
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(2 * CTRL_OFFSET);
    layout->addWidget(text);
    layout->addWidget(GenCheck);
    layout->addStretch(1);
}

void TConfigWiz::setAdminUserName(const QString &name)
{
    UsrEdit->setText(name);
}

void TConfigWiz::setFolders(const QString &outputFolder, const QString &localFilesFolder)
{
    // The default paths depend on both folders, so all three path fields and the configuration
    // path are reset, dropping any edited values.
    fOutputFolder = outputFolder;
    fLocalFilesFolder = localFilesFolder;
    resetDefaults();
}

// --- Choices and locations

QString TConfigWiz::hostText() const
{
    // Local SQL Server reads the search combo, local Firebird files have no host, every other kind
    // reads the plain edit.
    switch (fState.server) {
    case TSetupServer::LocalMSSQL:
        return HostCombo->currentText().trimmed();
    case TSetupServer::FirebirdLocal:
        return QString();
    default:
        return HostEdit->text().trimmed();
    }
}

QString TConfigWiz::portText() const
{
    // Only a Firebird server and MariaDB or MySQL take a port; other kinds give an empty text.
    return fState.server == TSetupServer::FirebirdServer || fState.server == TSetupServer::MySQLServer
               ? PortEdit->text().trimmed()
               : QString();
}

QString TConfigWiz::SelectedPhrasesPath() const
{
    // The selected location joins kind, host, port and the typed name as the setup expects it.
    return SetupDefaults::selectedLocation(fState.server, hostText(), portText(), PhrasesPathEdit->text().trimmed());
}

QString TConfigWiz::SelectedLicensePath() const
{
    return SetupDefaults::selectedLocation(fState.server, hostText(), portText(), LicensePathEdit->text().trimmed());
}

QString TConfigWiz::SelectedStatsPath() const
{
    // No statistics location when the kind has no statistics database or its field is blank.
    if (!SetupServers::hasStatistics(fState.server) || StatsPathEdit->text().trimmed().isEmpty())
        return QString();
    return SetupDefaults::selectedLocation(fState.server, hostText(), portText(), StatsPathEdit->text().trimmed());
}

SetupChoices TConfigWiz::choices() const
{
    SetupChoices c;
    c.server = fState.server;
    // Windows authentication counts only for SQL Server kinds, whatever fState still holds.
    c.windowsAuth = SetupServers::isMSSQL(fState.server) && fState.windowsAuth;
    // The system user is typed for a remote SQL Server and MariaDB or MySQL, fixed to "SYSDBA" for
    // a Firebird server, and left empty for a local SQL Server and local files.
    switch (fState.server) {
    case TSetupServer::RemoteMSSQL:
    case TSetupServer::MySQLServer:
        c.sysUser = SysUsrEdit->text().trimmed();
        break;
    case TSetupServer::FirebirdServer:
        c.sysUser = QStringLiteral("SYSDBA");
        break;
    case TSetupServer::LocalMSSQL:
    case TSetupServer::FirebirdLocal:
        break;
    }
    // The system password is always taken; a local SQL Server may have it filled in by layoutPage.
    c.sysPassword = SysPwdEdit->text();
    c.adminUser = UsrEdit->text().trimmed();
    c.adminPassword = PwdEdit->text();
    c.phrasesLocation = SelectedPhrasesPath();
    c.registryLocation = SelectedLicensePath();
    c.statsLocation = SelectedStatsPath();
    return c;
}

// --- Server kind and defaults

void TConfigWiz::serverChosen(TSetupServer server)
{
    // Worked out before fState changes, since the reset below runs only for a new kind.
    const bool changed = server != fState.server;
    fState.server = server;
    {
        // The choices show the kind; their own handlers stay out of it.
        QSignalBlocker kindBlock0(fKindRadios[0]), kindBlock1(fKindRadios[1]), kindBlock2(fKindRadios[2]),
            kindBlock3(fKindRadios[3]), localBlock(LocalRadio), remoteBlock(RemoteRadio);
        fKindRadios[WizardNavigation::kindChoice(server)]->setChecked(true);
        if (server == TSetupServer::LocalMSSQL)
            LocalRadio->setChecked(true);
        else if (server == TSetupServer::RemoteMSSQL)
            RemoteRadio->setChecked(true);
    }
    // Choosing the same kind again keeps everything the user typed.
    if (!changed)
        return;
    // A new kind starts from its own defaults: paths, system user and port; the found hosts and
    // the names waiting for the list are dropped, so the locations page searches afresh.
    resetDefaults();
    SysPwdEdit->clear();
    SysUsrEdit->setText(SetupDefaults::defaultSysUser(server));
    PortEdit->setText(SetupDefaults::defaultPort(server));
    HostCombo->clear();
    TempList.clear();
    WarnLbl2->hide();
    // A remote SQL Server uses SQL authentication; Next is enabled since the driver check applies
    // only to a local server, which could have left it disabled.
    if (server == TSetupServer::RemoteMSSQL) {
        fState.windowsAuth = false;
        SqlAuthRadio->setChecked(true);
        if (fPage == TWizPage::Driver)
            NextBtn->setEnabled(true);
    } else if (server == TSetupServer::LocalMSSQL) {
        fState.windowsAuth = true;
        WinAuthRadio->setChecked(true);
        // A local SQL Server switches to Windows authentication and shows whether the ODBC driver
        // is missing.
        applyLocalDriverCheck();
    } else {
        fState.windowsAuth = false;
    }
    if (fPage == TWizPage::Driver)
        layoutPage(TWizPage::Driver);
}

void TConfigWiz::applyLocalDriverCheck()
{
    // With no check function set the driver counts as installed.
    const bool installed = !fDriverCheck || fDriverCheck();
    WarnLbl2->setVisible(!installed);
    // Next is touched only on the driver page, where a missing driver blocks going on.
    if (fPage == TWizPage::Driver)
        NextBtn->setEnabled(installed);
}

void TConfigWiz::resetDefaults()
{
    // The flag keeps fieldEdited from recomputing fSameDir while the three setText calls fire
    // textChanged; fSameDir is then set to true.
    fSettingDefaults = true;
    PhrasesPathEdit->setText(SetupDefaults::defaultField(fState.server, TSetupField::Phrases, fLocalFilesFolder));
    LicensePathEdit->setText(SetupDefaults::defaultField(fState.server, TSetupField::Registry, fLocalFilesFolder));
    StatsPathEdit->setText(SetupDefaults::defaultField(fState.server, TSetupField::Stats, fLocalFilesFolder));
    fSettingDefaults = false;
    fConfigPath = SetupDefaults::configPath(fOutputFolder);
    fSameDir = true;
}

void TConfigWiz::fieldEdited()
{
    // Only phrases and license decide whether the files share a folder; while defaults are set the
    // flag is left to resetDefaults.
    if (!fSettingDefaults)
        fSameDir = SetupDefaults::sameFolder(PhrasesPathEdit->text().trimmed(), LicensePathEdit->text().trimmed());
    updateNextOnPath();
}

void TConfigWiz::updateMacWarning()
{
    WarnLbl1->setVisible(MacCheck->isChecked());
}

// --- Navigation

void TConfigWiz::NextBtnClick()
{
    // No navigation while a run is under way.
    if (fRunning)
        return;
    // After a failed run "Next" goes back to the locations and on again,
    // which starts the run anew.
    if (fIsTryAgain)
        PrevBtnClick();
    // On the finish page the configuration file is requested at fConfigPath when wanted, then the
    // dialog closes as accepted.
    if (fPage == TWizPage::Finish) {
        if (GenCheck->isChecked() && fOnGenConfig)
            fOnGenConfig(fConfigPath);
        accept();
        return;
    }
    // Stays on the page when the administrator password is required but empty.
    if (!adminPasswordGiven())
        return;
    // next works on a copy and may change the server kind or the authentication; the kind goes
    // through serverChosen so its defaults follow before the new page shows.
    TWizState state = fState;
    const TWizPage to = WizardNavigation::next(fPage, state);
    if (state.server != fState.server)
        serverChosen(state.server);
    // Authentication is copied only for SQL Server kinds; checking the radio also runs
    // WinAuthRadio's handler, which sets the same value again.
    if (SetupServers::isMSSQL(fState.server) && state.windowsAuth != fState.windowsAuth) {
        fState.windowsAuth = state.windowsAuth;
        (state.windowsAuth ? WinAuthRadio : SqlAuthRadio)->setChecked(true);
    }
    ShowPage(to);
}

void TConfigWiz::PrevBtnClick()
{
    if (fRunning)
        return;
    fIsTryAgain = false;
    ShowPage(WizardNavigation::previous(fPage, fState));
}

void TConfigWiz::ShowPage(TWizPage page)
{
    fPage = page;
    fPages->setCurrentIndex(int(page));
    layoutPage(page);
    PrevBtn->setVisible(WizardNavigation::prevVisible(page));
    const int caption = WizardNavigation::nextCaption(page);
    // Caption number 242 is the finish caption; any other number falls back to the Next text.
    NextBtn->setText(textOr(caption, caption == 242 ? QStringLiteral("&Finish") : QStringLiteral("&Next >>")));
    // Focus goes to what is missing only when layoutPage left Next disabled.
    if (!NextBtn->isEnabled())
        focusFirstEmpty(page);
    if (page == TWizPage::Work) {
        // A fresh run starts with an empty log and no status line to continue.
        fLastStatusId = -1;
        LogList->clear();
        if (fOnFinish) {
            // Marked running before the call, so a run that reports its end inside fOnFinish
            // leaves fRunning false.
            setRunning(true);
            fOnFinish();
        }
    }
}

bool TConfigWiz::adminPasswordGiven()
{
    // The console's administrator: the account of the administrator page,
    // or a remote SQL Server's own account.
    QLineEdit *password = nullptr;
    // Only the administrator page, and the system login page of a remote SQL Server, carry the
    // console's administrator password.
    if (fPage == TWizPage::Admin)
        password = PwdEdit;
    else if (fPage == TWizPage::Sys && fState.server == TSetupServer::RemoteMSSQL)
        password = SysPwdEdit;
    // Passes on other pages, with a password given, or when the kind and authentication need none.
    if (!password || !password->text().isEmpty()
        || !SetupServers::needsAdminPassword(fState.server, fState.windowsAuth))
        return true;
    QMessageBox::warning(this, textOr(400, QStringLiteral("Information")),
                         textOr(860, QStringLiteral("Please enter a password for the administrator account. The "
                                                    "console logs in to the databases with it; an account without "
                                                    "a password cannot be set up.")));
    password->setFocus();
    return false;
}

void TConfigWiz::setRunning(bool running)
{
    fRunning = running;
    // The busy cursor covers the whole dialog while the run lasts.
    if (running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TConfigWiz::RunEnded()
{
    // Does nothing once DoStatus with status 100 or DoError has ended the run.
    if (!fRunning)
        return;
    // Ended without its last line or its error: "Next" offers another run.
    DoError(QString(), ErrorShownStatus);
}

void TConfigWiz::layoutPage(TWizPage page)
{
    // Enabled first; the page cases below disable it again where something is missing.
    NextBtn->setEnabled(true);
    const TSetupServer server = fState.server;
    switch (page) {
    case TWizPage::Kind:
    case TWizPage::Welcome:
    case TWizPage::Finish:
        break;
    case TWizPage::Driver:
        SqlAuthRadio->setText(server == TSetupServer::RemoteMSSQL
                                  ? textOr(256, QStringLiteral("SQL Authentication"))
                                  : textOr(257, QStringLiteral("SQL Authentication (sa account)")));
        // The driver check runs each time the page shows, not only when the kind changes.
        if (server == TSetupServer::LocalMSSQL)
            applyLocalDriverCheck();
        break;
    case TWizPage::Sys: {
        const WizardNavigation::TSysPageRules rules = WizardNavigation::sysPage(server);
        SysUsrLbl->setVisible(rules.userShown);
        SysUsrEdit->setVisible(rules.userShown);
        // A number of zero leaves the label's text as it is.
        if (rules.intro.number)
            SysLbl->setText(textOr(rules.intro.number, rules.intro.english));
        if (rules.passwordLabel.number)
            SysPwdLbl->setText(textOr(rules.passwordLabel.number, rules.passwordLabel.english));
        // The setup password is filled in only into an empty field, so a typed one stays.
        if (rules.setupPassword && SysPwdEdit->text().isEmpty())
            SysPwdEdit->setText(Secrets::value(Secrets::MSSQLSetupPassword));
        break;
    }
    case TWizPage::Admin:
        updateNextOnAdmin();
        break;
    case TWizPage::Path: {
        const WizardNavigation::TPathPageRules rules = WizardNavigation::pathPage(server);
        PathLbl->setText(textOr(rules.intro.number, rules.intro.english));
        HostLbl->setVisible(rules.hostShown);
        // One host widget at most is shown, and the label's mnemonic follows it.
        HostCombo->setVisible(rules.hostShown && rules.hostSearch);
        HostEdit->setVisible(rules.hostShown && !rules.hostSearch);
        HostLbl->setBuddy(rules.hostSearch ? static_cast<QWidget *>(HostCombo) : HostEdit);
        PortLbl->setVisible(rules.portShown);
        PortEdit->setVisible(rules.portShown);
        PhrasesLbl->setText(rules.fileNames ? textOr(235, QStringLiteral("&Phrases database file name:"))
                                            : textOr(290, QStringLiteral("&Phrases database name:")));
        LicenseLbl->setText(rules.fileNames ? textOr(248, QStringLiteral("&License database filename:"))
                                            : textOr(291, QStringLiteral("&License database name:")));
        StatsLbl->setVisible(rules.statistics);
        StatsPathEdit->setVisible(rules.statistics);
        PhrasesBrowseBtn->setVisible(rules.browse);
        LicenseBrowseBtn->setVisible(rules.browse);
        StatsBrowseBtn->setVisible(rules.browse && rules.statistics);
        // For a local SQL Server the row keeps its place while the animation
        // or the icons come and go; the other kinds have none of them.
        for (QWidget *w : std::initializer_list<QWidget *>{SearchAnim, RetryScanBtn, InfoImg}) {
            QSizePolicy keep = w->sizePolicy();
            keep.setRetainSizeWhenHidden(rules.hostSearch);
            w->setSizePolicy(keep);
        }
        if (rules.hostSearch) {
            // A search starts only when nothing is found, nothing waits and none runs, so coming
            // back to the page keeps earlier results.
            if (HostCombo->count() == 0 && TempList.isEmpty() && !SQLSearchThread)
                startSearch();
        } else {
            SearchAnim->hide();
            RetryScanBtn->hide();
        }
        updateInfoImage();
        updateNextOnPath();
        break;
    }
    case TWizPage::Work:
        // All three buttons stay disabled until DoStatus with status 100 or DoError re-enables
        // them.
        CancelBtn->setEnabled(false);
        PrevBtn->setEnabled(false);
        NextBtn->setEnabled(false);
        break;
    }
}

void TConfigWiz::updateNextOnAdmin()
{
    if (fPage == TWizPage::Admin)
        NextBtn->setEnabled(!UsrEdit->text().trimmed().isEmpty());
}

void TConfigWiz::updateNextOnPath()
{
    if (fPage != TWizPage::Path)
        return;
    const bool hostNeeded = WizardNavigation::pathPage(fState.server).hostShown;
    // For example local Firebird files show no host, so only the phrases and license names are
    // needed; statistics are never required.
    NextBtn->setEnabled(!PhrasesPathEdit->text().trimmed().isEmpty() && !LicensePathEdit->text().trimmed().isEmpty()
                        && (!hostNeeded || !hostText().isEmpty()));
}

void TConfigWiz::focusFirstEmpty(TWizPage page)
{
    switch (page) {
    case TWizPage::Sys:
        (SysUsrEdit->isVisibleTo(this) ? SysUsrEdit : SysPwdEdit)->setFocus();
        break;
    case TWizPage::Admin:
        (UsrEdit->text().isEmpty() ? UsrEdit : PwdEdit)->setFocus();
        break;
    case TWizPage::Path:
        // The first of host, phrases name and license name that is empty gets the focus.
        if (fState.server != TSetupServer::FirebirdLocal && hostText().isEmpty()) {
            if (fState.server == TSetupServer::LocalMSSQL)
                HostCombo->setFocus();
            else
                HostEdit->setFocus();
        } else if (PhrasesPathEdit->text().trimmed().isEmpty()) {
            PhrasesPathEdit->setFocus();
        } else if (LicensePathEdit->text().trimmed().isEmpty()) {
            LicensePathEdit->setFocus();
        }
        break;
    default:
        break;
    }
}

// --- Progress and errors

void TConfigWiz::addLine(const QString &text)
{
    LogList->addItem(text);
    LogList->scrollToBottom();
}

void TConfigWiz::appendToLastLine(const QString &suffix)
{
    // With an empty log the suffix becomes a line of its own.
    if (LogList->count() == 0) {
        addLine(suffix);
        return;
    }
    QListWidgetItem *last = LogList->item(LogList->count() - 1);
    last->setText(last->text() + suffix);
}

void TConfigWiz::DoStatus(const QString &S, int StatusId, bool Done)
{
    // Status 100 ends the run: its text is the last line and Next lets the user go on.
    if (StatusId == 100) {
        setRunning(false);
        addLine(S);
        NextBtn->setEnabled(true);
        return;
    }
    // For example status 5 with Done false adds its line, status 5 with Done true then appends
    // "done" to it, and a new status with Done true adds its line with "done" at once.
    const QString doneMark = QStringLiteral("\t\t") + textOr(260, QStringLiteral("done"));
    if (StatusId != fLastStatusId)
        addLine(Done ? S + doneMark : S);
    else if (Done)
        appendToLastLine(doneMark);
    fLastStatusId = StatusId;
}

void TConfigWiz::DoError(const QString &S, int StatusId)
{
    setRunning(false);
    // An error during the run, or with a negative status, turns Next into "Try again" and
    // re-enables all buttons; elsewhere only Cancel comes back.
    if (StatusId < 0 || fPage == TWizPage::Work) {
        NextBtn->setText(textOr(243, QStringLiteral("&Try again")));
        CancelBtn->setEnabled(true);
        PrevBtn->setEnabled(true);
        NextBtn->setEnabled(true);
        fIsTryAgain = true;
    } else {
        CancelBtn->setEnabled(true);
    }
    // Status -1 (ErrorShownStatus) means the error was shown already: no mark and no message box.
    if (StatusId == -1)
        return;
    // The failed mark goes only on the line of the status that failed.
    if (StatusId == fLastStatusId)
        appendToLastLine(QStringLiteral("\t\t") + textOr(261, QStringLiteral("failed")));
    QMessageBox::critical(this, textOr(403, QStringLiteral("Error")), S);
}

// --- Database files

QLineEdit *TConfigWiz::fieldEdit(TSetupField field) const
{
    switch (field) {
    case TSetupField::Phrases:
        return PhrasesPathEdit;
    case TSetupField::Registry:
        return LicensePathEdit;
    case TSetupField::Stats:
        break;
    }
    // Stats, and any other value, map to the statistics field.
    return StatsPathEdit;
}

void TConfigWiz::BrowseClick(TSetupField field)
{
    const TSetupServer server = fState.server;
    // Browsing exists only for kinds whose databases are files on this computer.
    if (!SetupServers::usesLocalFiles(server))
        return;
    QLineEdit *edit = fieldEdit(field);
    const QString defaultName = SetupDefaults::defaultName(server, field);
    const QString current = edit->text().trimmed();
    const QFileInfo currentInfo(current);
    // An empty field starts in the documents folder with the default name; otherwise in the
    // current file's folder with its name.
    const QString folder = current.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : currentInfo.absolutePath();
    const QString name = current.isEmpty() ? defaultName : currentInfo.fileName();
    const QString suffix = QFileInfo(defaultName).suffix();
    QString filter;
    if (server == TSetupServer::LocalMSSQL)
        filter = field == TSetupField::Phrases ? textOr(249, QStringLiteral("Phrases database (*.mdf);;All files (*)"))
                                               : textOr(219, QStringLiteral("License database (*.mdf);;All files (*)"));
    else
        filter = field == TSetupField::Phrases
                     ? textOr(773, QStringLiteral("Phrases database (*.fdb);;All files (*)"))
                     : field == TSetupField::Registry
                           ? textOr(774, QStringLiteral("License database (*.fdb);;All files (*)"))
                           : textOr(772, QStringLiteral("Statistics database (*.fdb);;All files (*)"));

    QString chosen;
    // When set, fFileChooser is asked with the same filter, folder, name and suffix instead of the
    // dialog.
    if (fFileChooser) {
        chosen = fFileChooser(filter, folder, name, suffix);
    } else {
        QFileDialog dlg(this, QString(), folder, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        dlg.setDefaultSuffix(suffix);
        dlg.selectFile(name);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return;
    QFileInfo chosenInfo(chosen);
    // A name without a suffix gets the default's: with suffix "fdb", "/data/mine" becomes
    // "/data/mine.fdb".
    if (chosenInfo.suffix().isEmpty() && !suffix.isEmpty())
        chosenInfo.setFile(chosen + QLatin1Char('.') + suffix);
    QString file = chosenInfo.filePath();
    const QString chosenFolder = chosenInfo.absolutePath();
    // If the user turns down a name that differs from the default, the default name is used in the
    // chosen folder, so the folder is still taken.
    if (chosenInfo.fileName().compare(defaultName, Qt::CaseInsensitive) != 0
        && QMessageBox::question(this, textOr(401, QStringLiteral("Confirmation")),
                                 textOr(459, QStringLiteral("The chosen file name differs from the default name. "
                                                            "Use it anyway?")),
                                 QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        file = SetupDefaults::inFolder(chosenFolder, defaultName);

    // With the files in one folder, the others follow into the new folder.
    const bool moveOthers = fSameDir;
    edit->setText(file);
    if (!moveOthers)
        return;
    for (TSetupField other : {TSetupField::Phrases, TSetupField::Registry, TSetupField::Stats}) {
        const QString otherName = SetupDefaults::defaultName(server, other);
        // A field the kind has no default name for is left alone.
        if (other != field && !otherName.isEmpty())
            fieldEdit(other)->setText(SetupDefaults::inFolder(chosenFolder, otherName));
    }
}

// --- Search for local SQL Server instances

void TConfigWiz::startSearch()
{
    // Only the current thread is tracked; any earlier one is detached first.
    stopSearch();
    // The thread frees itself when it ends; closing the dialog only detaches
    // from it and asks it to stop.
    auto *thread = new TSQLSearchThread;
    SQLSearchThread = thread;
    // Queued, so found names are handled in the dialog's thread.
    connect(thread, &TSQLSearchThread::OnComputerFound, this, &TConfigWiz::ComputerFound, Qt::QueuedConnection);
    connect(thread, &QThread::finished, this, &TConfigWiz::SearchFinished);
    // The thread deletes itself when it finishes, detached or not.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    RetryScanBtn->hide();
    SearchAnim->show();
    SearchAnim->start();
    thread->start();
}

void TConfigWiz::stopSearch()
{
    if (!SQLSearchThread)
        return;
    // Cuts only the connections to the dialog, so no more names or finish come here; the thread's
    // own deleteLater connection stays.
    disconnect(SQLSearchThread, nullptr, this, nullptr);
    SQLSearchThread->requestInterruption();
    SQLSearchThread = nullptr;
}

void TConfigWiz::ComputerFound(const QString &name)
{
    // While the list is dropped down the names wait, so the list does not
    // change under the mouse.
    if (HostCombo->popupOpen())
        TempList << name;
    else
        addHost(name);
}

void TConfigWiz::HostListClosed()
{
    // Copied and cleared before adding, so the list is handed over once.
    const QStringList waiting = TempList;
    TempList.clear();
    for (const QString &name : waiting)
        addHost(name);
}

void TConfigWiz::addHost(const QString &name)
{
    const bool first = HostCombo->count() == 0;
    HostCombo->addItem(name);
    // The first name found is selected, which fills the host text so Next can enable.
    if (first)
        HostCombo->setCurrentIndex(0);
    updateInfoImage();
    updateNextOnPath();
}

void TConfigWiz::SearchFinished()
{
    // The thread frees itself, so only the pointer is dropped.
    SQLSearchThread = nullptr;
    SearchAnim->stop();
    SearchAnim->hide();
    // Retry is offered only for a local SQL Server when the search found nothing and nothing
    // waits.
    RetryScanBtn->setVisible(fState.server == TSetupServer::LocalMSSQL && HostCombo->count() == 0
                             && TempList.isEmpty());
    updateInfoImage();
}

void TConfigWiz::updateInfoImage()
{
    // The help icon shows for a local SQL Server whenever the list is empty, during the search as
    // well.
    InfoImg->setVisible(fState.server == TSetupServer::LocalMSSQL && HostCombo->count() == 0);
}

bool TConfigWiz::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == InfoImg && e->type() == QEvent::MouseButtonRelease) {
        // A click opens the troubleshooting page in the current language; fOpenUrl, when set, is
        // used instead of the desktop service, and the event is consumed.
        const QString url = webPageUrl(WebPage::Troubleshooting, TFTLanguage::instance().CurLanguageID());
        if (fOpenUrl)
            fOpenUrl(url);
        else
            QDesktopServices::openUrl(QUrl(url));
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TConfigWiz::done(int result)
{
    // A run under way is not left half-way.
    if (fRunning)
        return;
    // Every close, accepted or cancelled, detaches the host search.
    stopSearch();
    QDialog::done(result);
}

void TConfigWiz::reject()
{
    // Escape and Cancel both come here; they are ignored while a run is under way.
    if (fRunning)
        return;
    QDialog::reject();
}

void TConfigWiz::closeEvent(QCloseEvent *e)
{
    // Closing the window is refused while a run is under way.
    if (fRunning) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
