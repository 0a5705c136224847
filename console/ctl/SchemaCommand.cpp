/*
 * Checks the schema version of the phrases, statistics and registry databases, and with upgrade
 * raises it. run() validates the options, then either takes one phrases database from --phrases
 * (overwriting the settings in memory and clearing the other two locations) or uses the configured
 * ones. It gets the administrator login unless the back-end is SQLite. An ExistingDatabaseCheck
 * built from that target performs the upgrades, and its trace and every data module's log go to
 * standard error. The handle lambda opens each database without upgrading, prints one state line,
 * upgrades after one shared confirmation, reopens to verify, and folds each outcome into the exit
 * status.
 */
#include "SchemaCommand.h"

#include "AnyDBDataU.h"
#include "CtlArgs.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "CtlSchemaUi.h"
#include "ExistingDatabaseCheck.h"
#include "SqlUtils.h"
#include "VersionNumbers.h"

#include <algorithm>
#include <functional>

SchemaCommand::SchemaCommand(CtlContext &context)
    : m_ctx(context)
{
}

QString SchemaCommand::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl schema check [--phrases LOCATION [--driver D] [--os-auth]]\n"
        "       zubvantryctl schema upgrade [--yes] [--phrases LOCATION [--driver D] [--os-auth]]\n"
        "\n"
        "The schema versions of the phrases, statistics and registry databases, and their upgrade\n"
        "to this program's versions (the console's check of existing databases). One line per\n"
        "database: 'STATE name: location, schema VERSION', STATE one of current, outdated, newer,\n"
        "upgraded, failed. The upgrade's log goes to standard error.\n"
        "\n"
        "  --yes               upgrade without asking (without it, the terminal asks; without a\n"
        "                      terminal nothing is upgraded)\n"
        "  --phrases LOCATION  only this phrases database, without the settings (a SQLite file\n"
        "                      included); server databases as SERVER:DATABASE\n"
        "  --driver D          its back-end: firebird, mssql, sqlite, mysql (or 0 to 3); default:\n"
        "                      the settings' back-end\n"
        "  --os-auth           log in with the operating system's account\n"
        "  --user NAME, --password-file FILE   the administrator's login\n"
        "\n"
        "Exit status: 0 every database current (or upgraded), 6 a database outdated or newer, 1 a\n"
        "database failed to open or to upgrade.\n");
}

// Matches the lower-cased text against names, aliases and the digits 0 to 3, so 'MariaDB' gives
// dtMySQL; anything else gives -1, which run() reports as an unknown back-end.
int SchemaCommand::parseDriver(const QString &text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("firebird") || t == QLatin1String("fb") || t == QLatin1String("0"))
        return dtFirebird;
    if (t == QLatin1String("mssql") || t == QLatin1String("sqlserver") || t == QLatin1String("1"))
        return dtMSSQL;
    if (t == QLatin1String("sqlite") || t == QLatin1String("2"))
        return dtSQLite;
    if (t == QLatin1String("mysql") || t == QLatin1String("mariadb") || t == QLatin1String("3"))
        return dtMySQL;
    return -1;
}

int SchemaCommand::run(const QStringList &argv)
{
    CtlIo &io = m_ctx.io();
    if (argv.isEmpty() || argv.contains(QStringLiteral("--help")) || argv.contains(QStringLiteral("-h"))) {
        io.out() << help();
        return argv.isEmpty() ? CtlExit::Usage : CtlExit::Ok;
    }
    const QString verb = argv.first();
    const QString prefix = QStringLiteral("zubvantryctl schema %1: ").arg(verb);
    if (verb != QLatin1String("check") && verb != QLatin1String("upgrade")) {
        io.error(QStringLiteral("zubvantryctl schema: unknown command '%1' (see 'zubvantryctl schema --help')").arg(verb));
        return CtlExit::Usage;
    }
    CtlArgs args(argv.mid(1),
                 {QStringLiteral("phrases"), QStringLiteral("driver"), QStringLiteral("user"),
                  QStringLiteral("password-file")},
                 {QStringLiteral("yes"), QStringLiteral("os-auth")}, {{QLatin1Char('y'), QStringLiteral("yes")}});
    // Any operand is refused; for a parse error CtlArgs' own text is shown.
    if (!args.ok() || !args.operands().isEmpty()) {
        io.error(prefix + (args.ok() ? QStringLiteral("unexpected operand '%1'").arg(args.operands().first())
                                     : args.errorText()));
        return CtlExit::Usage;
    }
    const bool single = args.isSet(QStringLiteral("phrases"));
    // --driver and --os-auth only describe the database named by --phrases, so without it they are
    // a usage error.
    if (!single && (args.isSet(QStringLiteral("driver")) || args.isSet(QStringLiteral("os-auth")))) {
        io.error(prefix + QStringLiteral("--driver and --os-auth go with --phrases LOCATION"));
        return CtlExit::Usage;
    }
    if (args.isSet(QStringLiteral("yes")) && verb != QLatin1String("upgrade")) {
        io.error(prefix + QStringLiteral("option '--yes' does not apply here"));
        return CtlExit::Usage;
    }
    m_ctx.setUser(args.value(QStringLiteral("user")));
    m_ctx.setPasswordFile(args.value(QStringLiteral("password-file")));

    // The settings are changed in place: the target and the open calls below read these fields, so
    // the single-database values replace the configured ones for this run.
    ConsoleSettings &s = m_ctx.settings();
    if (single) {
        // One database named here: nothing else of the settings applies.
        int driver = s.DBDriver;
        // Without --driver the configured back-end stays.
        if (args.isSet(QStringLiteral("driver"))) {
            driver = parseDriver(args.value(QStringLiteral("driver")));
            if (driver < 0) {
                io.error(prefix + QStringLiteral("unknown back-end '%1'").arg(args.value(QStringLiteral("driver"))));
                return CtlExit::Usage;
            }
        }
        s.DBDriver = driver;
        s.DoOsAuth = args.isSet(QStringLiteral("os-auth"));
        s.PhrasesDBLocation = args.value(QStringLiteral("phrases"));
        // Emptying the other two locations makes handle() skip the statistics and registry
        // databases.
        s.StatsDBLocation.clear();
        s.LicenseDBLocation.clear();
        // The check comes after the assignment, so it catches --phrases given an empty value.
        if (s.PhrasesDBLocation.isEmpty()) {
            io.error(prefix + QStringLiteral("--phrases needs a location"));
            return CtlExit::Usage;
        }
    } else if (!m_ctx.configured()) {
        return m_ctx.notConfigured();
    }

    const TDriverType driver = m_ctx.driver();
    QString user;
    QString password;
    // A SQLite file needs no login.
    if (driver != dtSQLite && !m_ctx.adminLogin(&user, &password))
        return CtlExit::Usage;

    CtlSchemaUi ui(io);
    ExistingDatabaseCheck::Target target;
    target.phrasesLocation = s.PhrasesDBLocation;
    target.statsLocation = s.StatsDBLocation;
    target.licenseLocation = s.LicenseDBLocation;
    target.adminUser = user;
    target.adminPassword = password;
    target.osAuth = s.DoOsAuth;
    target.driver = driver;
    // ui goes to the check, and handle() resets it, sets its answer and reads failed() from it
    // around each upgrade.
    ExistingDatabaseCheck check(target, nullptr, ui);
    check.setTrace([&io](const QString &line) { io.error(QStringLiteral("zubvantryctl: ") + line); });
    // Every data module the check creates forwards its OnLog messages to standard error, which is
    // where the upgrade's log appears.
    check.setDataModuleFactory([&io] {
        auto dm = std::make_unique<TAnyDBData>();
        QObject::connect(dm.get(), &TAnyDBData::OnLog, dm.get(), [&io](QObject *, const QString &message, bool) {
            io.error(QStringLiteral("zubvantryctl: ") + message);
        });
        return dm;
    });

    // Each database: its version as it opens without an upgrade (never
    // created), then, when asked for, the upgrade.
    const QString role = FirebirdAdminRole;
    int status = CtlExit::Ok;
    // Keeps the worst outcome: Ok gives way to anything, Version gives way to any other code, and
    // any other code stays. Version then Failed gives Failed; Failed then Version stays Failed;
    // NotFound then Failed stays NotFound.
    auto worse = [&status](int r) {
        // A failure outranks a version mismatch.
        if (r == CtlExit::Ok)
            return;
        if (status == CtlExit::Ok || (status == CtlExit::Version && r != CtlExit::Version))
            status = r;
    };
    // One question covers all databases: the first outdated one asks, and its answer is reused for
    // the rest.
    bool asked = false;
    bool answer = false;
    QTextStream &out = io.out();
    auto handle = [&](const QString &name, const QString &location, int expected,
                      const std::function<int(TAnyDBData &)> &open, const std::function<bool()> &upgrade) {
        // An empty location produces no line and leaves the status as it is.
        if (location.isEmpty())
            return;
        // A missing SQLite file is reported as failed with NotFound before any open is tried.
        if (CtlContext::missingSQLiteFile(driver, location)) {
            out << "failed " << name << ": " << location << ", no such file\n";
            worse(CtlExit::NotFound);
            return;
        }
        int result = 0;
        int version = 0;
        QString error;
        {
            // The module lives only in this block: version and error are copied out, so the
            // database is closed again before an upgrade opens it.
            TAnyDBData dm;
            result = open(dm);
            version = dm.DBVersion();
            error = dm.LastDBError();
        }
        const QString expectedText = intToVersionText(expected);
        // Only orUpdateNeeded goes on toward the upgrade; every other result ends this database
        // here with its line.
        switch (result) {
        case TAnyDBData::orOk:
            out << "current " << name << ": " << location << ", schema " << intToVersionText(version) << '\n';
            return;
        case TAnyDBData::orClientOutdated:
            out << "newer " << name << ": " << location << ", schema " << intToVersionText(version)
                << ", this program " << expectedText << '\n';
            worse(CtlExit::Version);
            return;
        case TAnyDBData::orUpdateNeeded:
            break;
        case TAnyDBData::orCreateNeeded:
            out << "failed " << name << ": " << location << ", schema " << intToVersionText(version)
                << " is too old to be upgraded; create it anew\n";
            worse(CtlExit::Version);
            return;
        default:
            out << "failed " << name << ": " << location << ", " << error << '\n';
            // Other open results get their exit code from CtlContext::exitForOpenResult and their
            // text from the data module's last error.
            worse(CtlContext::exitForOpenResult(result));
            return;
        }
        // check stops at reporting; only upgrade goes further.
        if (verb == QLatin1String("check")) {
            out << "outdated " << name << ": " << location << ", schema " << intToVersionText(version)
                << ", this program " << expectedText << '\n';
            worse(CtlExit::Version);
            return;
        }
        if (!asked) {
            asked = true;
            answer = args.isSet(QStringLiteral("yes"))
                     || io.askYesNo(QStringLiteral("Upgrade the outdated databases to this program's schema?"));
        }
        // A declined upgrade leaves the database as it was and counts as a version mismatch.
        if (!answer) {
            out << "outdated " << name << ": " << location << ", schema " << intToVersionText(version)
                << ", this program " << expectedText << " (not upgraded: confirm with --yes)\n";
            worse(CtlExit::Version);
            return;
        }
        // Standard output is flushed first, so the state lines already written come before the
        // upgrade's log on standard error.
        out.flush();
        ui.reset();
        // The user already agreed above, so ui is reset and set to answer yes before each upgrade.
        ui.setAnswer(true);
        // The upgrade's own return value is not used; success is judged by ui.failed() and by
        // reopening the database.
        upgrade();
        int after = 0;
        int reopened = 0;
        {
            TAnyDBData dm;
            // The database is reopened without an upgrade, only to read the schema version the
            // upgrade left.
            reopened = open(dm);
            after = dm.DBVersion();
        }
        // A statistics database keeps its version number (it has no steps).
        if (ui.failed() || (reopened != TAnyDBData::orOk && reopened != TAnyDBData::orUpdateNeeded)) {
            out << "failed " << name << ": " << location << ", schema " << intToVersionText(after)
                << ", the upgrade did not finish\n";
            worse(CtlExit::Failed);
        } else {
            // For example 'upgraded phrases: data/phrases.db, schema 17.0.0 -> 18.0.0'.
            out << "upgraded " << name << ": " << location << ", schema " << intToVersionText(version) << " -> "
                << intToVersionText(after) << '\n';
        }
    };

    // The databases are handled in this fixed order (phrases, statistics, registry), so the
    // confirmation, if asked, comes at the first outdated one in it.
    handle(QStringLiteral("phrases"), s.PhrasesDBLocation, TAnyDBData::PhrasesVersion,
           [&](TAnyDBData &dm) {
               return int(dm.OpenPhrasesDatabase(s.PhrasesDBLocation, role, s.DoOsAuth, driver, false, false, user,
                                                 password));
           },
           [&] { return check.checkPhrases(); });
    handle(QStringLiteral("statistics"), s.StatsDBLocation, TAnyDBData::StatsVersion,
           [&](TAnyDBData &dm) {
               return int(dm.OpenStatsDatabase(s.StatsDBLocation, TAnyDBData::StatsVersion, user, password, role,
                                               s.DoOsAuth, driver, false, false));
           },
           [&] { return check.checkStats(); });
    handle(QStringLiteral("registry"), s.LicenseDBLocation, TAnyDBData::LicenseVersion,
           [&](TAnyDBData &dm) {
               return int(dm.OpenLicenseDatabase(s.LicenseDBLocation, TAnyDBData::LicenseVersion, user, password,
                                                 role, s.DoOsAuth, driver, false, false));
           },
           [&] { return check.checkRegistry(); });
    io.flush();
    // 0 when every database was current or upgraded, CtlExit::Version for a mismatch, otherwise
    // the first failure code.
    return status;
}
