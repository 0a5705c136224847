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

bool createdOrKept(int result)
{
    return result == TAnyDBData::orOk || result == TAnyDBData::orAlreadyExists;
}

} // namespace

SetupRun::SetupRun(TAnyDBData *dataModule, Console console, SetupReporter *reporter)
    : m_db(dataModule), m_console(std::move(console)), m_reporter(reporter)
{
}

QString SetupRun::errorText(TDBErrorKind kind, int nativeCode, const QString &message)
{
    const QString kindText = numberedText(DbErrorTexts::kindTextNumber(kind, nativeCode));
    const QString m = message.trimmed();
    return m.isEmpty() ? kindText : kindText + QStringLiteral("\n\n") + m;
}

QString SetupRun::databaseErrorText(const TAnyDBData *dataModule)
{
    return errorText(dataModule->LastDBErrorKind(), dataModule->LastDBErrorCode(), dataModule->LastDBError());
}

void SetupRun::status(int textNumber, int statusId, bool done)
{
    m_step = statusId;
    m_reporter->DoStatus(numberedText(textNumber), statusId, done);
}

void SetupRun::fail(const QString &text, int statusId)
{
    m_reporter->DoError(text, statusId);
}

bool SetupRun::run(const SetupChoices &choices)
{
    m_step = ErrorNoLine;
    try {
        return runSteps(choices);
    } catch (const EZubDBError &e) {
        if (m_console.showDatabaseError)
            m_console.showDatabaseError(e.kind(), e.nativeCode(), e.message());
        fail(e.message(), ErrorShown);
    } catch (const DbException &e) {
        if (m_console.showDatabaseError)
            m_console.showDatabaseError(e.kind(), e.nativeCode(), e.message());
        fail(e.message(), ErrorShown);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()), m_step);
    }
    return false;
}

bool SetupRun::runSteps(const SetupChoices &c)
{
    // 1. The console lets go of its databases while they are set up.
    if (m_console.disconnect)
        m_console.disconnect();

    // 2. Credentials: a remote SQL Server's account is the console's
    // administrator as well; a local one is reached as "sa" (empty user);
    // local Firebird files are opened in-process with the console's own
    // administrative login.
    m_driver = SetupServers::driverType(c.server);
    QString sysUser = c.sysUser;
    const QString sysPassword = c.sysPassword;
    m_admin = c.adminUser;
    m_adminPassword = c.adminPassword;
    switch (c.server) {
    case TSetupServer::RemoteMSSQL:
        m_admin = sysUser;
        m_adminPassword = sysPassword;
        break;
    case TSetupServer::LocalMSSQL:
        sysUser.clear();
        break;
    case TSetupServer::FirebirdLocal:
        m_admin = TAnyDBData::adminLoginUser();
        m_adminPassword = TAnyDBData::adminLoginPassword();
        break;
    case TSetupServer::FirebirdServer:
    case TSetupServer::MySQLServer:
        break;
    }
    // 3. Windows authentication: the current logon account.
    m_osAuth = c.windowsAuth && SetupServers::isMSSQL(c.server);
    if (m_osAuth) {
        m_admin = m_console.windowsAccount ? m_console.windowsAccount() : QString();
        m_adminPassword.clear();
    }
    // 4. The back-end and the authentication mode. A kind without a
    // statistics database leaves none behind from the former set-up.
    if (m_console.storeBackEnd)
        m_console.storeBackEnd(m_driver, m_osAuth);
    if (!SetupServers::hasStatistics(c.server) && m_console.storeStatsLocation)
        m_console.storeStatsLocation(QString());
    m_phrases = c.phrasesLocation;

    // Who creates the databases: the console's administrator, unless a
    // Firebird server's administrator does it for it (createLogins).
    m_creator = m_admin;
    m_creatorPassword = m_adminPassword;

    // 5. The server of the registry database.
    QString registryPart = c.registryLocation;
    const QString server = splitLocation(registryPart);

    // 6. Logins.
    if (SetupServers::hasLogins(c.server) && !m_osAuth) {
        if (!createLogins(c, server))
            return false;
    } else if (m_console.rememberAdmin) {
        m_console.rememberAdmin(m_admin, m_adminPassword);
    }

    // 7. and 8. The phrases database.
    if (!createPhrases())
        return false;

    // 9. The registry database, opened by the console's connection step.
    if (!openRegistry(c.registryLocation))
        return false;

    // The statistics database, where the kind has one.
    if (SetupServers::hasStatistics(c.server) && !c.statsLocation.isEmpty()) {
        if (!createStats(c.statsLocation))
            return false;
    }

    // 10. Done: the last line lets the user go on.
    status(TextReady, Ready, false);
    return true;
}

bool SetupRun::createLogins(const SetupChoices &c, const QString &server)
{
    QString sysUser = c.server == TSetupServer::LocalMSSQL ? QString() : c.sysUser;
    if (c.server == TSetupServer::RemoteMSSQL)
        sysUser = m_admin;
    // A Firebird server keeps its user names in upper case.
    const Qt::CaseSensitivity names = m_driver == dtFirebird ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (sysUser.compare(m_admin, names) != 0) {
        status(TextAdminLogin, AdminLoginStep, false);
        // A Firebird server grants the right to create databases only in its
        // security database, which it keeps to itself, or through a database
        // that exists already: there the server administrator creates the
        // databases and makes the console's administrator their
        // administrator (see grantAdmin).
        const bool serverWideRights = m_driver != dtFirebird;
        if (m_driver == dtFirebird) {
            m_creator = sysUser;
            m_creatorPassword = c.sysPassword;
        }
        if (!m_db->CreateUser(sysUser, c.sysPassword, m_admin, m_adminPassword, server, false, serverWideRights,
                              m_driver)) {
            fail(databaseErrorText(m_db), AdminLoginStep);
            return false;
        }
        if (m_console.rememberAdmin)
            m_console.rememberAdmin(m_admin, m_adminPassword);
        status(TextAdminLogin, AdminLoginStep, true);
    } else if (m_console.rememberAdmin) {
        m_console.rememberAdmin(m_admin, m_adminPassword);
    }

    status(TextClientLogin, ClientLoginStep, false);
    // On MySQL the client login's rights reach its databases only.
    const QStringList clientDatabases =
        TAnyDBData::mySqlDatabaseNames({c.phrasesLocation, c.registryLocation, c.statsLocation});
    if (!m_db->CreateUser(sysUser, c.sysPassword, TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword(),
                          server, false, false, m_driver, QString(), clientDatabases)) {
        fail(databaseErrorText(m_db), ClientLoginStep);
        return false;
    }
    status(TextClientLogin, ClientLoginStep, true);
    return true;
}

bool SetupRun::createPhrases()
{
    status(TextPhrases, PhrasesStep, false);
    if (!ensureFolder(m_phrases)) {
        fail(numberedText(TextNoFolder), ErrorNoLine);
        return false;
    }
    const int result = m_db->CreatePhrasesDatabase(m_phrases, TAnyDBData::PhrasesVersion, m_creator,
                                                   m_creatorPassword, m_osAuth, m_driver, true);
    if ((result == TAnyDBData::orOk || result == TAnyDBData::orAlreadyExists) && !grantAdmin(m_phrases, PhrasesStep))
        return false;
    if (result == TAnyDBData::orOk) {
        status(TextPhrases, PhrasesStep, true);
        if (m_console.showPhrasesVersion)
            m_console.showPhrasesVersion(TAnyDBData::PhrasesVersion);
        if (m_console.storePhrasesLocation)
            m_console.storePhrasesLocation(m_phrases);
        return true;
    }
    if (result == TAnyDBData::orAlreadyExists) {
        status(TextPhrases, PhrasesStep, true);
        // The check opens the stored location: it is stored first.
        if (m_console.storePhrasesLocation)
            m_console.storePhrasesLocation(m_phrases);
        status(TextPhrasesExists, ExistingPhrasesStep, false);
        if (m_console.checkExistingDatabase)
            m_console.checkExistingDatabase();
        status(TextPhrasesExists, ExistingPhrasesStep, true);
        return true;
    }
    fail(databaseErrorText(m_db), PhrasesStep);
    return false;
}

bool SetupRun::openRegistry(const QString &location)
{
    status(TextRegistry, RegistryStep, false);
    if (!ensureFolder(location)) {
        fail(numberedText(TextNoFolder), ErrorNoLine);
        return false;
    }
    // The connection step opens the registry database; a missing one is
    // created here first (an existing one is left as it is).
    int created = TAnyDBData::orFailed;
    try {
        created = m_db->CreateLicenseDatabase(location, TAnyDBData::LicenseVersion, m_creator, m_creatorPassword,
                                              m_osAuth, m_driver);
    } catch (const EZubDBError &e) {
        fail(errorText(e.kind(), e.nativeCode(), e.message()), RegistryStep);
        return false;
    } catch (const DbException &e) {
        fail(errorText(e.kind(), e.nativeCode(), e.message()), RegistryStep);
        return false;
    }
    if (!createdOrKept(created)) {
        fail(databaseErrorText(m_db), RegistryStep);
        return false;
    }
    if (!grantAdmin(location, RegistryStep))
        return false;
    bool connected = false;
    try {
        connected = m_console.connect && m_console.connect(location, m_admin, m_adminPassword);
    } catch (const EZubDBError &) {
        throw; // to the database error box
    } catch (const DbException &) {
        throw;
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

bool SetupRun::createStats(const QString &location)
{
    status(TextStats, StatsStep, false);
    if (!ensureFolder(location)) {
        fail(numberedText(TextNoFolder), ErrorNoLine);
        return false;
    }
    // A data module of its own: creating a database reconnects the module
    // to it, and the console's module now holds the registry connection.
    TAnyDBData own;
    int result = TAnyDBData::orFailed;
    try {
        result = own.CreateStatsDatabase(location, TAnyDBData::StatsVersion, m_creator, m_creatorPassword, m_osAuth,
                                         m_driver);
    } catch (const EZubDBError &e) {
        fail(errorText(e.kind(), e.nativeCode(), e.message()), StatsStep);
        return false;
    } catch (const DbException &e) {
        fail(errorText(e.kind(), e.nativeCode(), e.message()), StatsStep);
        return false;
    }
    if (!createdOrKept(result)) {
        fail(databaseErrorText(&own), StatsStep);
        return false;
    }
    if (!grantAdmin(location, StatsStep))
        return false;
    if (m_console.storeStatsLocation)
        m_console.storeStatsLocation(location);
    status(TextStats, StatsStep, true);
    return true;
}

bool SetupRun::grantAdmin(const QString &location, int statusId)
{
    if (m_creator.compare(m_admin, Qt::CaseInsensitive) == 0)
        return true;
    if (m_db->GrantAccessToUser(location, m_creator, m_creatorPassword, m_admin, true, m_osAuth, m_driver))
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
