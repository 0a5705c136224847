#include "TscmMain.h"

#include "CloseQuery.h"
#include "ProgramInfo.h"
#include "ServiceStatus.h"
#include "Trace.h"
#include "UiLanguage.h"
#include "WindowGeometry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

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

void TscmMain::FormCreate(const StartupContext &context)
{
    setObjectName(QStringLiteral("TscmMain"));

    // Pages: the page control fills the client area; the Debug page is the
    // last page and its tab shows only with "-debug".
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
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
    PageControl->addTab(DebugPage, QStringLiteral("Debug"));
    setCentralWidget(PageControl);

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
    LanguageNumber = UiLanguage::startupLanguage(QLocale::system(), fSwitches.language);

    PageControl->setTabVisible(PageControl->indexOf(DebugPage), doDebug);
    if (doDebug) {
        Trace::setSink(this, [this](const QString &line) { DebugLog(line); });
        for (const QString &line : Trace::headerLines(ProgramInfo::versionText()))
            DebugLog(line);
    }

    // Settings, then the window as they place it.
    fSettings.read(windowDpi());
    applyWindowPlacement();
    setWindowTitle(windowTitleText());
    PageControl->setCurrentIndex(0);
}

void TscmMain::applyWindowPlacement()
{
    const int dpi = windowDpi();
    setMinimumSize(WindowGeometry::scale(555, dpi), WindowGeometry::scale(490, dpi));
    const ConsoleSettings::Window &w = fSettings.window;
    resize(w.width, w.height);
    if (w.hasPosition) {
        const QScreen *s = screen();
        const QRect desktop = s ? s->virtualGeometry() : QRect();
        move(WindowGeometry::centredIfOffScreen(QRect(w.left, w.top, w.width, w.height), desktop).topLeft());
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

void TscmMain::setUIEnabled(bool enabled)
{
    fUIEnabled = enabled;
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
        const QString message = QString::fromLocal8Bit(e.what());
        DebugLog(QStringLiteral("FormActivate -> ") + message);
        QMessageBox::critical(this, ProgramInfo::applicationName(), message);
    }
    SkipDBUpdate = false;
}

bool TscmMain::connectServiceRuns() const
{
    return ServiceStatus::serviceRuns(ServiceStatus::connectServiceName());
}

bool TscmMain::askCloseQuestion(bool *checkBoxTicked)
{
    // Captions and message become the translated texts once the language
    // data is in place.
    QMessageBox box(QMessageBox::Question, ProgramInfo::applicationName(),
                    QStringLiteral("The Wordlark Connect Service is not running, so the clients cannot find "
                                   "the databases while the console is closed.\n\nClose the console anyway?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    auto *check = new QCheckBox(QStringLiteral("Do not ask again"), &box);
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

    storeWindowPlacement();
    if (!fSettings.write())
        DebugLog(QStringLiteral("WriteSettings -> ") + fSettings.errorString());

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
    return result;
}

void TscmMain::closeEvent(QCloseEvent *e)
{
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}
