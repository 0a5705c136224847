/*
 * Creates the embedded installation's three Firebird databases in one folder and points the
 * settings at them. install() makes the folder, then runs the registry, phrases and statistics
 * creations in that order, each through its own data module. It stops at the first creation that
 * neither succeeds nor finds its database already there, or at any exception. Only after all three
 * pass does it change the Server settings and write them.
 */
#include "EmbeddedInstall.h"

#include "AnyDBDataU.h"
#include "AppPaths.h"
#include "ConsoleSettings.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString inFolder(const QString &folder, const char *file)
{
    return QDir(folder).filePath(QLatin1String(file));
}

} // namespace

QString EmbeddedInstall::defaultFolder()
{
    return AppPaths::normalEmbeddedDatabases(QProcessEnvironment::systemEnvironment(), QDir::homePath());
}

QString EmbeddedInstall::registryFile(const QString &folder)
{
    return inFolder(folder, "zublicense.fdb");
}

QString EmbeddedInstall::phrasesFile(const QString &folder)
{
    return inFolder(folder, "zubphrases.fdb");
}

QString EmbeddedInstall::statsFile(const QString &folder)
{
    return inFolder(folder, "zubstats.fdb");
}

bool EmbeddedInstall::install(ConsoleSettings &settings, QString *error, const QString &folder)
{
    // An empty folder means defaultFolder(), so callers may pass nothing.
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    // Stores the reason only when the caller gave a place for it, and always gives false, so each
    // failure path is one return.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // mkpath also succeeds when the folder already exists, so a second install reaches the
    // creations.
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("Cannot create the folder %1").arg(dir));

    const QString admin = TAnyDBData::adminLoginUser();
    const QString password = TAnyDBData::adminLoginPassword();
    const QString registry = registryFile(dir);
    const QString phrases = phrasesFile(dir);
    const QString stats = statsFile(dir);
    try {
        // Each creation leaves an existing database as it is (result 7).
        auto ok = [](int r) { return r == TAnyDBData::orOk || r == TAnyDBData::orAlreadyExists; };
        {
            // Each data module lives only in its own block, so it is destroyed before the next
            // creation starts.
            TAnyDBData dm;
            if (!ok(dm.CreateLicenseDatabase(registry, TAnyDBData::LicenseVersion, admin, password, false, dtFirebird)))
                return fail(dm.LastDBError());
        }
        {
            TAnyDBData dm;
            if (!ok(dm.CreatePhrasesDatabase(phrases, TAnyDBData::PhrasesVersion, admin, password, false, dtFirebird,
                                             true)))
                return fail(dm.LastDBError());
        }
        {
            TAnyDBData dm;
            if (!ok(dm.CreateStatsDatabase(stats, TAnyDBData::StatsVersion, admin, password, false, dtFirebird)))
                return fail(dm.LastDBError());
        }
    } catch (const EZubDBError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }

    settings.LicenseDBLocation = registry;
    settings.PhrasesDBLocation = phrases;
    settings.StatsDBLocation = stats;
    settings.DBDriver = dtFirebird;
    settings.DoOsAuth = false;
    // The console connects as its own administrative login with the fixed
    // password of that login.
    settings.AdminUserName = admin;
    // A failed write leaves the new locations in the settings object, with the reason taken from
    // errorString().
    if (!settings.write())
        return fail(settings.errorString());
    return true;
}
