/*
 * Gives a client login access to the console's databases and takes it away again. Target gathers
 * the driver, the database locations and the administrator's login from the settings. grant and
 * withdraw return an empty text on success, else a numbered message. On MS SQL the server login is
 * created before the rights are granted, and deleted after they are revoked.
 */
#include "AccessUsersActions.h"

#include "AnyDBDataU.h"
#include "ConsoleSettings.h"
#include "DiscoveryProtocol.h"
#include "SqlUtils.h"
#include "TextFormat.h"

AccessUsersActions::Target AccessUsersActions::Target::fromSettings(const ConsoleSettings &settings)
{
    Target t;
    t.driver = TDriverType(settings.DBDriver);
    t.registryLocation = settings.LicenseDBLocation;
    // Phrases and statistics are addressed as the clients see them; an empty StatsDBLocation means
    // there is no statistics database.
    t.phrasesLocation =
        Discovery::clientFacingLocation(settings.PhrasesDBLocation, QStringLiteral("zubphrases"), settings.DBDriver);
    t.statsLocation = settings.StatsDBLocation.isEmpty()
                          ? QString()
                          : Discovery::clientFacingLocation(settings.StatsDBLocation, QStringLiteral("zubstats"),
                                                            settings.DBDriver);
    QString database = settings.LicenseDBLocation;
    // The server is taken from a copy of the registry location, so the settings are not passed to
    // splitLocation.
    t.server = splitLocation(database);
    // The rights are changed with the login the console itself works with.
    t.adminName = settings.AdminUserName;
    t.adminPassword = settings.adminPassword();
    t.osAuth = settings.DoOsAuth;
    return t;
}

namespace {

// The registry, the phrases and, when there is one, the statistics database.
QStringList databases(const AccessUsersActions::Target &target)
{
    QStringList out{target.registryLocation, target.phrasesLocation};
    if (!target.statsLocation.isEmpty())
        out << target.statsLocation;
    return out;
}

} // namespace

AccessUsersActions::AccessUsersActions(TAnyDBData *dm) : m_dm(dm) {}

QString AccessUsersActions::grant(const Target &target, const QString &name)
{
    // On MS SQL the server login must exist before any database can grant it rights.
    if (target.driver == dtMSSQL) {
        bool created = false;
        QString reason;
        try {
            created = m_dm->CreateUser(QString(), QString(), name, QString(), target.server, true, false, dtMSSQL);
            // LastDBError is read after every call but used only when the login was not created.
            reason = m_dm->LastDBError();
        } catch (const DbException &e) {
            reason = e.message();
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        }
        if (!created)
            return numberedText(473, {name, reason});
    }
    // Stops at the first database that refuses and names it in message 474; databases granted
    // before it keep their rights.
    for (const QString &location : databases(target)) {
        // Client accounts get the clients' rights only, never the
        // administrator's.
        if (!m_dm->GrantAccessToUser(location, target.adminName, target.adminPassword, name, false, target.osAuth,
                                     target.driver))
            return numberedText(474, {name, location});
    }
    return QString();
}

QString AccessUsersActions::withdraw(const Target &target, const QString &name)
{
    for (const QString &location : databases(target)) {
        // Every database is tried in turn, whether or not an earlier one failed.
        try {
            m_dm->RevokeAccessFromUser(location, target.adminName, target.adminPassword, name, true, target.osAuth,
                                       target.driver);
        } catch (const std::exception &) {
            // Ignored: what can be taken is taken, the login goes next.
        }
    }
    // On MS SQL the server login is deleted only after its rights are revoked; a failure there is
    // reported as message 440 with the database error.
    if (target.driver == dtMSSQL && !m_dm->DeleteDBUser(QString(), name, target.server, target.osAuth, dtMSSQL))
        return numberedText(440, {name, m_dm->LastDBError()});
    return QString();
}
