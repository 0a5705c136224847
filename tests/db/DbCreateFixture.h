#pragma once

// Shared by the creation tests: independent connections to a new database,
// the statements the clients run on each database, and the checks of a new
// database's first rows.

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbTestSql.h"
#include "FirebirdServiceUsers.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace DbCreateFixture {

using DbTestSql::exec;
using DbTestSql::integer;
using DbTestSql::scalar;

// A quoted column name for the back-end (MySQL reads "x" as a text).
inline QString col(const char *name, TDriverType type)
{
    return type == dtMySQL ? QStringLiteral("`%1`").arg(QLatin1String(name))
                           : QStringLiteral("\"%1\"").arg(QLatin1String(name));
}

// What a client writes and reads on each database (keys come from the
// back-end: generators and triggers on Firebird).
inline QStringList clientWrites(TZubDbKind kind, TDriverType type)
{
    switch (kind) {
    case TZubDbKind::Phrases:
        return {
            QStringLiteral("INSERT INTO users (%1) VALUES ('client writes')").arg(col("value", type)),
            QStringLiteral("UPDATE levels SET hk = 5"),
            QStringLiteral("INSERT INTO workgroups (%1) VALUES ('wg')").arg(col("value", type)),
        };
    case TZubDbKind::License:
        return {
            QStringLiteral("INSERT INTO users (domain, comp, %1) VALUES ('dom', 'comp', 'usr')").arg(col("user", type)),
            QStringLiteral("INSERT INTO cons (uid) SELECT MAX(uid) FROM users"),
        };
    case TZubDbKind::Stats:
        return {
            QStringLiteral("INSERT INTO domains (name) VALUES ('dom')"),
            QStringLiteral("INSERT INTO files (guid) VALUES ('g')"),
            QStringLiteral("INSERT INTO descriptions (fid, dataid, name) SELECT MAX(fid), 'x', 'n' FROM files"),
        };
    }
    return {};
}

// The written rows read back: one per statement above.
inline void checkClientWrites(DbConnection *c, TZubDbKind kind)
{
    switch (kind) {
    case TZubDbKind::Phrases:
        QCOMPARE(integer(c, QStringLiteral("SELECT COUNT(*) FROM users")), 1);
        QCOMPARE(integer(c, QStringLiteral("SELECT hk FROM levels")), 5);
        QCOMPARE(integer(c, QStringLiteral("SELECT COUNT(*) FROM workgroups")), 1);
        break;
    case TZubDbKind::License:
        QCOMPARE(integer(c, QStringLiteral("SELECT COUNT(*) FROM cons")), 1);
        break;
    case TZubDbKind::Stats:
        QCOMPARE(integer(c, QStringLiteral("SELECT COUNT(*) FROM descriptions")), 1);
        break;
    }
}

// The first rows of a new database: one options row with the version (and
// the registry's defaults), one level with an empty text and hot key 0.
inline void checkFirstRows(DbConnection *c, TZubDbKind kind, TDriverType type)
{
    QCOMPARE(integer(c, QStringLiteral("SELECT COUNT(*) FROM options")), 1);
    switch (kind) {
    case TZubDbKind::Phrases:
        QCOMPARE(integer(c, QStringLiteral("SELECT version FROM options")), TAnyDBData::PhrasesVersion);
        QCOMPARE(integer(c, QStringLiteral("SELECT COUNT(*) FROM levels")), 1);
        QCOMPARE(integer(c, QStringLiteral("SELECT hk FROM levels")), 0);
        QCOMPARE(scalar(c, QStringLiteral("SELECT %1 FROM levels").arg(col("desc", type))).toString(), QString());
        break;
    case TZubDbKind::License:
        QCOMPARE(integer(c, QStringLiteral("SELECT version FROM options")), TAnyDBData::LicenseVersion);
        QCOMPARE(integer(c, QStringLiteral("SELECT defwrite FROM options")), -1);
        QCOMPARE(integer(c, QStringLiteral("SELECT defconfig FROM options")), -1);
        QCOMPARE(integer(c, QStringLiteral("SELECT defprivate FROM options")), 0);
        break;
    case TZubDbKind::Stats:
        QCOMPARE(integer(c, QStringLiteral("SELECT version FROM options")), TAnyDBData::StatsVersion);
        break;
    }
}

inline int create(TAnyDBData &dm, TZubDbKind kind, const QString &location, const QString &user,
                  const QString &password, TDriverType type)
{
    switch (kind) {
    case TZubDbKind::Phrases:
        return dm.CreatePhrasesDatabase(location, TAnyDBData::PhrasesVersion, user, password, false, type, true);
    case TZubDbKind::License:
        return dm.CreateLicenseDatabase(location, TAnyDBData::LicenseVersion, user, password, false, type);
    case TZubDbKind::Stats:
        return dm.CreateStatsDatabase(location, TAnyDBData::StatsVersion, user, password, false, type);
    }
    return -1;
}

// The console's fixed logins on a server, as it sets them up before its first
// connection (changed, not duplicated, when they exist). On Firebird they
// are made administrators through the server's user service only: the test
// server, configured as servers are by default, refuses remote attachments
// to its security database, so the grants there cannot run (CreateUserFB
// reports that as a failure).
inline void createFixedLogins(const QString &host, const QString &user, const QString &password, TDriverType type)
{
    if (type == dtFirebird) {
        FirebirdServiceUsers::Login login;
        login.host = host;
        login.user = user;
        login.password = password;
        FirebirdServiceUsers service(login);
        const QStringList existing = service.users();
        const QList<QPair<QString, QString>> logins{
            {TAnyDBData::adminLoginUser(), TAnyDBData::adminLoginPassword()},
            {TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword()}};
        for (const auto &l : logins) {
            if (existing.contains(l.first.toUpper()))
                service.modifyUser(l.first, l.second, true);
            else
                service.addUser(l.first, l.second, true);
        }
        return;
    }
    TAnyDBData dm;
    QVERIFY2(dm.CreateUser(user, password, TAnyDBData::adminLoginUser(), TAnyDBData::adminLoginPassword(), host, false,
                           true, type),
             qPrintable(dm.LastDBError()));
    QVERIFY2(dm.CreateUser(user, password, TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword(), host,
                           false, true, type),
             qPrintable(dm.LastDBError()));
}

// An independent connection to the new database as the given login.
using ConnectAs = std::function<std::unique_ptr<DbConnection>(const QString &user, const QString &password)>;

// A database created (the main connection stays on it), its first rows;
// created again: "exists", nothing touched; then the shared client login
// writes and reads what the clients use.
inline void checkCreateAndCreateAgain(TZubDbKind kind, TDriverType type, const QString &location,
                                      const QString &admin, const QString &password, const ConnectAs &connectAs)
{
    {
        TAnyDBData dm;
        QCOMPARE(create(dm, kind, location, admin, password, type), int(TAnyDBData::orOk));
        QCOMPARE(dm.DBVersion(), kind == TZubDbKind::Phrases   ? TAnyDBData::PhrasesVersion
                                 : kind == TZubDbKind::License ? TAnyDBData::LicenseVersion
                                                               : TAnyDBData::StatsVersion);
        QCOMPARE(dm.DBDriverType(), type);
        QVERIFY(dm.Database()->connected());
        QCOMPARE(integer(dm.Database(), QStringLiteral("SELECT COUNT(*) FROM options")), 1);
    }
    {
        auto c = connectAs(admin, password);
        checkFirstRows(c.get(), kind, type);
    }
    {
        TAnyDBData dm;
        QCOMPARE(create(dm, kind, location, admin, password, type), int(TAnyDBData::orAlreadyExists));
    }
    {
        auto c = connectAs(admin, password);
        checkFirstRows(c.get(), kind, type);
    }
    auto client = connectAs(TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword());
    exec(client.get(), clientWrites(kind, type));
    checkClientWrites(client.get(), kind);
}

} // namespace DbCreateFixture

Q_DECLARE_METATYPE(TZubDbKind)
