/*
 * Runs one monitoring check against the client registry. run parses the thresholds and login
 * options, opens the registry and then, when configured, the phrases and statistics databases. It
 * reads each client row once to count all, connected, blocked and outdated clients, and compares
 * two of those counts with their thresholds. Problems gather through the raise lambda, which keeps
 * the highest state and a list of texts. Every path except --help ends in finish, which writes the
 * one plugin line and returns the state as the exit status. Argument and login errors end as
 * UNKNOWN before any database is opened.
 */
#include "CheckCommand.h"

#include "AnyDBDataClients.h"
#include "AnyDBDataU.h"
#include "ClientRec.h"
#include "ClientRules.h"
#include "CtlArgs.h"
#include "CtlClientList.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "SqlUtils.h"
#include "VersionNumbers.h"
#include "ZubExceptions.h"

#include <QDateTime>

#include <algorithm>

CheckCommand::CheckCommand(CtlContext &context)
    : m_ctx(context)
{
}

QString CheckCommand::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl check [--blocked-warning N] [--blocked-critical N]\n"
        "                          [--outdated-warning N] [--outdated-critical N]\n"
        "                          [--schema-critical] [--user NAME] [--password-file FILE]\n"
        "\n"
        "A check for Nagios, Icinga and their kin: one line 'ZUBVANTRY STATE - summary | perfdata'\n"
        "and the exit status 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n"
        "\n"
        "  --blocked-warning N   WARNING when more than N clients are blocked\n"
        "  --blocked-critical N  CRITICAL when more than N clients are blocked\n"
        "  --outdated-warning N  WARNING when more than N clients run an outdated version\n"
        "  --outdated-critical N CRITICAL when more than N clients run an outdated version\n"
        "  --schema-critical     a database whose schema is not this program's is CRITICAL\n"
        "                        (WARNING without it)\n"
        "  --user NAME           log in as NAME instead of the stored administrator\n"
        "  --password-file FILE  read the password from the first line of FILE\n"
        "\n"
        "Performance data: clients, connected, blocked and outdated (counts; the thresholds given\n"
        "appear as warn;crit).\n");
}

QString CheckCommand::stateName(int state)
{
    // Any number outside 0..2 is named UNKNOWN, matching the Unknown value 3.
    switch (state) {
    case Ok: return QStringLiteral("OK");
    case Warning: return QStringLiteral("WARNING");
    case Critical: return QStringLiteral("CRITICAL");
    default: return QStringLiteral("UNKNOWN");
    }
}

int CheckCommand::thresholdState(qint64 value, qint64 warning, qint64 critical)
{
    // Critical is tested first and both tests are strict. With warning 5 and critical 10, a value
    // of 5 is OK, 6 is WARNING and 11 is CRITICAL.
    if (critical >= 0 && value > critical)
        return Critical;
    if (warning >= 0 && value > warning)
        return Warning;
    return Ok;
}

int CheckCommand::finish(int state, const QString &summary, const QString &perfdata)
{
    QString text = QStringLiteral("ZUBVANTRY %1 - %2").arg(stateName(state), summary);
    // The plugin output is one line: line breaks of database messages go.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // '|' separates the summary from the performance data, so any '|' in the summary or in a
    // database message becomes '/'. The perfdata is appended after this replacement and keeps its
    // own characters.
    text.replace(QLatin1Char('|'), QLatin1Char('/'));
    if (!perfdata.isEmpty())
        text += QStringLiteral(" | ") + perfdata;
    m_ctx.io().out() << text << '\n';
    // The line is flushed before the state goes back to the caller as the exit status.
    m_ctx.io().flush();
    return state;
}

int CheckCommand::run(const QStringList &argv)
{
    const QStringList thresholdNames{QStringLiteral("blocked-warning"), QStringLiteral("blocked-critical"),
                                     QStringLiteral("outdated-warning"), QStringLiteral("outdated-critical")};
    CtlArgs args(argv, thresholdNames + QStringList{QStringLiteral("user"), QStringLiteral("password-file")},
                 {QStringLiteral("schema-critical"), QStringLiteral("help")});
    // This is checked ahead of args.ok(). It writes the usage text instead of a plugin line and
    // returns CtlExit::Ok.
    if (args.isSet(QStringLiteral("help"))) {
        m_ctx.io().out() << help();
        return CtlExit::Ok;
    }
    if (!args.ok())
        return finish(Unknown, args.errorText());
    if (!args.operands().isEmpty())
        return finish(Unknown, QStringLiteral("unexpected operand '%1'").arg(args.operands().first()));
    // Four entries in thresholdNames order: blocked warning, blocked critical, outdated warning,
    // outdated critical. An unset one stays -1, which thresholdState treats as not set.
    QList<int> thresholds;
    for (const QString &name : thresholdNames) {
        int v = -1;
        // A given value must be an integer in 0..2147483647, so a set threshold can never be
        // mistaken for the -1 of an unset one.
        if (args.isSet(name) && !args.intValue(name, &v, 0, 2147483647))
            return finish(Unknown, args.errorText());
        thresholds << v;
    }
    // The user and password file go into the context before configured() and adminLogin() are
    // asked.
    m_ctx.setUser(args.value(QStringLiteral("user")));
    m_ctx.setPasswordFile(args.value(QStringLiteral("password-file")));
    if (!m_ctx.configured())
        return finish(Unknown, QStringLiteral("not configured: no registry location in the settings"));
    QString user;
    QString password;
    if (!m_ctx.adminLogin(&user, &password))
        return finish(Unknown, QStringLiteral("no password for the administrator"));

    const ConsoleSettings &s = m_ctx.settings();
    const TDriverType driver = m_ctx.driver();
    const QString role = FirebirdAdminRole;
    // The state for a schema mismatch is chosen once, and it is used for the registry and for both
    // other databases.
    const int schemaState = args.isSet(QStringLiteral("schema-critical")) ? Critical : Warning;
    int state = Ok;
    QStringList problems;
    // raise keeps the highest state seen, so a WARNING after a CRITICAL stays CRITICAL. It appends
    // each problem text for the summary in the order found; UNKNOWN is never raised here.
    auto raise = [&](int st, const QString &problem) {
        state = std::max(state, st);
        problems << problem;
    };

    TAnyDBData dm;
    const int r = dm.OpenLicenseDatabase(s.LicenseDBLocation, TAnyDBData::LicenseVersion, user, password, role,
                                         s.DoOsAuth, driver, false, false);
    // A registry at the wrong schema version, or one still to be created, ends the check at once
    // with the schema state, and no clients are counted.
    if (r == TAnyDBData::orUpdateNeeded || r == TAnyDBData::orClientOutdated || r == TAnyDBData::orCreateNeeded)
        return finish(schemaState, CtlContext::openFailureText(QStringLiteral("registry"), s.LicenseDBLocation, r, dm));
    // Any other failure to open the registry is CRITICAL.
    if (r != TAnyDBData::orOk)
        return finish(Critical, CtlContext::openFailureText(QStringLiteral("registry"), s.LicenseDBLocation, r, dm));
    CtlContext::streamRows(dm);

    // The other databases' schema versions.
    auto schemaOf = [&](const QString &what, const QString &location, bool phrases) {
        if (location.isEmpty())
            return;
        if (CtlContext::missingSQLiteFile(driver, location)) {
            raise(Critical, QStringLiteral("%1 %2: no such file").arg(what, location));
            return;
        }
        // Each database opens in its own TAnyDBData inside the lambda, apart from dm, which still
        // holds the registry.
        TAnyDBData other;
        const int o = phrases ? other.OpenPhrasesDatabase(location, role, s.DoOsAuth, driver, false, false, user,
                                                          password)
                              : other.OpenStatsDatabase(location, TAnyDBData::StatsVersion, user, password, role,
                                                        s.DoOsAuth, driver, false, false);
        if (o == TAnyDBData::orOk)
            return;
        // Only update-needed and client-outdated count as schema problems here. Unlike for the
        // registry, create-needed and every other failure are CRITICAL.
        const bool version = o == TAnyDBData::orUpdateNeeded || o == TAnyDBData::orClientOutdated;
        raise(version ? schemaState : Critical, CtlContext::openFailureText(what, location, o, other));
    };
    schemaOf(QStringLiteral("phrases"), s.PhrasesDBLocation, true);
    schemaOf(QStringLiteral("statistics"), s.StatsDBLocation, false);

    // One read of the client list: every count from the same rows.
    qint64 clients = 0;
    qint64 connected = 0;
    qint64 blocked = 0;
    qint64 outdated = 0;
    // A database error while reading the clients ends the check as CRITICAL with only that
    // message; any schema problems raised before are dropped.
    try {
        CtlClientList options;
        options.loadOptions(dm);
        // The newest versions load before the rows, since each row's outdated test compares
        // against them.
        const ClientRules::NewestVersions newest = options.list().newest;
        AnyDBDataClients::ReadClients(dm, [&](const AnyDBDataClients::ClientRow &row) {
            const ClientRec rec = ClientRec::fromRow(row);
            ++clients;
            connected += rec.Connected ? 1 : 0;
            blocked += rec.Blocked ? 1 : 0;
            outdated += ClientRules::isOldVersion(rec, newest) ? 1 : 0;
        });
        dm.CommitTransaction();
    } catch (const EZubDBError &e) {
        return finish(Critical, QStringLiteral("registry %1: %2").arg(s.LicenseDBLocation, e.message()));
    }

    // Entries 0 and 1 are the blocked pair. With 4 blocked clients and --blocked-warning 3, the
    // state is WARNING and the problem is "4 blocked clients".
    const int blockedState = thresholdState(blocked, thresholds[0], thresholds[1]);
    if (blockedState != Ok)
        raise(blockedState, QStringLiteral("%1 blocked clients").arg(blocked));
    // Entries 2 and 3 are the outdated pair. A count at or below every set threshold raises
    // nothing.
    const int outdatedState = thresholdState(outdated, thresholds[2], thresholds[3]);
    if (outdatedState != Ok)
        raise(outdatedState, QStringLiteral("%1 outdated clients").arg(outdated));

    // An unset threshold leaves its warn or crit field empty. With blocked 4 and only a warning of
    // 3, the field is blocked=4;3;;0.
    auto threshold = [](int v) { return v >= 0 ? QString::number(v) : QString(); };
    // clients and connected never carry thresholds: their warn, crit and max fields stay empty,
    // and the minimum is 0. Each two-argument arg fills the next two markers, %4 and %5, then %7
    // and %8.
    const QString perfdata = QStringLiteral("clients=%1;;;0 connected=%2;;;0 blocked=%3;%4;%5;0 outdated=%6;%7;%8;0")
                                 .arg(clients)
                                 .arg(connected)
                                 .arg(blocked)
                                 .arg(threshold(thresholds[0]), threshold(thresholds[1]))
                                 .arg(outdated)
                                 .arg(threshold(thresholds[2]), threshold(thresholds[3]));
    QString summary = QStringLiteral("%1 clients, %2 connected, %3 blocked, %4 outdated")
                          .arg(clients)
                          .arg(connected)
                          .arg(blocked)
                          .arg(outdated);
    // With problems, they lead the summary and the counts follow in parentheses, e.g. "ZUBVANTRY
    // WARNING - 4 blocked clients (10 clients, 7 connected, 4 blocked, 0 outdated)".
    if (!problems.isEmpty())
        summary = problems.join(QStringLiteral("; ")) + QStringLiteral(" (") + summary + QLatin1Char(')');
    return finish(state, summary, perfdata);
}
