#pragma once

// Shared by the engine tests of the data module: a minimal client registry
// (users, cons, options and a blob table) created by the test on a real
// engine, independent read-back through a connection of its own, and the
// checks of every registry statement's effect on the rows.

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbTestSql.h"

#include <QtTest>

namespace RegistryFixture {

using DbTestSql::exec;
using DbTestSql::integer;
using DbTestSql::scalar;

// The tables the registry statements touch, with the columns, defaults and
// foreign keys that matter to them.
inline QStringList registryTables(TDriverType type)
{
    const QString text = type == dtFirebird ? QStringLiteral("BLOB SUB_TYPE TEXT") : QStringLiteral("LONGTEXT");
    const QString blob = type == dtFirebird ? QStringLiteral("BLOB SUB_TYPE BINARY") : QStringLiteral("LONGBLOB");
    return {
        QStringLiteral("CREATE TABLE users (uid INTEGER NOT NULL PRIMARY KEY, canwrite SMALLINT, canconfig SMALLINT, "
                       "ismaster SMALLINT DEFAULT 0 NOT NULL, privatefolderactive SMALLINT DEFAULT 0 NOT NULL, "
                       "blocked SMALLINT DEFAULT 0)"),
        QStringLiteral("CREATE TABLE cons (uid INTEGER NOT NULL, connected SMALLINT DEFAULT -1, "
                       "CONSTRAINT FK_UIDREF FOREIGN KEY (uid) REFERENCES users (uid) ON DELETE CASCADE ON UPDATE CASCADE)"),
        QStringLiteral("CREATE TABLE options (oid INTEGER NOT NULL PRIMARY KEY, version INTEGER, "
                       "defwrite SMALLINT DEFAULT -1, defconfig SMALLINT DEFAULT -1, defprivate SMALLINT DEFAULT 0 NOT NULL, "
                       "masteruser INTEGER DEFAULT NULL, globalcfg SMALLINT DEFAULT 0, cfg %1, "
                       "CONSTRAINT FK_MASTERREF FOREIGN KEY (masteruser) REFERENCES users (uid) ON DELETE SET NULL ON UPDATE CASCADE)")
            .arg(text),
        QStringLiteral("CREATE TABLE blobs (id INTEGER NOT NULL PRIMARY KEY, b %1)").arg(blob),
    };
}

// Three clients (none with rights), connection rows for 1 and 2, the options row.
inline QStringList registryRows(int version)
{
    return {
        QStringLiteral("DELETE FROM cons"),
        QStringLiteral("DELETE FROM options"),
        QStringLiteral("DELETE FROM users"),
        QStringLiteral("DELETE FROM blobs"),
        QStringLiteral("INSERT INTO users (uid, canwrite, canconfig) VALUES (1, 0, 0)"),
        QStringLiteral("INSERT INTO users (uid, canwrite, canconfig) VALUES (2, 0, 0)"),
        QStringLiteral("INSERT INTO users (uid, canwrite, canconfig) VALUES (3, 0, 0)"),
        QStringLiteral("INSERT INTO cons (uid) VALUES (1)"),
        QStringLiteral("INSERT INTO cons (uid) VALUES (2)"),
        QStringLiteral("INSERT INTO options (oid, version) VALUES (1, %1)").arg(version),
    };
}

inline void setVersion(DbConnection *admin, int version)
{
    exec(admin, {QStringLiteral("UPDATE options SET version = %1").arg(version)});
}

// Every registry statement on an opened module, each effect read back
// through the independent connection v.
inline void checkRegistryStatements(TAnyDBData &dm, DbConnection *v)
{
    auto user = [v](int uid, const char *column) {
        return integer(v, QStringLiteral("SELECT %1 FROM users WHERE uid = %2").arg(QLatin1String(column)).arg(uid));
    };
    auto option = [v](const char *column) {
        return scalar(v, QStringLiteral("SELECT %1 FROM options").arg(QLatin1String(column)));
    };
    auto consRows = [v](int uid) { return integer(v, QStringLiteral("SELECT COUNT(*) FROM cons WHERE uid = %1").arg(uid)); };

    dm.BlockUser(1);
    QCOMPARE(user(1, "blocked"), -1);
    QCOMPARE(consRows(1), 0);
    dm.BlockUser(3); // no connection row: the delete affects nothing
    QCOMPARE(user(3, "blocked"), -1);
    dm.UnBlockUser(1);
    QCOMPARE(user(1, "blocked"), 0);

    dm.SetUserWriteAccess(2, true);
    dm.SetUserConfigAccess(2, true);
    dm.SetPrivateActive(2, true);
    QCOMPARE(user(2, "canwrite"), -1);
    QCOMPARE(user(2, "canconfig"), -1);
    QCOMPARE(user(2, "privatefolderactive"), -1);
    dm.SetUserWriteAccess(2, false);
    QCOMPARE(user(2, "canwrite"), 0);

    dm.SetMasterUser(3, true);
    QCOMPARE(user(3, "ismaster"), -1);
    QCOMPARE(user(3, "canwrite"), -1);
    QCOMPARE(user(3, "canconfig"), -1);
    dm.SetMasterUser(3, false); // the rights stay
    QCOMPARE(user(3, "ismaster"), 0);
    QCOMPARE(user(3, "canwrite"), -1);
    QCOMPARE(user(3, "canconfig"), -1);

    QCOMPARE(user(1, "canconfig"), 0);
    dm.SetRootUser(1);
    QCOMPARE(option("masteruser").toInt(), 1);
    QCOMPARE(user(1, "canconfig"), -1);

    dm.SetDefaultWrite(false);
    dm.SetDefaultConfig(false);
    dm.SetDefaultPrivate(true);
    dm.SetDoGlobalSettigns(true);
    QCOMPARE(option("defwrite").toInt(), 0);
    QCOMPARE(option("defconfig").toInt(), 0);
    QCOMPARE(option("defprivate").toInt(), -1);
    QCOMPARE(option("globalcfg").toInt(), -1);
    dm.SetDoGlobalSettigns(false);
    QCOMPARE(option("globalcfg").toInt(), 0);

    // Deleting the root client clears the pointer; connection rows go by cascade.
    dm.DeleteUser(1);
    QCOMPARE(integer(v, QStringLiteral("SELECT COUNT(*) FROM users WHERE uid = 1")), 0);
    QVERIFY(option("masteruser").isNull());
    QCOMPARE(consRows(2), 1);
    dm.DeleteUser(2);
    QCOMPARE(consRows(2), 0);

    dm.SetRootUser(3);
    QCOMPARE(option("masteruser").toInt(), 3);
    dm.ResetRootUser();
    QVERIFY(option("masteruser").isNull());
}

// A binary value with every byte value written through the module's query and
// read back through it.
inline void checkBlobRoundTrip(TAnyDBData &dm)
{
    QByteArray data;
    for (int i = 0; i < 70000; ++i)
        data.append(char(i * 7 % 256));
    DbQuery *q = dm.Query();
    q->close();
    q->setSQL(QStringLiteral("INSERT INTO blobs (id, b) VALUES (1, :b)"));
    q->paramByName(QStringLiteral("b")).setAsBlob(data);
    q->execSQL();
    q->clearParams();
    dm.Transaction()->commit();
    q->setSQL(QStringLiteral("SELECT b FROM blobs WHERE id = 1"));
    q->open();
    QVERIFY(!q->eof());
    QCOMPARE(q->asBlob(QStringLiteral("b")), data);
    q->close();
}

} // namespace RegistryFixture
