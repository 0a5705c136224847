#include "SetupRun.h"

#include "AnyDBDataU.h"
#include "DbErrorTexts.h"
#include "SetupReporter.h"
#include "SqlUtils.h"
#include "TextFormat.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Line texts of the steps.
constexpr int TextAdminLogin = 262;
constexpr int TextClientLogin = 263;
constexpr int TextPhrases = 264;
constexpr int TextRegistry = 265;
constexpr int TextReady = 266;
constexpr int TextPhrasesExists = 267;
constexpr int TextStats = 775;
// "The folder for the database could not be created."
constexpr int TextNoFolder = 428;
// "The license database could not be opened."
constexpr int TextRegistryNotOpened = 427;
// The administrator account has no password.
constexpr int TextNoAdminPassword = 860;

bool createdOrKept(int result)
{
    return result == TAnyDBData::orOk || result == TAnyDBData::orAlreadyExists;
}

} // namespace

SetupRun::SetupRun(TAnyDBData *dataModule, Console console, SetupReporter *reporter)
    : m_db(dataModule), m_console(std::move(console)), m_reporter(reporter)
{
}

QString SetupRun::databaseErrorText(const TAnyDBData *dataModule)
{
    return DbErrorTexts::errorText(dataModule->LastDBErrorKind(), dataModule->LastDBErrorCode(),
                                   dataModule->LastDBError());
}

SetupSettings SetupRun::settingsFor(const SetupChoices &c, const QString &windowsAccount)
{
    // A remote SQL Server's account is the console's administrator as well;
    // local Firebird files are opened in-process with the console's own
    // administrative login; the other kinds use the administrator page.
    SetupSettings s;
    s.driver = SetupServers::driverType(c.server);
    s.adminUser = c.adminUser;
    s.adminPassword = c.adminPassword;
    switch (c.server) {
    case TSetupServer::RemoteMSSQL:
        s.adminUser = c.sysUser;
        s.adminPassword = c.sysPassword;
        break;
    case TSetupServer::FirebirdLocal:
        s.adminUser = TAnyDBData::adminLoginUser();
        s.adminPassword = TAnyDBData::adminLoginPassword();
        break;
    case TSetupServer::LocalMSSQL:
    case TSetupServer::FirebirdServer:
    case TSetupServer::MySQLServer:
        break;
    }
    // Windows authentication: the current logon account.
    s.osAuth = c.windowsAuth && SetupServers::isMSSQL(c.server);
    if (s.osAuth) {
        s.adminUser = windowsAccount;
        s.adminPassword.clear();
    }
    s.phrasesLocation = c.phrasesLocation;
    s.registryLocation = c.registryLocation;
    // A kind without a statistics database leaves none behind from the
    // former set-up.
    if (SetupServers::hasStatistics(c.server))
        s.statsLocation = c.statsLocation;
    return s;
}

void SetupRun::status(int textNumber, int statusId, bool done)
{
    m_step = statusId;
    m_reporter->DoStatus(numberedText(textNumber), statusId, done);
}

void SetupRun::fail(const QString &text, int statusId)
{
    restoreSettings();
    m_reporter->DoError(text, statusId);
}

void SetupRun::restoreSettings()
{
    if (!m_applied)
        return;
    m_applied = false;
    if (m_console.restoreSettings)
        m_console.restoreSettings();
}

bool SetupRun::run(const SetupChoices &choices)
{
    m_step = ErrorNoLine;
    m_applied = false;
    try {
        try {
            return TAnyDBData::raisingZubErrors([&] { return runSteps(choices); });
        } catch (const EZubDBError &e) {
            // A database error that escaped its step: the console's error
            // box, and "Next" offers another run.
            restoreSettings();
            if (m_console.showDatabaseError)
                m_console.showDatabaseError(e.kind(), e.nativeCode(), e.message());
            fail(e.message(), ErrorShown);
        } catch (const std::exception &e) {
            fail(QString::fromUtf8(e.what()), m_step);
        }
    } catch (...) {
        // The window went away meanwhile: the settings go back if the way
        // to the console is still open, and the caller hears of it.
        try {
            restoreSettings();
        } catch (...) {
        }
        throw;
    }
    return false;
}

bool SetupRun::runSteps(const SetupChoices &c)
{
    // 2. and 3. Credentials: the administrator of the kind, or the current
    // logon account with Windows authentication.
    const bool osAuth = c.windowsAuth && SetupServers::isMSSQL(c.server);
    m_settings = settingsFor(c, osAuth && m_console.windowsAccount ? m_console.windowsAccount() : QString());
    // The console logs in with the administrator's password: an account
    // without one would stop the run at the login dialog. Refused before
    // anything happens.
    if (SetupServers::needsAdminPassword(c.server, c.windowsAuth) && m_settings.adminPassword.isEmpty()) {
        fail(numberedText(TextNoAdminPassword), ErrorNoLine);
        return false;
    }

    // 1. The console lets go of its databases while they are set up.
    if (m_console.disconnect)
        m_console.disconnect();
    // 4. The back-end and the authentication mode go to the console with
    // the other settings at the connection step.

    // Who creates the databases: the console's administrator, unless a
    // Firebird server's administrator does it for it (createLogins).
    m_creator = m_settings.adminUser;
    m_creatorPassword = m_settings.adminPassword;

    // 5. The server of the registry database.
    QString registryPart = c.registryLocation;
    const QString server = splitLocation(registryPart);

    // 6. Logins.
    if (SetupServers::hasLogins(c.server) && !m_settings.osAuth) {
        if (!createLogins(c, server))
            return false;
    }

    // 7. and 8. The phrases database.
    if (!createPhrases())
        return false;

    // 9. The registry database, opened by the console's connection step.
    if (!openRegistry())
        return false;

    // The statistics database, where the kind has one.
    if (!m_settings.statsLocation.isEmpty()) {
        if (!createStats())
            return false;
    }

    // 10. Done: the last line lets the user go on; the console keeps the
    // settings.
    m_applied = false;
    status(TextReady, Ready, false);
    return true;
}

bool SetupRun::createLogins(const SetupChoices &c, const QString &server)
{
    const TDriverType driver = m_settings.driver;
    const QString &admin = m_settings.adminUser;
    QString sysUser = c.server == TSetupServer::LocalMSSQL ? QString() : c.sysUser;
    // A Firebird server keeps its user names in upper case.
    const Qt::CaseSensitivity names = driver == dtFirebird ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (sysUser.compare(admin, names) != 0) {
        status(TextAdminLogin, AdminLoginStep, false);
        // A Firebird server grants the right to create databases only in its
        // security database, which it keeps to itself, or through a database
        // that exists already: there the server administrator creates the
        // databases and makes the console's administrator their
        // administrator (see grantAdmin).
        const bool serverWideRights = driver != dtFirebird;
        if (driver == dtFirebird) {
            m_creator = sysUser;
            m_creatorPassword = c.sysPassword;
        }
        // An existing login takes the password typed now.
        if (!m_db->CreateUser(sysUser, c.sysPassword, admin, m_settings.adminPassword, server, false,
                              serverWideRights, driver)) {
            fail(databaseErrorText(m_db), AdminLoginStep);
            return false;
        }
        status(TextAdminLogin, AdminLoginStep, true);
    }

    status(TextClientLogin, ClientLoginStep, false);
    // On MySQL the client login's rights reach its databases only.
    const QStringList clientDatabases =
        TAnyDBData::mySqlDatabaseNames({c.phrasesLocation, c.registryLocation, c.statsLocation});
    if (!m_db->CreateUser(sysUser, c.sysPassword, TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword(),
                          server, false, false, driver, QString(), clientDatabases)) {
        fail(databaseErrorText(m_db), ClientLoginStep);
        return false;
    }
    status(TextClientLogin, ClientLoginStep, true);
    return true;
}

bool SetupRun::createPhrases()
{
    const QString &location = m_settings.phrasesLocation;
    status(TextPhrases, PhrasesStep, false);
    if (!ensureFolder(location)) {
        fail(numberedText(TextNoFolder), ErrorNoLine);
        return false;
    }
    const int result = m_db->CreatePhrasesDatabase(location, TAnyDBData::PhrasesVersion, m_creator,
                                                   m_creatorPassword, m_settings.osAuth, m_settings.driver, true);
    if (!createdOrKept(result)) {
        fail(databaseErrorText(m_db), PhrasesStep);
        return false;
    }
    if (!grantAdmin(location, PhrasesStep))
        return false;
    status(TextPhrases, PhrasesStep, true);
    if (result == TAnyDBData::orOk) {
        if (m_console.showPhrasesVersion)
            m_console.showPhrasesVersion(TAnyDBData::PhrasesVersion);
        return true;
    }
    // It exists: checked at the chosen location with the run's
    // administrator, with the offer to upgrade it.
    status(TextPhrasesExists, ExistingPhrasesStep, false);
    if (m_console.checkExistingDatabase)
        m_console.checkExistingDatabase(m_settings, m_db);
    status(TextPhrasesExists, ExistingPhrasesStep, true);
    return true;
}

bool SetupRun::openRegistry()
{
    const QString &location = m_settings.registryLocation;
    status(TextRegistry, RegistryStep, false);
    if (!ensureFolder(location)) {
        fail(numberedText(TextNoFolder), ErrorNoLine);
        return false;
    }
    // The connection step opens the registry database; a missing one is
    // created here first (an existing one is left as it is).
    int created = TAnyDBData::orFailed;
    try {
        created = TAnyDBData::raisingZubErrors([&] {
            return m_db->CreateLicenseDatabase(location, TAnyDBData::LicenseVersion, m_creator, m_creatorPassword,
                                               m_settings.osAuth, m_settings.driver);
        });
    } catch (const EZubDBError &e) {
        fail(DbErrorTexts::errorText(e.kind(), e.nativeCode(), e.message()), RegistryStep);
        return false;
    }
    if (!createdOrKept(created)) {
        fail(databaseErrorText(m_db), RegistryStep);
        return false;
    }
    if (!grantAdmin(location, RegistryStep))
        return false;
    // The connection step works with the console's settings: from here on
    // they are the run's, until the run ends without success.
    if (m_console.applySettings)
        m_console.applySettings(m_settings);
    m_applied = true;
    bool connected = false;
    try {
        connected = m_console.connect && m_console.connect(location, m_settings.adminUser, m_settings.adminPassword);
    } catch (const EZubDBError &) {
        throw; // to the database error box
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()), RegistryStep);
        return false;
    }
    if (!connected) {
        fail(numberedText(TextRegistryNotOpened).trimmed(), RegistryStep);
        return false;
    }
    status(TextRegistry, RegistryStep, true);
    return true;
}

bool SetupRun::createStats()
{
    const QString &location = m_settings.statsLocation;
    status(TextStats, StatsStep, false);
    if (!ensureFolder(location)) {
        fail(numberedText(TextNoFolder), ErrorNoLine);
        return false;
    }
    // The run's data module is not the console's: it may connect to the new
    // database while the console keeps its registry connection.
    int result = TAnyDBData::orFailed;
    try {
        result = TAnyDBData::raisingZubErrors([&] {
            return m_db->CreateStatsDatabase(location, TAnyDBData::StatsVersion, m_creator, m_creatorPassword,
                                             m_settings.osAuth, m_settings.driver);
        });
    } catch (const EZubDBError &e) {
        fail(DbErrorTexts::errorText(e.kind(), e.nativeCode(), e.message()), StatsStep);
        return false;
    }
    if (!createdOrKept(result)) {
        fail(databaseErrorText(m_db), StatsStep);
        return false;
    }
    if (!grantAdmin(location, StatsStep))
        return false;
    status(TextStats, StatsStep, true);
    return true;
}

bool SetupRun::grantAdmin(const QString &location, int statusId)
{
    if (m_creator.compare(m_settings.adminUser, Qt::CaseInsensitive) == 0)
        return true;
    if (m_db->GrantAccessToUser(location, m_creator, m_creatorPassword, m_settings.adminUser, true,
                                m_settings.osAuth, m_settings.driver))
        return true;
    fail(databaseErrorText(m_db), statusId);
    return false;
}

bool SetupRun::ensureFolder(const QString &location)
{
    QString path = location;
    if (!splitLocation(path).isEmpty())
        return true;
    // A bare database name (SQL Server on this machine): the server keeps it
    // in its own folder.
    if (!path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\')))
        return true;
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}
