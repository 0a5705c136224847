/*
 * Runs read-only queries on the registry database for the console: the options row, the users
 * joined with their connection rows, and several counts. Every query runs on the single main query
 * object returned by dm.Query(), and openMain closes whatever that object held before. Calls here
 * therefore cannot be nested: an onRow callback in ReadClients that called a count function would
 * close the result set being walked. The read functions run inside TAnyDBData::raisingZubErrors,
 * whereas the count functions catch every exception and return 0. Boolean columns are stored as -1
 * for true.
 */
#include "AnyDBDataClients.h"

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbTransaction.h"

// Every statement here is a fixed text; the only value formatted in is an
// integer (the client state of the rights check).

namespace {

// Commits any active transaction before a read; if there is no transaction object, or it is not
// active, nothing happens.
void commitIfActive(TAnyDBData &dm)
{
    if (dm.Transaction() && dm.Transaction()->active())
        dm.Transaction()->commit();
}

// A null database object counts as not connected.
bool isConnected(TAnyDBData &dm)
{
    return dm.Database() && dm.Database()->connected();
}

// Opens sql on the main query; the caller reads and closes.
DbQuery *openMain(TAnyDBData &dm, const QString &sql)
{
    // The shared query is closed first, so any result set still open on it is lost.
    DbQuery *q = dm.Query();
    q->close();
    q->setSQL(sql);
    q->open();
    return q;
}

// Returns 0 when the database is not connected, when the result is empty, or on any exception, so
// a caller cannot tell a failure from a true zero.
int count(TAnyDBData &dm, const QString &sql)
{
    if (!isConnected(dm))
        return 0;
    try {
        DbQuery *q = openMain(dm, sql);
        const int n = q->eof() ? 0 : q->field(0).toInt();
        q->close();
        return n;
    } catch (...) {
        return 0;
    }
}

// The current row of the client query, by column name.
AnyDBDataClients::ClientRow clientRow(const DbQuery &q)
{
    // Columns are read by name, so the column order of SELECT * does not matter.
    AnyDBDataClients::ClientRow r;
    r.uid = int(q.asInteger(QStringLiteral("uid")));
    r.ip = q.asString(QStringLiteral("ip"));
    r.domain = q.asString(QStringLiteral("domain"));
    r.comp = q.asString(QStringLiteral("comp"));
    r.user = q.asString(QStringLiteral("user"));
    r.ver = int(q.asInteger(QStringLiteral("ver")));
    r.blocked = int(q.asInteger(QStringLiteral("blocked")));
    r.local = int(q.asInteger(QStringLiteral("local")));
    r.os = int(q.asInteger(QStringLiteral("os")));
    r.drv = int(q.asInteger(QStringLiteral("drv")));
    r.extrainfo = int(q.asInteger(QStringLiteral("extrainfo")));
    r.prod = int(q.asInteger(QStringLiteral("prod")));
    r.canwrite = int(q.asInteger(QStringLiteral("canwrite")));
    r.canconfig = int(q.asInteger(QStringLiteral("canconfig")));
    r.ismaster = int(q.asInteger(QStringLiteral("ismaster")));
    r.privatefolderactive = int(q.asInteger(QStringLiteral("privatefolderactive")));
    r.statstime = q.asInteger(QStringLiteral("statstime"));
    r.statsmoney = q.asFloat(QStringLiteral("statsmoney"));
    r.connected = int(q.asInteger(QStringLiteral("connected")));
    // lastcon keeps its default when null, as for a user with no cons row in the left join.
    if (!q.isNull(QStringLiteral("lastcon")))
        r.lastcon = q.asDateTime(QStringLiteral("lastcon"));
    return r;
}

} // namespace

namespace AnyDBDataClients {

MasterOptions ReadMasterOptions(TAnyDBData &dm)
{
    return TAnyDBData::raisingZubErrors([&] {
        MasterOptions o;
        commitIfActive(dm);
        DbQuery *q = openMain(dm, QStringLiteral("SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} masteruser, globalcfg "
                                                 "FROM options {IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}"));
        if (!q->eof()) {
            o.found = true;
            // A null masteruser becomes -1, and globalcfg is true only when it equals -1, so a
            // stored 1 reads as false.
            o.masterUser = q->isNull(QStringLiteral("masteruser")) ? -1 : int(q->asInteger(QStringLiteral("masteruser")));
            o.globalCfg = q->asInteger(QStringLiteral("globalcfg")) == -1;
        }
        q->close();
        return o;
    });
}

RegistryOptions ReadRegistryOptions(TAnyDBData &dm)
{
    return TAnyDBData::raisingZubErrors([&] {
        RegistryOptions o;
        commitIfActive(dm);
        DbQuery *q = openMain(
            dm, QStringLiteral("SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} options.*, "
                               "users.{iif (MSSQL, \"user\", FB, \"user\", MySQL, `user`)} AS globaluser "
                               "FROM options LEFT OUTER JOIN users ON (options.masteruser = users.uid) "
                               "{IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}"));
        if (!q->eof()) {
            // flag treats only -1 as true; version maps null to -1, so an unset maximum version
            // reads as -1.
            auto flag = [q](const char *name) { return q->asInteger(QLatin1String(name)) == -1; };
            auto version = [q](const char *name) {
                return q->isNull(QLatin1String(name)) ? -1 : int(q->asInteger(QLatin1String(name)));
            };
            o.found = true;
            o.defWrite = flag("defwrite");
            o.defConfig = flag("defconfig");
            o.defPrivate = flag("defprivate");
            o.maxZubVer = version("maxzubver");
            o.maxZubOsxVer = version("maxzubosxver");
            o.maxKtrVer = version("maxktrver");
            o.globalUser = q->asString(QStringLiteral("globaluser"));
        }
        q->close();
        return o;
    });
}

void ReadClients(TAnyDBData &dm, const std::function<void(const ClientRow &row)> &onRow)
{
    TAnyDBData::raisingZubErrors([&] {
        commitIfActive(dm);
        DbQuery *q = openMain(dm, QStringLiteral("SELECT * FROM users LEFT OUTER JOIN cons ON (users.uid = cons.uid)"));
        // The query is closed before the exception is rethrown, so the shared query is not left
        // open when raisingZubErrors receives the error.
        try {
            for (; !q->eof(); q->next())
                onRow(clientRow(*q));
        } catch (...) {
            q->close();
            throw;
        }
        q->close();
    });
}

int ClientsCount(TAnyDBData &dm)
{
    return count(dm, QStringLiteral("SELECT COUNT(*) FROM users"));
}

int ConnectedCount(TAnyDBData &dm)
{
    // Counts only users whose joined cons row has connected equal to -1, so users without a cons
    // row are never counted.
    return count(dm, QStringLiteral("SELECT COUNT(*) FROM users INNER JOIN cons ON (users.uid = cons.uid) "
                                    "WHERE connected = -1"));
}

int BlockedCount(TAnyDBData &dm)
{
    return count(dm, QStringLiteral("SELECT COUNT(*) FROM users WHERE blocked = -1"));
}

bool ClientsWithStateExist(TAnyDBData &dm, int state)
{
    return TAnyDBData::raisingZubErrors([&] {
        // The state is formatted as an integer, so state 3 gives "WHERE extrainfo = 3"; only
        // whether a first row exists decides the result.
        const QString condition = QStringLiteral("= %1").arg(state);
        DbQuery *q = openMain(dm, QStringLiteral("SELECT * FROM users WHERE extrainfo %1").arg(condition));
        const bool any = !q->eof();
        q->close();
        return any;
    });
}

} // namespace AnyDBDataClients
