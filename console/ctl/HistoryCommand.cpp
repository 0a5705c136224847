/*
 * Runs the three history verbs: run() parses and checks every option first, then opens the phrases
 * database once to read the history statistics and the stored limits, and closes it again. stats
 * only prints what was read, as text lines or as one JSON object. trim and limit then act through
 * a fresh data module, whose TrimHistory and StoreHistoryLimit calls take the location, login kind
 * and back-end themselves. limit stores each limit given and trims right after storing it. Usage
 * errors return before any database is touched.
 */
#include "HistoryCommand.h"

#include "AnyDBDataU.h"
#include "CtlArgs.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "CtlTable.h"
#include "HistoryRules.h"
#include "ZubExceptions.h"

#include <optional>

using Limit = TAnyDBData::THistoryLimit;

HistoryCommand::HistoryCommand(CtlContext &context)
    : m_ctx(context)
{
}

QString HistoryCommand::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl history stats [--json]\n"
        "       zubvantryctl history trim (--keep N | --days D)\n"
        "       zubvantryctl history limit [--keep N|off] [--days D|off] [--yes]\n"
        "\n"
        "The phrase history of the phrases database and its limits, as the console's Phrases page\n"
        "shows them. N and D run from 1 to 32767.\n"
        "\n"
        "  stats        phrases with history, history entries, and the stored limits (0: none)\n"
        "  trim         delete once all but the newest N entries of every phrase (--keep), or the\n"
        "               entries older than D days (--days); nothing is stored\n"
        "  limit        store the limit, where clients read it too, and delete the surplus at once;\n"
        "               'off' stores no limit and deletes nothing\n"
        "  --yes        limit: confirm the deletion when there is history (the console asks)\n"
        "  --json       stats: one JSON object\n"
        "  --user NAME, --password-file FILE   the administrator's login\n");
}

int HistoryCommand::run(const QStringList &argv)
{
    CtlIo &io = m_ctx.io();
    if (argv.isEmpty() || argv.contains(QStringLiteral("--help")) || argv.contains(QStringLiteral("-h"))) {
        io.out() << help();
        // Having no arguments at all is a usage error that still prints the help; an explicit
        // --help or -h succeeds.
        return argv.isEmpty() ? CtlExit::Usage : CtlExit::Ok;
    }
    const QString verb = argv.first();
    const QString prefix = QStringLiteral("zubvantryctl history %1: ").arg(verb);
    // Options are parsed before the verb is checked; keep, days, user and password-file take
    // values, json and yes are flags, and -y stands for --yes.
    CtlArgs args(argv.mid(1),
                 {QStringLiteral("keep"), QStringLiteral("days"), QStringLiteral("user"), QStringLiteral("password-file")},
                 {QStringLiteral("json"), QStringLiteral("yes")}, {{QLatin1Char('y'), QStringLiteral("yes")}});
    if (verb != QLatin1String("stats") && verb != QLatin1String("trim") && verb != QLatin1String("limit")) {
        io.error(QStringLiteral("zubvantryctl history: unknown command '%1' (see 'zubvantryctl history --help')").arg(verb));
        return CtlExit::Usage;
    }
    if (!args.ok() || !args.operands().isEmpty()) {
        io.error(prefix + (args.ok() ? QStringLiteral("unexpected operand '%1'").arg(args.operands().first())
                                     : args.errorText()));
        return CtlExit::Usage;
    }
    // The two limits asked for: a value, or 0 for "off" (limit only).
    std::optional<int> keep;
    std::optional<int> days;
    // Each pair binds an option name to the optional it fills, so both limits share one parse; a
    // limit not given stays empty, which the checks below tell apart from 0.
    for (const auto &[name, target] : {std::pair{QStringLiteral("keep"), &keep}, std::pair{QStringLiteral("days"), &days}}) {
        if (!args.isSet(name))
            continue;
        if (verb == QLatin1String("stats")) {
            io.error(prefix + QStringLiteral("option '--%1' does not apply here").arg(name));
            return CtlExit::Usage;
        }
        // Only limit accepts 'off', in any letter case, and turns it into 0; under trim the same
        // word reaches intValue and fails there as a usage error.
        if (verb == QLatin1String("limit") && args.value(name).compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
            *target = 0;
            continue;
        }
        int v = 0;
        // Values that are not numbers or lie outside HistoryRules' MinLimit..MaxLimit are rejected
        // with CtlArgs' own error text.
        if (!args.intValue(name, &v, HistoryRules::MinLimit, HistoryRules::MaxLimit)) {
            io.error(prefix + args.errorText());
            return CtlExit::Usage;
        }
        *target = v;
    }
    // Comparing the two has_value() results rejects both bad cases at once: trim --keep 5 --days
    // 30 gives true == true, and a bare trim gives false == false.
    if (verb == QLatin1String("trim") && keep.has_value() == days.has_value()) {
        io.error(prefix + QStringLiteral("give either --keep N or --days D"));
        return CtlExit::Usage;
    }
    if (verb == QLatin1String("limit") && !keep && !days) {
        io.error(prefix + QStringLiteral("give --keep and/or --days"));
        return CtlExit::Usage;
    }
    if (args.isSet(QStringLiteral("json")) && verb != QLatin1String("stats")) {
        io.error(prefix + QStringLiteral("option '--json' does not apply here"));
        return CtlExit::Usage;
    }

    m_ctx.setUser(args.value(QStringLiteral("user")));
    m_ctx.setPasswordFile(args.value(QStringLiteral("password-file")));
    if (!m_ctx.configured())
        return m_ctx.notConfigured();
    const ConsoleSettings &s = m_ctx.settings();
    const QString location = s.PhrasesDBLocation;

    TAnyDBData::THistoryStatistics stats;
    std::optional<TAnyDBData::THistoryLimits> limits;
    {
        TAnyDBData dm;
        if (const int r = m_ctx.openPhrases(dm, location); r != CtlExit::Ok)
            return r;
        try {
            // Every verb needs the statistics (limit reads the entry count for its confirmation),
            // so failing to read them fails the command.
            stats = dm.ReadHistoryStatistics();
        } catch (const EZubDBError &e) {
            io.error(QStringLiteral("zubvantryctl: phrases %1: %2").arg(location, e.message()));
            return CtlExit::Failed;
        }
        // A database that cannot be read for its limits shows none stored.
        try {
            limits = dm.ReadHistoryLimits();
        } catch (const EZubDBError &) {
        }
    }
    QTextStream &out = io.out();
    const TDriverType driver = m_ctx.driver();
    if (verb == QLatin1String("stats")) {
        // A Firebird phrases database keeps the count limit (in its files
        // rows) but no age limit.
        auto stored = [&](Limit limit, int value) -> std::optional<int> {
            // A limit counts as stored only when the limits were read and the back-end can hold
            // that kind of limit; otherwise it shows as not stored rather than as 0.
            if (!limits || !TAnyDBData::HistoryLimitStorable(limit, driver))
                return std::nullopt;
            return value;
        };
        const std::optional<int> keepStored = stored(Limit::Count, limits ? limits->historyNum : 0);
        const std::optional<int> daysStored = stored(Limit::Days, limits ? limits->historyDays : 0);
        // Three outcomes: empty gives 'not stored in this database', 0 gives 'no limit', and 30
        // gives '30'.
        auto limitText = [](std::optional<int> value) {
            return !value ? QStringLiteral("not stored in this database")
                   : *value > 0 ? QString::number(*value)
                                : QStringLiteral("no limit");
        };
        // An empty value becomes an invalid QVariant, CtlTable's null field value, e.g.
        // {"phrasesWithHistory":4,"historyEntries":57,"keep":10,"days":null} when only the count
        // limit is stored.
        auto jsonValue = [](std::optional<int> value) { return value ? QVariant(*value) : QVariant(); };
        if (args.isSet(QStringLiteral("json"))) {
            out << "{\"phrasesWithHistory\":" << stats.phraseCount << ",\"historyEntries\":" << stats.historyCount
                << ",\"keep\":";
            CtlTable::writeJsonValue(out, jsonValue(keepStored));
            out << ",\"days\":";
            CtlTable::writeJsonValue(out, jsonValue(daysStored));
            out << "}\n";
        } else {
            out << "phrases with history: " << stats.phraseCount << '\n'
                << "history entries: " << stats.historyCount << '\n'
                << "keep: " << limitText(keepStored) << '\n'
                << "days: " << limitText(daysStored) << '\n';
        }
        io.flush();
        return CtlExit::Ok;
    }

    // Changes go through the data module's second connection on the phrase
    // database, as the console's do.
    TAnyDBData dm;
    auto trim = [&](Limit limit, int value) {
        // A negative count means failure: the data module's last error is shown and false
        // returned. Otherwise trim --keep 10 that deletes 42 entries prints 'removed 42 (keep
        // 10)'.
        const int removed = dm.TrimHistory(location, s.DoOsAuth, driver, limit, value);
        if (removed < 0) {
            io.error(QStringLiteral("zubvantryctl: phrases %1: %2").arg(location, dm.LastDBError()));
            return false;
        }
        out << "removed " << removed << (limit == Limit::Count ? " (keep " : " (days ") << value << ")\n";
        return true;
    };
    if (verb == QLatin1String("trim")) {
        // The check above leaves exactly one of the two set, so the one dereferenced here is
        // always present.
        const bool ok = keep ? trim(Limit::Count, *keep) : trim(Limit::Days, *days);
        io.flush();
        return ok ? CtlExit::Ok : CtlExit::Failed;
    }

    // limit: the console asks before a limit deletes history.
    const bool deletes = (keep && *keep > 0) || (days && *days > 0);
    // With no history entries nothing can be lost and no confirmation is needed; otherwise a
    // missing --yes stops before anything is stored.
    if (deletes && stats.historyCount > 0 && !args.isSet(QStringLiteral("yes"))) {
        io.error(prefix + QStringLiteral("the limit deletes history entries at once: confirm with --yes"));
        return CtlExit::Usage;
    }
    bool ok = true;
    // The count limit goes first, then the age limit, each one stored and trimmed before the next.
    for (const auto &[limit, value] : {std::pair{Limit::Count, keep}, std::pair{Limit::Days, days}}) {
        if (!value)
            continue;
        const char *name = limit == Limit::Count ? "keep" : "days";
        if (dm.StoreHistoryLimit(location, s.DoOsAuth, driver, limit, *value) < 0) {
            // As in the console, the surplus goes all the same.
            io.error(QStringLiteral("zubvantryctl: phrases %1: the limit could not be stored: %2")
                         .arg(location, dm.LastDBError()));
            ok = false;
        } else {
            out << "limit " << name << ' ' << (*value > 0 ? QString::number(*value) : QStringLiteral("off")) << '\n';
        }
        // Trimming runs for every positive limit whether or not storing it succeeded; a failure of
        // either only marks the result.
        if (*value > 0 && !trim(limit, *value))
            ok = false;
    }
    io.flush();
    // Any failed store or trim makes the exit status Failed, even when the other limit went
    // through.
    return ok ? CtlExit::Ok : CtlExit::Failed;
}
