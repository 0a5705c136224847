/*
 * Implements the clients subcommands of the control program, and run dispatches on the first
 * argument. list writes the registry's clients as a table, JSON or CSV. Without a sort, it streams
 * the rows through a pipeline thread; with a sort, it collects them and orders them as the grid
 * does. action applies block, unblock, remove, master, push-config or rights: it loads the whole
 * client list, resolves every operand to UIDs before changing anything, and drives ClientActions.
 * Hooks on ClientActions turn its dialogs into error lines or fixed answers. Results print as one
 * line per client whose state afterwards matches the request.
 */
#include "ClientsCommand.h"

#include "AnyDBDataClients.h"
#include "AnyDBDataU.h"
#include "ClientActions.h"
#include "ClientListOrder.h"
#include "ClientRules.h"
#include "ColumnTypes.h"
#include "CtlArgs.h"
#include "CtlClientList.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "CtlPipeline.h"
#include "CtlTable.h"
#include "ZubExceptions.h"

#include <QDateTime>

#include <algorithm>

#include <optional>

namespace {

// The status word of a client: the status rule's text numbers as fixed
// English words, so that scripts can rely on them.
QString statusWord(const ClientRec &rec, const QDateTime &now)
{
    // Any other text id becomes "inactive", so scripts only ever see these six words.
    switch (ClientRules::statusTextId(rec, now)) {
    case 44: return QStringLiteral("blocked");
    case 52: return QStringLiteral("attention");
    case 41: return QStringLiteral("connected");
    case 46: return QStringLiteral("local");
    case 42: return QStringLiteral("disconnected");
    default: return QStringLiteral("inactive");
    }
}

// A local date and time as ISO 8601 text ("2026-12-01T08:30:00"), as
// QDateTime::toString(Qt::ISODate) writes it, from its fields: no time-zone
// conversion and no format parsing for each of many clients.
QString isoText(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // The hand-built path covers only local times with four-digit years. Times in UTC or with an
    // offset, and years outside 1000..9999, go to Qt's own formatter.
    if (when.timeSpec() != Qt::LocalTime || d.year() < 1000 || d.year() > 9999)
        return when.toString(Qt::ISODate);
    // 19 characters are written and the length is passed explicitly, so no terminator is needed.
    char buffer[20];
    // put writes a value right-aligned into a fixed number of places, padded with zeros: month 3
    // at offset 5 gives "03". A value wider than its places would lose its high digits, which the
    // year check above rules out.
    auto put = [&buffer](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            buffer[at + i] = char('0' + value % 10);
    };
    put(0, d.year(), 4);
    buffer[4] = '-';
    put(5, d.month(), 2);
    buffer[7] = '-';
    put(8, d.day(), 2);
    buffer[10] = 'T';
    put(11, t.hour(), 2);
    buffer[13] = ':';
    put(14, t.minute(), 2);
    buffer[16] = ':';
    put(17, t.second(), 2);
    // Milliseconds are not written.
    return QString::fromLatin1(buffer, 19);
}

QList<CtlTable::Column> columns(CtlTable::Format format)
{
    // Table output has 12 columns that combine the name and shorten the rights to one letter. The
    // third field is set only for uid, timeSaved and moneySaved.
    if (format == CtlTable::Format::Table) {
        return {{QStringLiteral("uid"), QStringLiteral("UID"), true},
                {QStringLiteral("client"), QStringLiteral("CLIENT")},
                {QStringLiteral("ip"), QStringLiteral("IP")},
                {QStringLiteral("version"), QStringLiteral("VERSION")},
                {QStringLiteral("status"), QStringLiteral("STATUS")},
                {QStringLiteral("write"), QStringLiteral("W")},
                {QStringLiteral("config"), QStringLiteral("C")},
                {QStringLiteral("private"), QStringLiteral("P")},
                {QStringLiteral("master"), QStringLiteral("MASTER")},
                {QStringLiteral("timeSaved"), QStringLiteral("TIME SAVED"), true},
                {QStringLiteral("moneySaved"), QStringLiteral("MONEY SAVED"), true},
                {QStringLiteral("lastConnection"), QStringLiteral("LAST CONNECTED")}};
    }
    // JSON and CSV get 22 separate fields, each with one name for key and header. values() must
    // return its items in exactly this order.
    QList<CtlTable::Column> c;
    for (const char *key : {"uid", "domain", "computer", "user", "ip", "version", "os", "product", "status",
                            "blocked", "connected", "local", "outdated", "master", "write", "config", "private",
                            "driver", "stateInfo", "timeSaved", "moneySaved", "lastConnection"})
        c.append({QLatin1String(key), QLatin1String(key)});
    return c;
}

QList<QVariant> values(const ClientRec &rec, const ClientList &list, const QDateTime &now, CtlTable::Format format)
{
    // The master is judged against the list's root UID for both formats.
    const bool master = ClientRules::isMasterClient(rec, list.RootUID);
    if (format == CtlTable::Format::Table) {
        QString version = rec.Ver;
        if (rec.IsOldVer)
            version += QStringLiteral(" (outdated)");
        // These 12 values line up with the 12 table columns above.
        return {rec.UID,
                rec.Domain + QLatin1Char('\\') + rec.Comp + QLatin1Char('\\') + rec.User,
                rec.IP,
                version,
                statusWord(rec, now),
                rec.CanWrite,
                rec.CanConfig,
                rec.PrivateActive,
                master ? (list.DoGlobalConfig && rec.UID == list.RootUID ? QStringLiteral("pushed")
                                                                         : QStringLiteral("yes"))
                       : QString(),
                ClientRules::timeSavedText(rec.TimeSaved),
                rec.MoneySaved,
                rec.LastConnection.isValid() ? rec.LastConnection.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                             : QStringLiteral("never")};
    }
    return {rec.UID,
            rec.Domain,
            rec.Comp,
            rec.User,
            rec.IP,
            rec.Ver,
            rec.OS == 0 ? QVariant(QStringLiteral("windows")) : rec.OS == 1 ? QVariant(QStringLiteral("mac"))
                                                                            : QVariant(rec.OS),
            rec.Prod,
            statusWord(rec, now),
            rec.Blocked,
            rec.Connected,
            rec.IsLocal,
            rec.IsOldVer,
            master,
            rec.CanWrite,
            rec.CanConfig,
            rec.PrivateActive,
            rec.DrvVer,
            rec.LastStateInfo,
            rec.TimeSaved,
            rec.MoneySaved,
            rec.LastConnection.isValid() ? QVariant(isoText(rec.LastConnection)) : QVariant()};
}

// The column type a --sort key names; -1 for none.
int sortColumnType(const QString &key)
{
    // Matching ignores case, so "--sort LastConnection" works. uid and the yes/no columns are not
    // sort keys.
    static const QList<QPair<QString, int>> keys{
        {QStringLiteral("client"), ColumnTypes::Client},     {QStringLiteral("ip"), ColumnTypes::IP},
        {QStringLiteral("version"), ColumnTypes::Version},   {QStringLiteral("status"), ColumnTypes::Status},
        {QStringLiteral("timeSaved"), ColumnTypes::TimeSaved}, {QStringLiteral("moneySaved"), ColumnTypes::MoneySaved},
        {QStringLiteral("lastConnection"), ColumnTypes::LastConnected}};
    for (const auto &k : keys) {
        if (k.first.compare(key, Qt::CaseInsensitive) == 0)
            return k.second;
    }
    return -1;
}

std::optional<bool> onOff(const QString &value)
{
    const QString v = value.toLower();
    // Four spellings each way in any case. Anything else, the empty value included, gives nullopt
    // and a usage error.
    if (v == QLatin1String("on") || v == QLatin1String("yes") || v == QLatin1String("1") || v == QLatin1String("true"))
        return true;
    if (v == QLatin1String("off") || v == QLatin1String("no") || v == QLatin1String("0") || v == QLatin1String("false"))
        return false;
    return std::nullopt;
}

QString clientName(const ClientRec &rec)
{
    return rec.Domain + QLatin1Char('\\') + rec.Comp + QLatin1Char('\\') + rec.User;
}

} // namespace

ClientsCommand::ClientsCommand(CtlContext &context)
    : m_ctx(context)
{
}

QString ClientsCommand::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl clients list [--json|--csv] [--search TEXT] [--blocked] [--connected]\n"
        "                                 [--outdated] [--sort KEY [--reverse]]\n"
        "       zubvantryctl clients block|unblock CLIENT...\n"
        "       zubvantryctl clients remove [--block-connected] CLIENT...\n"
        "       zubvantryctl clients master [--off] CLIENT...\n"
        "       zubvantryctl clients push-config (CLIENT --yes | --off)\n"
        "       zubvantryctl clients rights [--write on|off] [--config on|off] [--private on|off]\n"
        "                                   (CLIENT... | --default)\n"
        "\n"
        "The registered clients of the client registry, as the console's Monitor page shows them,\n"
        "and the actions on them. CLIENT is a UID or a computer name (every client of that computer).\n"
        "\n"
        "  --json, --csv        machine-readable output (fields in zubvantryctl(1))\n"
        "  --search TEXT        clients whose name (domain\\computer\\user) contains TEXT\n"
        "  --blocked            blocked clients only\n"
        "  --connected          connected clients only\n"
        "  --outdated           clients with an outdated version only\n"
        "  --sort KEY           client, ip, version, status, timeSaved, moneySaved, lastConnection\n"
        "  --reverse            descending order\n"
        "  --block-connected    remove: block connected clients instead of removing them\n"
        "  --off                master: no longer master; push-config: stop pushing\n"
        "  --default            rights: the defaults that new clients receive\n"
        "  --yes                push-config: confirm pushing the master's configuration to all clients\n"
        "  --user NAME          log in as NAME instead of the stored administrator\n"
        "  --password-file FILE read the password from the first line of FILE\n");
}

int ClientsCommand::run(const QStringList &args)
{
    // No arguments print the help and return the usage status; a leading --help or -h returns Ok.
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        m_ctx.io().out() << help();
        return args.isEmpty() ? CtlExit::Usage : CtlExit::Ok;
    }
    const QString verb = args.first();
    // A --help or -h anywhere, operands included, prints the help before the verb is checked, even
    // after an unknown verb.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        m_ctx.io().out() << help();
        return CtlExit::Ok;
    }
    if (verb == QLatin1String("list"))
        return list(args.mid(1));
    static const QStringList verbs{QStringLiteral("block"), QStringLiteral("unblock"), QStringLiteral("remove"),
                                   QStringLiteral("master"), QStringLiteral("push-config"), QStringLiteral("rights")};
    if (verbs.contains(verb))
        return action(verb, args.mid(1));
    m_ctx.io().error(QStringLiteral("zubvantryctl clients: unknown command '%1' (see 'zubvantryctl clients --help')")
                         .arg(verb));
    return CtlExit::Usage;
}

int ClientsCommand::list(const QStringList &argv)
{
    CtlArgs args(argv,
                 {QStringLiteral("search"), QStringLiteral("sort"), QStringLiteral("user"),
                  QStringLiteral("password-file")},
                 {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("blocked"), QStringLiteral("connected"),
                  QStringLiteral("outdated"), QStringLiteral("reverse")});
    CtlIo &io = m_ctx.io();
    // Flags and operands are checked before the registry opens. The message names the first error
    // in this order: parse error, unexpected operand, then --json with --csv.
    if (!args.ok() || !args.operands().isEmpty() || (args.isSet(QStringLiteral("json")) && args.isSet(QStringLiteral("csv")))) {
        io.error(QStringLiteral("zubvantryctl clients list: %1")
                     .arg(args.ok() ? (args.operands().isEmpty() ? QStringLiteral("--json and --csv exclude each other")
                                                                 : QStringLiteral("unexpected operand '%1'")
                                                                       .arg(args.operands().first()))
                                    : args.errorText()));
        return CtlExit::Usage;
    }
    int sortType = -1;
    // An unknown sort key is rejected here, before any database work.
    if (args.isSet(QStringLiteral("sort"))) {
        sortType = sortColumnType(args.value(QStringLiteral("sort")));
        if (sortType < 0) {
            io.error(QStringLiteral("zubvantryctl clients list: unknown sort key '%1'")
                         .arg(args.value(QStringLiteral("sort"))));
            return CtlExit::Usage;
        }
    }
    m_ctx.setUser(args.value(QStringLiteral("user")));
    m_ctx.setPasswordFile(args.value(QStringLiteral("password-file")));
    // Both flags at once were rejected above, so at most one of them is set here.
    const CtlTable::Format format = args.isSet(QStringLiteral("json")) ? CtlTable::Format::Json
                                    : args.isSet(QStringLiteral("csv")) ? CtlTable::Format::Csv
                                                                        : CtlTable::Format::Table;
    TAnyDBData dm;
    // Any exit code other than Ok from openRegistry is returned as it is.
    if (const int r = m_ctx.openRegistry(dm); r != CtlExit::Ok)
        return r;
    CtlContext::streamRows(dm);

    const QString search = args.value(QStringLiteral("search"));
    const bool onlyBlocked = args.isSet(QStringLiteral("blocked"));
    const bool onlyConnected = args.isSet(QStringLiteral("connected"));
    const bool onlyOutdated = args.isSet(QStringLiteral("outdated"));
    // One "now" serves the whole listing, so every status word and every sort compare against the
    // same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // The texts the monitor's search and sort see (the program runs in English).
    const ClientRules::TextSource texts = ClientRules::translatorTexts();

    // The master user and newest versions; the records only when sorting.
    CtlClientList options;
    try {
        // Only the options load here, not the records; the records come row by row below.
        options.loadOptions(dm);
    } catch (const EZubDBError &e) {
        io.error(QStringLiteral("zubvantryctl: registry: %1").arg(e.message()));
        return CtlExit::Failed;
    }
    ClientList &list = options.list();
    const ClientListOrder::Context context{&texts, list.RootUID, list.DoGlobalConfig, now};
    auto accepted = [&](const ClientRec &rec) {
        // The filters combine with AND; an empty search accepts every client the flags leave.
        if ((onlyBlocked && !rec.Blocked) || (onlyConnected && !rec.Connected) || (onlyOutdated && !rec.IsOldVer))
            return false;
        if (search.isEmpty())
            return true;
        // The search matches the name as ClientListOrder writes it, ignoring case. A QStringView
        // looks into the buffer without copying it.
        ClientListOrder::NameBuffer buf;
        ClientListOrder::writeName(rec, buf, true, context);
        return QStringView(buf.constData(), buf.size()).contains(search, Qt::CaseInsensitive);
    };

    CtlTable table(io.out(), format, columns(format));
    {
        // Unsorted, the rows are written as they come: a thread of their
        // own turns them into records, filters, formats and writes them
        // while the next ones are read. Only that thread writes to standard
        // output until the pipeline ends.
        auto record = [&](const AnyDBDataClients::ClientRow &row) {
            ClientRec rec = ClientRec::fromRow(row);
            // IsOldVer is set here against the newest versions, so the --outdated filter and both
            // output forms see it.
            rec.IsOldVer = ClientRules::isOldVersion(rec, list.newest);
            return rec;
        };
        // The pipeline exists only for unsorted output. When sorting, writer stays empty and the
        // rows gather in the list.
        std::optional<CtlPipeline<AnyDBDataClients::ClientRow>> writer;
        if (sortType < 0) {
            writer.emplace([&](const AnyDBDataClients::ClientRow &row) {
                const ClientRec rec = record(row);
                if (accepted(rec))
                    table.row(values(rec, list, now, format));
            });
        }
        try {
            AnyDBDataClients::ReadClients(dm, [&](const AnyDBDataClients::ClientRow &row) {
                if (writer) {
                    // The reading thread only hands the raw row on. Conversion, filtering and
                    // writing happen on the pipeline thread.
                    writer->push(row);
                    return;
                }
                ClientRec rec = record(row);
                // Accepted records are appended to the list the sort reads; rows that fail the
                // filters are never kept.
                if (accepted(rec))
                    list.append(std::move(rec));
            });
            dm.CommitTransaction();
        } catch (const EZubDBError &e) {
            // The pipeline is ended first, so its thread has stopped writing before the table is
            // closed and the error line goes out.
            writer.reset();
            table.end();
            io.error(QStringLiteral("zubvantryctl: registry: %1").arg(e.message()));
            return CtlExit::Failed;
        }
    }
    if (sortType >= 0) {
        ClientListOrder::Request request;
        request.column = sortType;
        request.order = args.isSet(QStringLiteral("reverse")) ? Qt::DescendingOrder : Qt::AscendingOrder;
        request.text = texts;
        request.now = now;
        // The grid's order: blanks last, equal values in list order.
        const ClientListOrder order(list.records(), request, list.RootUID, list.DoGlobalConfig);
        // Indexes 0..count-1 are sorted instead of the records, since the order compares rows by
        // their index in the list.
        std::vector<int> rows(size_t(list.count()));
        for (int i = 0; i < list.count(); ++i)
            rows[size_t(i)] = i;
        // The ranks are the positions in the sort, blanks last; in a
        // descending sort the grid asks the other way round.
        const bool descending = request.order == Qt::DescendingOrder;
        std::sort(rows.begin(), rows.end(),
                  [&](int a, int b) { return descending ? order.lessThan(b, a) : order.lessThan(a, b); });
        // The sorted rows go through the same values() as the streamed ones, so both paths print
        // identical fields.
        for (int i : rows)
            table.row(values(list.at(i), list, now, format));
    }
    // This is reached only after the block above has destroyed writer, so every streamed row is
    // written before the table is closed.
    table.end();
    io.flush();
    return CtlExit::Ok;
}

int ClientsCommand::action(const QString &verb, const QStringList &argv)
{
    // The last argument makes -y a short form of --yes.
    CtlArgs args(argv,
                 {QStringLiteral("write"), QStringLiteral("config"), QStringLiteral("private"), QStringLiteral("user"),
                  QStringLiteral("password-file")},
                 {QStringLiteral("block-connected"), QStringLiteral("off"), QStringLiteral("default"),
                  QStringLiteral("yes")},
                 {{QLatin1Char('y'), QStringLiteral("yes")}});
    CtlIo &io = m_ctx.io();
    // Each usage error starts with the verb, e.g. "zubvantryctl clients block: ".
    const QString prefix = QStringLiteral("zubvantryctl clients %1: ").arg(verb);
    if (!args.ok()) {
        io.error(prefix + args.errorText());
        return CtlExit::Usage;
    }
    // Which options belong to which verb.
    const bool isRights = verb == QLatin1String("rights");
    const bool wantsDefault = args.isSet(QStringLiteral("default"));
    auto misplaced = [&](const QString &option, bool allowed) {
        if (args.isSet(option) && !allowed) {
            io.error(prefix + QStringLiteral("option '--%1' does not apply here").arg(option));
            return true;
        }
        return false;
    };
    // Each option is allowed only with its verbs. The chain stops at the first misplaced one, so
    // only one error prints.
    if (misplaced(QStringLiteral("block-connected"), verb == QLatin1String("remove"))
        || misplaced(QStringLiteral("off"), verb == QLatin1String("master") || verb == QLatin1String("push-config"))
        || misplaced(QStringLiteral("default"), isRights) || misplaced(QStringLiteral("write"), isRights)
        || misplaced(QStringLiteral("config"), isRights) || misplaced(QStringLiteral("private"), isRights)
        || misplaced(QStringLiteral("yes"), verb == QLatin1String("push-config")))
        return CtlExit::Usage;

    QList<QPair<int, bool>> rights; // column type, value
    if (isRights) {
        // Rights are gathered in write, config, private order, whatever order the command line
        // used. Each one keeps its column type for setRight and setDefaultRight.
        for (const auto &[name, type] : {std::pair{QStringLiteral("write"), int(ColumnTypes::Write)},
                                         std::pair{QStringLiteral("config"), int(ColumnTypes::Config)},
                                         std::pair{QStringLiteral("private"), int(ColumnTypes::Private)}}) {
            if (!args.isSet(name))
                continue;
            const std::optional<bool> v = onOff(args.value(name));
            if (!v) {
                io.error(prefix + QStringLiteral("--%1 takes on or off").arg(name));
                return CtlExit::Usage;
            }
            rights.append({type, *v});
        }
        // A rights command without any right to change is a usage error.
        if (rights.isEmpty()) {
            io.error(prefix + QStringLiteral("name a right: --write, --config or --private"));
            return CtlExit::Usage;
        }
    }
    const bool pushOff = verb == QLatin1String("push-config") && args.isSet(QStringLiteral("off"));
    // Only "rights --default" and "push-config --off" work without clients, and those two accept
    // no operand; each other form needs at least one.
    const bool needsClients = !(isRights && wantsDefault) && !pushOff;
    if (needsClients && args.operands().isEmpty()) {
        io.error(prefix + QStringLiteral("name at least one client (UID or computer name)"));
        return CtlExit::Usage;
    }
    if (!needsClients && !args.operands().isEmpty()) {
        io.error(prefix + QStringLiteral("unexpected operand '%1'").arg(args.operands().first()));
        return CtlExit::Usage;
    }
    // Turning pushing on needs exactly one client and the explicit --yes.
    if (verb == QLatin1String("push-config") && !pushOff) {
        if (args.operands().size() != 1) {
            io.error(prefix + QStringLiteral("name exactly one client, the master whose configuration is pushed"));
            return CtlExit::Usage;
        }
        if (!args.isSet(QStringLiteral("yes"))) {
            io.error(prefix + QStringLiteral("pushing the master's configuration changes every client's "
                                             "configuration: confirm with --yes"));
            return CtlExit::Usage;
        }
    }

    m_ctx.setUser(args.value(QStringLiteral("user")));
    m_ctx.setPasswordFile(args.value(QStringLiteral("password-file")));
    TAnyDBData dm;
    if (const int r = m_ctx.openRegistry(dm); r != CtlExit::Ok)
        return r;
    // Unlike list, action loads every client record, since resolving names and reading back
    // results need them.
    CtlClientList clients;
    try {
        clients.load(dm);
    } catch (const EZubDBError &e) {
        io.error(QStringLiteral("zubvantryctl: registry: %1").arg(e.message()));
        return CtlExit::Failed;
    }

    // Every operand must name a client before anything changes.
    QList<int> uids;
    // Every operand resolves before any change, so one unknown name returns NotFound and nothing
    // is touched. A computer name can give several UIDs, and repeats are dropped in first-seen
    // order: "PC1 12", where PC1 holds 12 and 15, gives 12, 15.
    for (const QString &operand : args.operands()) {
        const QList<int> found = clients.resolve(operand);
        if (found.isEmpty()) {
            io.error(prefix + QStringLiteral("no such client: %1").arg(operand));
            return CtlExit::NotFound;
        }
        for (int uid : found) {
            if (!uids.contains(uid))
                uids << uid;
        }
    }

    bool failed = false;
    ClientActions actions(&dm, &clients, true);
    ClientActions::Hooks hooks;
    // A database error only marks the run as failed and prints the message.
    hooks.databaseError = [&](const EZubDBError &e) {
        failed = true;
        io.error(QStringLiteral("zubvantryctl: registry: %1").arg(e.message()));
    };
    // Both numbers of the information box are ignored; the message uses the registry's last
    // database error text.
    hooks.informationBox = [&](int, int) {
        failed = true;
        io.error(prefix + QStringLiteral("the right could not be changed: %1").arg(dm.LastDBError()));
    };
    // For connected clients, remove asks whether to block them instead; the answer comes from
    // --block-connected.
    hooks.askBlockInsteadOfRemove = [&] { return args.isSet(QStringLiteral("block-connected")); };
    // The confirmation is always yes, because push-config already demanded --yes.
    hooks.confirmGlobalConfig = [] { return true; };
    actions.setHooks(hooks);

    // What each client was before, for the report.
    QHash<int, ClientRec> before;
    // The snapshots are copies taken before any change, because the actions change the list's
    // records and remove takes them out. The report lines name each client from these copies.
    for (int uid : uids)
        before.insert(uid, *clients.list().findUid(uid));

    QTextStream &out = io.out();
    auto report = [&](const QString &what, int uid) { out << what << ' ' << uid << ' ' << clientName(before[uid]) << '\n'; };

    try {
        if (verb == QLatin1String("block")) {
            actions.block(uids);
            // Success is read back from the list: a client is reported only if it is now blocked.
            for (int uid : uids) {
                if (const ClientRec *r = clients.list().findUid(uid); r && r->Blocked)
                    report(QStringLiteral("blocked"), uid);
            }
        } else if (verb == QLatin1String("unblock")) {
            actions.unblock(uids);
            for (int uid : uids) {
                if (const ClientRec *r = clients.list().findUid(uid); r && !r->Blocked)
                    report(before[uid].Blocked ? QStringLiteral("unblocked") : QStringLiteral("not-blocked"), uid);
            }
        } else if (verb == QLatin1String("remove")) {
            actions.remove(uids);
            for (int uid : uids) {
                const ClientRec *r = clients.list().findUid(uid);
                // A missing record means removed. A record that is still there but newly blocked
                // was kept under --block-connected. A client that is unchanged prints nothing.
                if (!r)
                    report(QStringLiteral("removed"), uid);
                else if (r->Blocked && !before[uid].Blocked)
                    report(QStringLiteral("blocked"), uid);
            }
        } else if (verb == QLatin1String("master")) {
            const bool wanted = !args.isSet(QStringLiteral("off"));
            QList<int> toggle;
            // Only clients not yet in the wanted state go to setMaster. With --off on 12 (a
            // master) and 15 (not one), only 12 is passed, and both report "not-master".
            for (int uid : uids) {
                if (clients.isMaster(*clients.list().findUid(uid)) != wanted)
                    toggle << uid;
            }
            actions.setMaster(toggle);
            for (int uid : uids) {
                const bool now = clients.isMaster(*clients.list().findUid(uid));
                if (now == wanted)
                    report(wanted ? QStringLiteral("master") : QStringLiteral("not-master"), uid);
            }
        } else if (verb == QLatin1String("push-config")) {
            const ClientList &list = clients.list();
            if (pushOff) {
                // A toggle happens only while pushing is on; when pushing is already off, the line
                // "push-config off" still prints.
                if (list.DoGlobalConfig)
                    actions.toggleGlobalConfig(-1);
                if (!failed)
                    out << "push-config off\n";
            } else {
                const int uid = uids.first();
                const ClientRec *rec = list.findUid(uid);
                // Only a master client with OS 0, which the listing calls windows, can be the push
                // source.
                if (!clients.isMaster(*rec) || rec->OS != 0) {
                    io.error(prefix + QStringLiteral("client %1 is not a master client running Windows").arg(uid));
                    return CtlExit::Failed;
                }
                if (list.DoGlobalConfig && list.RootUID != uid)
                    actions.toggleGlobalConfig(-1); // off for the former source, then on for this one
                // This reads the state after the possible toggle above. If this master is already
                // the source, nothing toggles and it is still reported.
                if (!clients.list().DoGlobalConfig)
                    actions.toggleGlobalConfig(uid);
                if (!failed)
                    report(QStringLiteral("push-config"), uid);
            }
        } else if (isRights && wantsDefault) {
            for (const auto &[type, value] : rights) {
                actions.setDefaultRight(type, value);
                // The default is reported only if the header now holds the wanted value; otherwise
                // nothing prints for that right.
                if (clients.headerDefault(type) == value) {
                    static const char *names[] = {"write", "config", "private"};
                    out << "default " << names[type] << ' ' << (value ? "on" : "off") << '\n';
                }
            }
        } else if (isRights) {
            for (int uid : uids) {
                for (const auto &[type, value] : rights) {
                    static const char *names[] = {"write", "config", "private"};
                    // failedBefore shows whether this setRight call raised an error through a
                    // hook. Only when it did not is an unchanged right put down to the master
                    // rule.
                    const bool failedBefore = failed;
                    actions.setRight(uid, type, value);
                    const ClientRec *r = clients.list().findUid(uid);
                    const bool now = type == ColumnTypes::Write    ? r->CanWrite
                                     : type == ColumnTypes::Config ? r->CanConfig
                                                                   : r->PrivateActive;
                    if (now == value) {
                        out << names[type] << ' ' << (value ? "on" : "off") << ' ' << uid << ' '
                            << clientName(before[uid]) << '\n';
                    } else if (failed == failedBefore) {
                        // The master rule: the master keeps write and configuration access.
                        failed = true;
                        io.error(prefix + QStringLiteral("client %1 is a master client and keeps its %2 right")
                                              .arg(uid)
                                              .arg(QLatin1String(names[type])));
                    }
                }
            }
        }
    } catch (const EZubDBError &e) {
        // A database error that escapes an action ends the command at once with Failed, and the
        // remaining clients are skipped.
        io.error(QStringLiteral("zubvantryctl: registry: %1").arg(e.message()));
        return CtlExit::Failed;
    }
    io.flush();
    // Failed when any hook or check above reported an error, even if other clients did change.
    return failed ? CtlExit::Failed : CtlExit::Ok;
}
