/*
 * Keeps the console connected to the registry database. Connect closes any open connection, puts
 * in the console's own admin login when no user is given, and then loops through login dialog,
 * open and the ConnectDecisions verdict. A scope guard disables the interface and starts the
 * reconnect timer on every exit without a connection, thrown errors included.
 * TryConnectInBackground runs probe on a QThread and hands the result back to probeFinished on the
 * supervisor's thread, which calls Connect with the stored settings. ConnectionLost and the timer
 * tick lead back to such an attempt through the window's reload action.
 */
#include "ConnectionSupervisor.h"

#include "AnyDBDataU.h"
#include "ConnectionUi.h"
#include "ConsoleSettings.h"
#include "ProgramInfo.h"
#include "Secrets.h"
#include "SqlUtils.h"
#include "TextFormat.h"
#include "VersionNumbers.h"
#include "ZubExceptions.h"

#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <exception>

namespace {

constexpr int MinimumLicenseVersion = 17000018;

} // namespace

QString ConnectionSupervisor::adminLoginName()
{
    return QStringLiteral("zub_sql_admin");
}

ConnectionSupervisor::ConnectionSupervisor(TAnyDBData *dataModule, ConsoleSettings *settings, ConnectionUi *ui,
                                           QTimer *reconnectTimer, QObject *parent)
    : QObject(parent), fDb(dataModule), fSettings(settings), fUi(ui), fReconnectTimer(reconnectTimer)
{
}

ConnectionSupervisor::~ConnectionSupervisor()
{
    // fProbeThread is a QPointer, so it becomes null once the finished thread has been deleted by
    // deleteLater; only a thread still alive is waited for.
    if (fProbeThread)
        fProbeThread->wait();
}

int ConnectionSupervisor::openLicense(const QString &location, const QString &user, const QString &password,
                                      bool canUpdate)
{
    // When set, the OpenLicense hook replaces the data module's open completely.
    if (OpenLicense)
        return OpenLicense(location, user, password, canUpdate);
    return fDb->OpenLicenseDatabase(location, MinimumLicenseVersion, user, password, FirebirdAdminRole,
                                    fSettings->DoOsAuth, TDriverType(fSettings->DBDriver), false, canUpdate);
}

QString ConnectionSupervisor::failureText() const
{
    // Without a data module no last error exists, so the general kind text 452 is used.
    if (!fDb)
        return numberedText(427) + numberedText(452);
    return ConnectDecisions::failureText(numberedText(427),
                                         numberedText(ConnectDecisions::kindTextNumber(fDb->LastDBErrorKind(),
                                                                                       fDb->LastDBErrorCode())),
                                         fDb->LastDBError());
}

void ConnectionSupervisor::enterDisconnected()
{
    // connectedChanged(false) is emitted only on the change from enabled; the timer is restarted
    // every time.
    if (fUi->uiEnabled()) {
        fUi->setUiEnabled(false);
        Q_EMIT connectedChanged(false);
    }
    fReconnectTimer->start();
}

void ConnectionSupervisor::setUpOwnLogins(const QString &location)
{
    const int driver = fSettings->DBDriver;
    // No logins are created for SQLite, or when no CreateUser operation is wired.
    if (driver == dtSQLite || !CreateUser)
        return;
    QString dbPart = location;
    const QString server = splitLocation(dbPart);
    QString sysUser;
    QString sysPassword;
    // Each back end gets its own system account: a named user for Firebird and MySQL, an empty
    // user with the setup password for SQL Server; any other driver number creates nothing.
    switch (driver) {
    case dtFirebird:
        sysUser = QStringLiteral("sysdba");
        sysPassword = Secrets::value(Secrets::FirebirdSysdbaPassword);
        break;
    case dtMSSQL:
        sysPassword = Secrets::value(Secrets::MSSQLSetupPassword);
        break;
    case dtMySQL:
        sysUser = QStringLiteral("root");
        break;
    default:
        return;
    }
    // The shared client login is created only when the administrative login was created.
    if (CreateUser(adminLoginName(), Secrets::value(Secrets::AdminLoginPassword), server, dbPart, sysUser,
                   sysPassword, fSettings->DoOsAuth, true)) {
        CreateUser(TAnyDBData::sharedClientUser(), fSettings->sharedClientPassword(), server, dbPart, sysUser,
                   sysPassword, fSettings->DoOsAuth, false);
    }
}

bool ConnectionSupervisor::Connect(const QString &location, QString userName, QString password)
{
    if (fDb)
        fDb->CloseDatabase();
    // The working connection is gone from here on: a step that fails, is
    // declined or is cancelled leaves the window disconnected and retrying.
    bool connected = false;
    // The guard runs on every return and on the throw below, and checks connected at that moment.
    const auto leaveDisconnected = qScopeGuard([this, &connected] {
        if (!connected)
            enterDisconnected();
    });

    // With no user and no OS authentication, the console's own logins are set up on the server
    // first and its admin login is used.
    if (userName.isEmpty() && !fSettings->DoOsAuth) {
        setUpOwnLogins(location);
        userName = adminLoginName();
    }
    if (userName == adminLoginName() && password.isEmpty())
        password = Secrets::value(Secrets::AdminLoginPassword);

    QString openLocation = location;
    int failedPasses = 0;
    bool license2Tried = false;
    bool upgradeAllowed = false;
    // What the user confirmed in the dialog is tried as it stands: an empty
    // password is a valid answer where the server has none.
    bool loginConfirmed = false;
    for (;;) {
        if (!loginConfirmed && ConnectDecisions::needsLoginDialog(fSettings->DoOsAuth, userName, password)) {
            // Cancelling the dialog returns false, and the guard leaves the window disconnected.
            if (!fUi->askAdminLogin(failedPasses > 0, &userName, &password))
                return false;
            loginConfirmed = true;
        }
        // upgradeAllowed is passed as canUpdate, so after a Yes the same location is opened again
        // with the upgrade allowed.
        const int result = openLicense(openLocation, userName, password, upgradeAllowed);
        switch (ConnectDecisions::actionForOpenResult(result, fUi->skipDisconnect(), license2Tried,
                                                      upgradeAllowed)) {
        case ConnectDecisions::OpenAction::RetryAsLicense2:
            license2Tried = true;
            // The license2 name is derived from the location just tried; on success this changed
            // location is what gets stored in the settings.
            openLocation = ConnectDecisions::license2Location(openLocation);
            continue;
        case ConnectDecisions::OpenAction::AskUpgrade:
            if (!fUi->askUpgradeQuestion(numberedText(
                    499, {intToVersionText(fDb ? fDb->DBVersion() : 0), intToVersionText(MinimumLicenseVersion)})))
                return false;
            upgradeAllowed = true;
            continue;
        case ConnectDecisions::OpenAction::AskLoginAgain:
            // The cleared password and loginConfirmed force the dialog again, and failedPasses > 0
            // shows it in its retry form.
            password.clear();
            ++failedPasses;
            loginConfirmed = false;
            continue;
        case ConnectDecisions::OpenAction::EndSilently:
            return false;
        case ConnectDecisions::OpenAction::ReportNewerDatabase:
            fUi->showConnectError(
                numberedText(498, {ProgramInfo::versionText(), intToVersionText(fDb ? fDb->DBVersion() : 0)}));
            return false;
        case ConnectDecisions::OpenAction::RaiseError:
            // The scope guard still disables the interface as the exception leaves.
            throw EZubException(failureText());
        case ConnectDecisions::OpenAction::Connected:
            break;
        }
        // Only the Connected case reaches this break; every other case continues or returns.
        break;
    }

    // The credentials that actually worked are stored; setAdminPassword keeps the password only in
    // protected form.
    fSettings->AdminUserName = userName;
    fSettings->setAdminPassword(password);
    fSettings->LicenseDBLocation = openLocation;
    // connected is set before the interface work, so an exception from afterConnected does not
    // trigger the guard.
    connected = true;
    fUi->setUiEnabled(true);
    fUi->afterConnected();
    Q_EMIT connectedChanged(true);
    return true;
}

bool ConnectionSupervisor::probe(const TConnectionTarget &params)
{
    return TAnyDBData::ProbeConnection(params);
}

void ConnectionSupervisor::TryConnectInBackground(std::function<void(bool)> callback)
{
    // Only one probe runs at a time; a call during a probe does nothing.
    if (fProbeThread)
        return;
    fUi->setReloadEnabled(false);
    if (fSettings->LicenseDBLocation.isEmpty())
        return;
    fUi->showConnectAnimation(true);

    // The parameters are copied into the lambda, so the worker thread reads no state of the
    // supervisor or the data module.
    const TConnectionTarget params = fDb ? fDb->ConnectionTarget() : TConnectionTarget();
    QThread *thread = QThread::create([this, params, callback]() {
        const bool opened = probe(params);
        // Hand the result to the main thread. The supervisor waits for this
        // thread before it goes away, so it is alive here; a result that
        // arrives after it is gone is dropped with its event.
        QMetaObject::invokeMethod(
            this, [this, opened, callback]() { probeFinished(opened, callback); }, Qt::QueuedConnection);
    });
    // Deleting the finished thread clears fProbeThread, which lets the next background attempt
    // start.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    fProbeThread = thread;
    thread->start();
}

void ConnectionSupervisor::probeFinished(bool opened, std::function<void(bool)> callback)
{
    fUi->trace(QStringLiteral("Connection probe: ") + (opened ? QStringLiteral("opened") : QStringLiteral("failed")));
    if (opened) {
        try {
            // An exception from Connect is only traced here; Connect's guard has already left the
            // window disconnected.
            Connect(fSettings->LicenseDBLocation, fSettings->AdminUserName, fSettings->adminPassword());
        } catch (const std::exception &e) {
            fUi->trace(QStringLiteral("TryConnect -> ") + QString::fromUtf8(e.what()));
        }
    }
    fUi->showConnectAnimation(false);
    fUi->updateInformation();
    // After a failed attempt, reload is enabled again and the timer restarts, so the next tick may
    // try again.
    if (!fUi->uiEnabled()) {
        fUi->setReloadEnabled(true);
        fReconnectTimer->start();
    }
    if (callback)
        callback(fUi->uiEnabled());
}

void ConnectionSupervisor::ConnectionLost()
{
    // The broken connection is closed so that the reconnect timer sees it
    // closed and tries again.
    if (fDb) {
        // Unlike enterDisconnected, this emits connectedChanged(false) even when the interface was
        // already disabled.
        fDb->DoResetAll();
        fDb->CloseDatabase();
    }
    fUi->setUiEnabled(false);
    Q_EMIT connectedChanged(false);
    fReconnectTimer->start();
}

void ConnectionSupervisor::ReconnectTimerTimer()
{
    // The timer is stopped first and only the Restart case starts it again; an attempt restarts it
    // through its own completion.
    fReconnectTimer->stop();
    const bool connected = fDb && fDb->IsConnected();
    switch (ConnectDecisions::reconnectTickAction(fUi->uiEnabled(), fUi->wizardOpen(), fDb != nullptr, connected,
                                                  fUi->reloadEnabled())) {
    case ConnectDecisions::ReconnectAction::Nothing:
        break;
    case ConnectDecisions::ReconnectAction::Attempt:
        fUi->runReloadAction();
        break;
    case ConnectDecisions::ReconnectAction::Restart:
        fReconnectTimer->start();
        break;
    }
}
