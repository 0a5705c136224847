#pragma once

// The registry's open on a server engine, checked alike on each: good and
// wrong credentials, a missing database, a server that is down, schema
// versions, an error's code and kind, and a statement on the second
// connection without the shared client login.

#include "AnyDBDataProbe.h"
#include "AnyDBDataU.h"
#include "RegistryFixture.h"
#include "Secrets.h"

#include <QCoreApplication>
#include <QtTest>

namespace RegistryFixture {

// A server engine's test registry and what the checks below expect of it.
struct RegistryEngine
{
    TDriverType type = dtFirebird;
    QString location;        // "server:database" of the test registry
    QString user;
    QString password;
    QString errorSource;     // what the module's error lines name: the file or database
    QString missingLocation; // a database that does not exist on the server
    QString downLocation;    // the registry behind a port where nothing listens
    int missingDatabaseCode = 0; // native code of opening the missing database
    int duplicateKeyCode = 0;    // native code of a primary key violation
    int rejectedLoginCode = 0;   // native code of a rejected login; 0: not checked
};

inline int openRegistry(TAnyDBData &dm, const RegistryEngine &engine, bool canCreate = false, bool canUpdate = false,
                        const QString &password = {})
{
    return dm.OpenLicenseDatabase(engine.location, 17000018, engine.user,
                                  password.isEmpty() ? engine.password : password, "RDB$ADMIN", false, engine.type,
                                  canCreate, canUpdate);
}

inline void openCredentialsRows()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("good") << true;
    QTest::newRow("wrong password") << false;
}

// The open with good credentials connects; with a wrong password it reports
// a rejected login, and the password shows neither in the error nor in the log.
inline void checkOpenCredentials(const RegistryEngine &engine, bool good)
{
    TAnyDBData dm;
    QStringList lines;
    QObject::connect(&dm, &TAnyDBData::OnLog, &dm, [&](QObject *, const QString &l, bool) { lines << l; });
    const QString wrong = QStringLiteral("wrong-%1").arg(engine.password);
    const int r = openRegistry(dm, engine, false, false, good ? QString() : wrong);
    QCOMPARE(r, good ? 0 : 3);
    if (good) {
        QVERIFY(dm.Database()->connected());
        QCOMPARE(dm.DBVersion(), 17000018);
        QCOMPARE(dm.DBDriverType(), engine.type);
    } else {
        QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
        if (engine.rejectedLoginCode != 0)
            QCOMPARE(dm.LastDBErrorCode(), engine.rejectedLoginCode);
        QVERIFY(!dm.LastDBError().contains(wrong));
        QVERIFY(!lines.join('\n').contains(wrong));
    }
}

inline void missingDatabaseRows()
{
    QTest::addColumn<bool>("canCreate");
    QTest::newRow("creation not allowed") << false;
    QTest::newRow("creation allowed") << true;
}

// A missing registry is created when creation is allowed; otherwise the open
// fails with the engine's code and creates nothing.
inline void checkMissingDatabase(const RegistryEngine &engine, bool canCreate)
{
    AnyDBDataProbe dm;
    dm.createResult = 0;
    const int r = dm.OpenLicenseDatabase(engine.missingLocation, 17000018, engine.user, engine.password, "RDB$ADMIN",
                                         false, engine.type, canCreate, false);
    if (canCreate) {
        QCOMPARE(r, 0);
        QCOMPARE(dm.calls, QStringList{QStringLiteral("CreateLicenseDatabase %1 17000018 %2")
                                           .arg(engine.missingLocation)
                                           .arg(int(engine.type))});
    } else {
        QCOMPARE(r, 2);
        QCOMPARE(dm.LastDBErrorCode(), engine.missingDatabaseCode);
        QVERIFY(dm.calls.isEmpty());
    }
}

// The connection error handler swallows a "server gone" error; the open
// still reports the failure.
inline void checkServerDown(const RegistryEngine &engine)
{
    TAnyDBData dm;
    const int r = dm.OpenLicenseDatabase(engine.downLocation, 17000018, engine.user, engine.password, "RDB$ADMIN",
                                         false, engine.type, false, false);
    QCOMPARE(r, 2);
    QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekServerGone);
    QVERIFY(!dm.Database()->connected());
}

inline void schemaVersionRows()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("canUpdate");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal") << 17000018 << false << 0;
    QTest::newRow("newer") << 17000019 << false << 5;
    QTest::newRow("older") << 17000017 << false << 6;
    QTest::newRow("too old to upgrade") << 9000000 << true << 8;
}

inline void checkSchemaVersion(const RegistryEngine &engine, DbConnection *admin, int version, bool canUpdate,
                               int expected)
{
    setVersion(admin, version);
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm, engine, false, canUpdate), expected);
    QCOMPARE(dm.DBVersion(), version);
}

// A primary key violation: its kind and native code, and one error line
// that names the database and carries no password.
inline void checkErrorCodeAndKind(const RegistryEngine &engine)
{
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm, engine), 0);
    QStringList errors;
    QObject::connect(&dm, &TAnyDBData::OnLog, &dm, [&](QObject *, const QString &l, bool isError) {
        if (isError)
            errors << l;
    });
    dm.Query()->setSQL("INSERT INTO users (uid) VALUES (3)");
    try {
        dm.Query()->execSQL();
        QFAIL("no exception");
    } catch (const DbException &e) {
        QCOMPARE(e.kind(), TDBErrorKind::ekUKViolated);
        QCOMPARE(e.nativeCode(), engine.duplicateKeyCode);
    }
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].startsWith(QStringLiteral("[%1] SQL Error: ").arg(engine.errorSource)));
    QVERIFY(engine.password.isEmpty() || !errors[0].contains(engine.password));
}

// A shared client password the server does not know (whether or not the
// login exists there): the statement fails and the error is remembered;
// the main connection is untouched.
inline void checkExecOnDBWithoutSharedLogin(const RegistryEngine &engine, DbConnection *admin)
{
    Secrets::setValue(Secrets::SharedClientPassword,
                      QStringLiteral("not-known-%1").arg(QCoreApplication::applicationPid()));
    auto restore = qScopeGuard([] { Secrets::setValue(Secrets::SharedClientPassword, QString()); });
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm, engine), 0);
    QCOMPARE(dm.ExecOnDB(engine.location, "RDB$ADMIN", false, engine.type, "DELETE FROM cons"), -1);
    QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
    QVERIFY(dm.Database()->connected());
    QCOMPARE(integer(admin, "SELECT COUNT(*) FROM cons"), 2);
}

} // namespace RegistryFixture
