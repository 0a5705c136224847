#pragma once

// Shared by the registry upgrade suites of the server engines: a registry of
// an older generation is made from a new one by taking back what the later
// steps brought, then opened with the upgrade allowed and held against the
// new one (tables, columns, types, nullability, defaults).

#include "AnyDBDataU.h"
#include "DbCreateFixture.h"
#include "SchemaSnapshot.h"
#include "SqlUtils.h"

#include <QtTest>

namespace UpgradeRegistryFixture {

using DbCreateFixture::ConnectAs;
using DbTestSql::exec;
using DbTestSql::integer;

// DDL that turns a new registry into one of the generation before start. The
// steps that only SQL Server runs are taken back when serverSteps is set:
// Firebird and MySQL registries of those generations may have had what they
// bring, or not; the upgrade must end at the new schema either way.
inline QStringList takeBack(TDriverType type, int start, bool serverSteps)
{
    const bool fb = type == dtFirebird;
    auto dropColumn = [fb](const char *table, const char *column) {
        return QStringLiteral("ALTER TABLE %1 DROP %2%3")
            .arg(QLatin1String(table), fb ? QString() : QStringLiteral("COLUMN "), QLatin1String(column));
    };
    QStringList s;
    if (serverSteps && start < 17000018) {
        if (fb) {
            s << QStringLiteral("ALTER TABLE users DROP CONSTRAINT UNI_USERS");
            s << dropColumn("users", "prod");
            s << QStringLiteral("ALTER TABLE users ADD CONSTRAINT UNI_USERS UNIQUE (domain, comp, \"user\")");
        } else {
            s << dropColumn("users", "prod");
        }
        s << dropColumn("options", "maxktrver");
    }
    if (serverSteps && start < 17000010)
        s << dropColumn("options", "maxzubver") << dropColumn("options", "maxzubosxver");
    if (serverSteps && start < 17000004) {
        if (fb)
            s << QStringLiteral("DROP TRIGGER UPID_AUTOINC") << QStringLiteral("DROP TABLE updates")
              << QStringLiteral("DROP GENERATOR GEN_UPID");
        else
            s << QStringLiteral("DROP TABLE updates");
    } else if (serverSteps && start < 17000006) {
        s << dropColumn("updates", "filename") << dropColumn("updates", "installmode")
          << dropColumn("updates", "installtype");
    }
    if (start < 15000004)
        s << dropColumn("users", "ismaster") << dropColumn("users", "privatefolderactive")
          << dropColumn("options", "defprivate");
    if (start < 13006001)
        s << dropColumn("users", "extrainfo") << dropColumn("options", "extrainfo");
    if (start < 13000011)
        s << dropColumn("users", "os");
    if (start < 11000054)
        s << dropColumn("users", "drv");
    if (start < 11000044) {
        s << (fb ? QStringLiteral("ALTER TABLE options DROP CONSTRAINT FK_MASTERREF")
                 : QStringLiteral("ALTER TABLE options DROP FOREIGN KEY FK_MASTERREF"));
        s << dropColumn("options", "masteruser") << dropColumn("options", "globalcfg") << dropColumn("options", "cfg");
    }
    s << QStringLiteral("UPDATE options SET version = %1").arg(start);
    return s;
}

// The generations that matter: just before each step, and the two Firebird
// cases whose SQL-Server-only steps find nothing to do.
struct StartVersion {
    const char *name;
    int start;
    bool serverSteps; // what only SQL Server's steps bring is taken back too
};

inline QList<StartVersion> startVersions()
{
    return {
        {"10000000", 10000000, true},
        {"11000043", 11000043, true},
        {"11000053", 11000053, true},
        {"13000010", 13000010, false},
        {"13006000", 13006000, true},
        {"15000003", 15000003, true},
        {"17000003", 17000003, true},
        {"17000005", 17000005, true},
        {"17000006, nothing for the server steps", 17000006, false},
        {"17000009", 17000009, true},
        {"17000017", 17000017, true},
        {"17000017, nothing for the server steps", 17000017, false},
    };
}

inline int openForUpgrade(TAnyDBData &dm, const QString &location, const QString &admin, const QString &password,
                          TDriverType type, bool canUpdate)
{
    return dm.OpenLicenseDatabase(location, TAnyDBData::LicenseVersion, admin, password, FirebirdAdminRole,
                                  false, type, false, canUpdate);
}

// A new registry at location, its schema (fresh), then the older generation
// made of it.
inline void createOlder(TDriverType type, const QString &location, const QString &admin, const QString &password,
                        const ConnectAs &connectAs, const QStringList &takeBackDdl, SchemaSnapshot &fresh)
{
    {
        TAnyDBData dm;
        const int created = dm.CreateLicenseDatabase(location, TAnyDBData::LicenseVersion, admin, password, false, type);
        QVERIFY2(created == TAnyDBData::orOk, qPrintable(dm.LastDBError()));
    }
    auto c = connectAs(admin, password);
    fresh = SchemaSnapshot::read(c.get());
    exec(c.get(), takeBackDdl);
}

// An older registry opened with the upgrade allowed: version 17000018, no
// script failed, the schema of a new registry, and the clients can work
// with it (keys from the database, installers stored).
inline void checkUpgradeToFresh(TDriverType type, const QString &location, const QString &admin,
                                const QString &password, int start, bool serverSteps, const ConnectAs &connectAs)
{
    SchemaSnapshot fresh;
    createOlder(type, location, admin, password, connectAs, takeBack(type, start, serverSteps), fresh);
    if (QTest::currentTestFailed())
        return;
    {
        // The older generation differs from the new one unless nothing was taken back.
        auto c = connectAs(admin, password);
        QCOMPARE(SchemaSnapshot::read(c.get()) == fresh, !serverSteps && start >= 15000004);
        QCOMPARE(integer(c.get(), QStringLiteral("SELECT version FROM options")), start);
    }

    TAnyDBData dm;
    QStringList scriptErrors;
    QObject::connect(&dm, &TAnyDBData::OnUpgradeScriptError, &dm,
                     [&](QObject *, const QString &message) { scriptErrors << message; });
    const int opened = openForUpgrade(dm, location, admin, password, type, true);
    QVERIFY2(opened == TAnyDBData::orOk, qPrintable(dm.LastDBError()));
    QCOMPARE(scriptErrors, QStringList());
    QCOMPARE(dm.DBVersion(), TAnyDBData::LicenseVersion);
    dm.CloseDatabase();

    auto c = connectAs(admin, password);
    QCOMPARE(integer(c.get(), QStringLiteral("SELECT version FROM options")), TAnyDBData::LicenseVersion);
    const SchemaSnapshot upgraded = SchemaSnapshot::read(c.get());
    const QStringList diff = upgraded.differences(fresh);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));

    auto client = connectAs(TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword());
    exec(client.get(), DbCreateFixture::clientWrites(TZubDbKind::License, type));
    DbCreateFixture::checkClientWrites(client.get(), TZubDbKind::License);
    exec(client.get(), {QStringLiteral("INSERT INTO updates (version, filename) VALUES (18000003, 'setup.exe')")});
    QCOMPARE(integer(client.get(), QStringLiteral("SELECT COUNT(*) FROM updates WHERE upid IS NOT NULL")), 1);
    if (type == dtFirebird) {
        // One client row per domain, computer, user and product.
        const QString other = QStringLiteral("INSERT INTO users (domain, comp, \"user\", prod) VALUES ('dom', 'comp', 'usr', 1)");
        exec(client.get(), {other});
        QVERIFY_THROWS_EXCEPTION(DbException, exec(client.get(), {other}));
    }
}

// Below 10000000 the registry must be created anew (8) when the upgrade is
// allowed, and is merely outdated (6) when not; nothing is changed.
inline void checkTooOld(TDriverType type, const QString &location, const QString &admin, const QString &password,
                        bool canUpdate, const ConnectAs &connectAs)
{
    SchemaSnapshot fresh;
    createOlder(type, location, admin, password, connectAs, {QStringLiteral("UPDATE options SET version = 9000000")},
                fresh);
    if (QTest::currentTestFailed())
        return;
    TAnyDBData dm;
    QCOMPARE(openForUpgrade(dm, location, admin, password, type, canUpdate),
             int(canUpdate ? TAnyDBData::orCreateNeeded : TAnyDBData::orUpdateNeeded));
    QCOMPARE(dm.LastDBError(), QStringLiteral("License Database is outdated!"));
    QCOMPARE(dm.DBVersion(), 9000000);
    dm.CloseDatabase();
    auto c = connectAs(admin, password);
    QCOMPARE(integer(c.get(), QStringLiteral("SELECT version FROM options")), 9000000);
    QVERIFY(SchemaSnapshot::read(c.get()) == fresh);
}

// A step that stopped half-way before (its first column is there already,
// its version not recorded) is finished: no error, nothing added twice,
// the schema of a new registry.
inline void checkHalfDoneStepIsFinished(TDriverType type, const QString &location, const QString &admin,
                                        const QString &password, const ConnectAs &connectAs)
{
    QStringList ddl = takeBack(type, 13006000, false);
    // users.extrainfo stays: the 13006001 script had run its first statement.
    ddl.removeIf([](const QString &s) { return s.contains(QLatin1String("users")) && s.endsWith(QLatin1String("extrainfo")); });
    SchemaSnapshot fresh;
    createOlder(type, location, admin, password, connectAs, ddl, fresh);
    if (QTest::currentTestFailed())
        return;

    TAnyDBData dm;
    QStringList scriptErrors;
    QObject::connect(&dm, &TAnyDBData::OnUpgradeScriptError, &dm,
                     [&](QObject *, const QString &message) { scriptErrors << message; });
    QCOMPARE(openForUpgrade(dm, location, admin, password, type, true), int(TAnyDBData::orOk));
    QCOMPARE(scriptErrors, QStringList());
    QCOMPARE(dm.DBVersion(), TAnyDBData::LicenseVersion);
    dm.CloseDatabase();

    auto c = connectAs(admin, password);
    QCOMPARE(integer(c.get(), QStringLiteral("SELECT version FROM options")), TAnyDBData::LicenseVersion);
    const QStringList diff = SchemaSnapshot::read(c.get()).differences(fresh);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
}

} // namespace UpgradeRegistryFixture
