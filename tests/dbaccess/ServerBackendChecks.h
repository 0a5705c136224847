#pragma once

// Checks that hold for every backend reaching the MariaDB test server
// (scripts/test-servers.sh): the MySQL backend directly, the SQL Server
// backend through MariaDB's ODBC driver. Each takes the backend type and the
// connection parameters; a failed check returns early, as QTest's macros do.

#include "DbBackend.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace ServerBackendChecks {

inline QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

inline bool haveServer()
{
    return !env("ZUB_TEST_MARIADB_PORT").isEmpty();
}

// The test server's login for a driver; extra lines ("Name=Value") follow the driver.
inline ConnectionParams serverParams(const QString &driverId, const QString &database,
                                     const QStringList &extra = {})
{
    ConnectionParams p;
    p.add(QStringLiteral("DriverID"), driverId);
    for (const QString &line : extra)
        p.addLine(line);
    p.add(QStringLiteral("Server"), env("ZUB_TEST_MARIADB_HOST"));
    p.add(QStringLiteral("Port"), env("ZUB_TEST_MARIADB_PORT"));
    p.add(QStringLiteral("Database"), database);
    p.add(QStringLiteral("User_Name"), env("ZUB_TEST_MARIADB_USER"));
    p.add(QStringLiteral("Password"), env("ZUB_TEST_MARIADB_PASSWORD"));
    p.add(QStringLiteral("LoginTimeout"), QStringLiteral("3"));
    return p;
}

inline std::unique_ptr<DbBackend> openDb(TDriverType type, const ConnectionParams &params)
{
    auto backend = DbBackend::create(type);
    backend->open(params);
    return backend;
}

// Runs a statement and returns its rows.
inline QList<QVariantList> run(DbBackend &db, const QString &sql, const QList<BoundValue> &values = {},
                               BackendTransaction *tx = nullptr, qint64 *affected = nullptr)
{
    auto stmt = db.createStatement(tx);
    stmt->prepare(sql);
    stmt->execute(values);
    if (affected)
        *affected = stmt->rowsAffected();
    QList<QVariantList> rows;
    while (stmt->fetch()) {
        QVariantList row;
        for (int i = 0; i < stmt->columnCount(); ++i)
            row << stmt->value(i);
        rows << row;
    }
    stmt->close();
    return rows;
}

inline BoundValue val(const QVariant &v, TParamType t = TParamType::Auto)
{
    return BoundValue{t, v};
}

// Opening with the good parameters changed by the lines of changes: it
// succeeds, or fails with the kind and native code given, the connection
// closed and the password (secret) not in the message. A refused TCP connect
// (2002) may also come as 2003, depending on the client version.
inline void checkConnectOutcome(TDriverType type, ConnectionParams params, const QStringList &changes, bool succeeds,
                                int kind, int nativeCode, const QString &secret)
{
    for (const QString &line : changes)
        params.addLine(line);
    auto db = DbBackend::create(type);
    try {
        db->open(params);
        QVERIFY2(succeeds, "connected unexpectedly");
        QVERIFY(db->isOpen());
        QCOMPARE(run(*db, QStringLiteral("SELECT 1")).value(0).value(0).toLongLong(), 1);
    } catch (const DbException &e) {
        QVERIFY2(!succeeds, qPrintable(e.message()));
        QCOMPARE(DbTypes::errorKindName(e.kind()), DbTypes::errorKindName(TDBErrorKind(kind)));
        if (nativeCode == 2002)
            QVERIFY2(e.nativeCode() == 2002 || e.nativeCode() == 2003, qPrintable(QString::number(e.nativeCode())));
        else
            QCOMPARE(e.nativeCode(), nativeCode);
        QCOMPARE(e.backend(), type);
        QVERIFY(!db->isOpen());
        QVERIFY(!e.message().contains(secret));
    }
}

// A value written to column of row 1 of table t (with the declared type)
// and read back: same type and value; an int comes back as a 64-bit integer,
// an invalid value as NULL.
inline void checkRoundTrip(DbBackend &db, const QString &column, TParamType type, const QVariant &value)
{
    auto tx = db.createTransaction({});
    run(db, QStringLiteral("INSERT INTO t (id, %1) VALUES (?, ?)").arg(column), {val(1), val(value, type)}, tx.get());
    tx->commit();
    const auto rows = run(db, QStringLiteral("SELECT %1 FROM t WHERE id = ?").arg(column), {val(1)}, tx.get());
    QCOMPARE(rows.size(), 1);
    const QVariant got = rows[0][0];
    if (!value.isValid()) {
        QVERIFY(got.isNull());
    } else if (value.typeId() == QMetaType::Int) {
        QCOMPARE(got.toLongLong(), value.toLongLong());
    } else {
        QCOMPARE(got.typeId(), value.typeId());
        QCOMPARE(got, value);
    }
}

// A failing statement (with row 1 in table t) raises its kind, native code
// and SQLSTATE (any non-empty one when sqlState is empty); the connection
// stays usable after it.
inline void checkStatementError(DbBackend &db, TDriverType type, const QString &sql, int kind, int nativeCode,
                                const QString &sqlState = QString())
{
    run(db, QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    try {
        run(db, sql);
        QFAIL("no error");
    } catch (const DbException &e) {
        QCOMPARE(DbTypes::errorKindName(e.kind()), DbTypes::errorKindName(TDBErrorKind(kind)));
        QCOMPARE(e.nativeCode(), nativeCode);
        QCOMPARE(e.backend(), type);
        if (sqlState.isEmpty())
            QVERIFY(!e.sqlState().isEmpty());
        else
            QCOMPARE(e.sqlState(), sqlState);
    }
    QCOMPARE(run(db, QStringLiteral("SELECT COUNT(*) FROM t")).value(0).value(0).toLongLong(), 1);
}

// A row written in tx is gone after its rollback; sharing, when given, is a
// transaction on the same connection and active along with tx.
inline void checkRollbackUndoes(DbBackend &db, BackendTransaction *tx, BackendTransaction *sharing = nullptr)
{
    run(db, QStringLiteral("INSERT INTO t (id) VALUES (1)"), {}, tx);
    QVERIFY(tx->isActive());
    if (sharing)
        QVERIFY(sharing->isActive());
    tx->rollback();
    QVERIFY(!tx->isActive());
    QCOMPARE(run(db, QStringLiteral("SELECT COUNT(*) FROM t"), {}, tx).value(0).value(0).toLongLong(), 0);
}

// A new, empty database file of the given name on the Firebird test server;
// empty when the server's variables are not set (or the creation failed).
inline QString createFirebirdFile(const QString &name)
{
    if (env("ZUB_TEST_FB_HOST").isEmpty() || env("ZUB_TEST_FB_DATA").isEmpty())
        return QString();
    const QString file = QDir(env("ZUB_TEST_FB_DATA")).absoluteFilePath(name);
    QFile::remove(file);
    auto db = DbBackend::create(dtFirebird);
    ConnectionParams p{{QStringLiteral("Server"), env("ZUB_TEST_FB_HOST")},
                       {QStringLiteral("User_Name"), env("ZUB_TEST_FB_USER")},
                       {QStringLiteral("Password"), env("ZUB_TEST_FB_PASSWORD")}};
    const bool made = db->executeScriptCommand(QStringLiteral("CREATE DATABASE '%1'").arg(file), p);
    db->close();
    return made ? file : QString();
}

} // namespace ServerBackendChecks
