/*
 * Holds what one run of the control program shares across its subcommands: the settings and paths
 * read by loadSettings, the login options set from the command line, and the administrator login,
 * which adminLogin works out once and then caches. Each open method first checks its precondition
 * (a registry location, or an existing SQLite file). It then takes the cached or newly gathered
 * login and calls the data module's open. Any failure is reported on the error stream through
 * openFailureText, and the result becomes an exit status through exitForOpenResult. loadSettings
 * must run before any of them, because the login name, driver and registry location all come from
 * the settings.
 */
#include "CtlContext.h"

#include "AnyDBDataU.h"
#include "CommandLine.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "Secrets.h"
#include "SqlUtils.h"
#include "VersionNumbers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

CtlContext::CtlContext(CtlIo &io)
    : m_io(io)
{
}

void CtlContext::loadSettings()
{
    const StartupSwitches switches;
    // The paths are computed from the executable's folder and default-constructed startup
    // switches, so no command-line switch changes where the settings are looked for.
    AppPaths::Input in = AppPaths::systemInput(QCoreApplication::applicationDirPath(), switches);
    m_paths = AppPaths::compute(in);
    m_settings.setFolders(m_paths.userSettings, m_paths.sharedSettings);
    m_settings.setMachineKey(m_paths.codeKey);
    m_settings.loadSecrets();
    m_settings.read(96);
}

QString CtlContext::settingsFile() const
{
    // The per-user copy wins over the shared one. A name that is empty, or that points to no file,
    // is passed over, so an empty result means neither copy exists.
    const QString user = m_settings.userFileName();
    if (!user.isEmpty() && QFileInfo::exists(user))
        return user;
    const QString shared = m_settings.sharedFileName();
    if (!shared.isEmpty() && QFileInfo::exists(shared))
        return shared;
    return QString();
}

int CtlContext::notConfigured()
{
    const QString file = settingsFile();
    // There are two cases: no settings file at all, where the message names the per-user file that
    // was looked for, or a file whose registry location is empty.
    if (file.isEmpty())
        m_io.error(QStringLiteral("zubvantryctl: not configured: no settings file (%1); set up the databases with "
                                  "the console first")
                       .arg(m_settings.userFileName()));
    else
        m_io.error(QStringLiteral("zubvantryctl: not configured: %1 names no registry database (Server/Location)")
                       .arg(file));
    return CtlExit::NotConfigured;
}

bool CtlContext::adminLogin(QString *user, QString *password)
{
    // The first successful login is cached, so a command that opens several databases asks for the
    // password at most once.
    if (m_haveLogin) {
        *user = m_loginUser;
        *password = QString::fromUtf8(m_loginPassword);
        return true;
    }
    // Operating-system authentication needs no name or password. This answer is not cached and is
    // given again on each call.
    if (m_settings.DoOsAuth) {
        user->clear();
        password->clear();
        return true;
    }
    // The name comes from --user, else the stored administrator, else the console's built-in
    // administrative login.
    QString name = m_user.isEmpty() ? m_settings.AdminUserName : m_user;
    if (name.isEmpty())
        name = TAnyDBData::adminLoginUser();
    QString pwd;
    // A password file takes precedence even for the built-in login, and only its first line
    // counts.
    if (!m_passwordFile.isEmpty()) {
        QFile f(m_passwordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            m_io.error(QStringLiteral("zubvantryctl: cannot read the password file %1: %2")
                           .arg(m_passwordFile, f.errorString()));
            return false;
        }
        QByteArray line = f.readLine(4096);
        // Stripping both LF and CR means a file whose line ends in CRLF gives the same password as
        // one ending in LF.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        pwd = QString::fromUtf8(line);
        // The raw bytes are overwritten with zeros once they have been copied into pwd.
        line.fill('\0');
    } else if (name.compare(TAnyDBData::adminLoginUser(), Qt::CaseInsensitive) == 0) {
        // The console's own administrative login: its password is a setting.
        pwd = Secrets::value(Secrets::AdminLoginPassword);
    } else if (!m_io.promptPassword(QStringLiteral("Password for %1: ").arg(name), &pwd)) {
        // A failure is not cached, so the next call tries again.
        m_io.error(QStringLiteral("zubvantryctl: a password is needed for %1: give --password-file FILE or run on "
                                  "a terminal")
                       .arg(name));
        return false;
    }
    m_loginUser = name;
    m_loginPassword = pwd.toUtf8();
    m_haveLogin = true;
    *user = name;
    *password = pwd;
    return true;
}

QString CtlContext::backendName(int driver)
{
    // A driver value not listed here comes back as its number in text.
    switch (driver) {
    case dtFirebird: return QStringLiteral("Firebird");
    case dtMSSQL: return QStringLiteral("MS SQL");
    case dtSQLite: return QStringLiteral("SQLite");
    case dtMySQL: return QStringLiteral("MySQL/MariaDB");
    }
    return QString::number(driver);
}

bool CtlContext::missingSQLiteFile(TDriverType driver, const QString &location)
{
    return driver == dtSQLite && !QFileInfo::exists(location);
}

void CtlContext::streamRows(TAnyDBData &dm)
{
    dm.StreamMainQueryRows();
}

int CtlContext::exitForOpenResult(int result)
{
    // The three schema mismatches share one status, and any other non-Ok result is a general
    // failure.
    switch (result) {
    case TAnyDBData::orOk: return CtlExit::Ok;
    case TAnyDBData::orLoginRejected: return CtlExit::LoginRejected;
    case TAnyDBData::orClientOutdated:
    case TAnyDBData::orUpdateNeeded:
    case TAnyDBData::orCreateNeeded: return CtlExit::Version;
    default: return CtlExit::Failed;
    }
}

QString CtlContext::openFailureText(const QString &what, const QString &location, int result, const TAnyDBData &dm)
{
    // Each message starts with what and location; for example, what "registry" with a rejected
    // login gives "registry <location>: login rejected: <database error>". The schema cases show
    // the database's version as text.
    switch (result) {
    case TAnyDBData::orOk:
        return QString();
    case TAnyDBData::orLoginRejected:
        return QStringLiteral("%1 %2: login rejected: %3").arg(what, location, dm.LastDBError());
    case TAnyDBData::orClientOutdated:
        return QStringLiteral("%1 %2: the database (schema %3) is newer than this program")
            .arg(what, location, intToVersionText(dm.DBVersion()));
    case TAnyDBData::orUpdateNeeded:
        return QStringLiteral("%1 %2: the database (schema %3) is outdated; bring it forward with 'zubvantryctl "
                              "schema upgrade'")
            .arg(what, location, intToVersionText(dm.DBVersion()));
    case TAnyDBData::orCreateNeeded:
        return QStringLiteral("%1 %2: the database (schema %3) is too old to be upgraded; it must be created anew")
            .arg(what, location, intToVersionText(dm.DBVersion()));
    default:
        return QStringLiteral("%1 %2: cannot open: %3").arg(what, location, dm.LastDBError());
    }
}

int CtlContext::openRegistry(TAnyDBData &dm, bool canUpdate)
{
    // Without a registry location, nothing is opened and no login is asked for.
    if (!configured())
        return notConfigured();
    QString user;
    QString password;
    // When no login is available (an unreadable password file, or no terminal), the status is a
    // usage problem rather than a rejected login.
    if (!adminLogin(&user, &password))
        return CtlExit::Usage;
    const QString location = m_settings.LicenseDBLocation;
    const int r = dm.OpenLicenseDatabase(location, TAnyDBData::LicenseVersion, user, password, FirebirdAdminRole,
                                         m_settings.DoOsAuth, driver(), false, canUpdate);
    // Every result other than orOk is reported here, so callers only need to pass on the returned
    // status.
    if (r != TAnyDBData::orOk)
        m_io.error(QStringLiteral("zubvantryctl: ") + openFailureText(QStringLiteral("registry"), location, r, dm));
    return exitForOpenResult(r);
}

int CtlContext::openPhrases(TAnyDBData &dm, const QString &location, bool canUpdate)
{
    // The file check comes before the login, so a missing file never costs a password prompt.
    if (missingSQLiteFile(driver(), location)) {
        m_io.error(QStringLiteral("zubvantryctl: phrases %1: no such file").arg(location));
        return CtlExit::NotFound;
    }
    QString user;
    QString password;
    if (!adminLogin(&user, &password))
        return CtlExit::Usage;
    const int r = dm.OpenPhrasesDatabase(location, FirebirdAdminRole, m_settings.DoOsAuth, driver(), false, canUpdate, user,
                                         password);
    if (r != TAnyDBData::orOk)
        m_io.error(QStringLiteral("zubvantryctl: ") + openFailureText(QStringLiteral("phrases"), location, r, dm));
    return exitForOpenResult(r);
}

int CtlContext::openStats(TAnyDBData &dm, const QString &location)
{
    if (missingSQLiteFile(driver(), location)) {
        m_io.error(QStringLiteral("zubvantryctl: statistics %1: no such file").arg(location));
        return CtlExit::NotFound;
    }
    QString user;
    QString password;
    if (!adminLogin(&user, &password))
        return CtlExit::Usage;
    // The argument that openPhrases fills with canUpdate is always false here, so the statistics
    // database is never opened with leave to update its schema.
    const int r = dm.OpenStatsDatabase(location, TAnyDBData::StatsVersion, user, password, FirebirdAdminRole,
                                       m_settings.DoOsAuth, driver(), false, false);
    if (r != TAnyDBData::orOk)
        m_io.error(QStringLiteral("zubvantryctl: ") + openFailureText(QStringLiteral("statistics"), location, r, dm));
    return exitForOpenResult(r);
}
