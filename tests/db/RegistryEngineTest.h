#pragma once

// The registry tests that run alike on each server engine: good and wrong
// credentials, a missing database, a server that is down, schema versions,
// every registry statement, a blob, an error's code and kind, and a statement
// on the second connection without the shared client login. An engine's test
// derives from this class, sets up its test registry in setUpDatabase
// (filling m_engine and m_admin), removes it in cleanupTestCase and adds the
// tests of its own.

#include "AnyDBDataProbe.h"
#include "AnyDBDataU.h"
#include "RegistryFixture.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QCoreApplication>
#include <QObject>
#include <QtTest>

#include <memory>

// A server engine's test registry and what the tests expect of it.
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

class RegistryEngineTest : public QObject
{
    Q_OBJECT

protected:
    // Creates the engine's test registry (the tables of registryTables).
    virtual void setUpDatabase() = 0;

    int openRegistry(TAnyDBData &dm, bool canCreate = false, bool canUpdate = false, const QString &password = {})
    {
        return dm.OpenLicenseDatabase(m_engine.location, 17000018, m_engine.user,
                                      password.isEmpty() ? m_engine.password : password, FirebirdAdminRole, false,
                                      m_engine.type, canCreate, canUpdate);
    }

    RegistryEngine m_engine;
    // The test's own connection to the registry: rows set up and read back.
    std::unique_ptr<DbConnection> m_admin;

private Q_SLOTS:
    void initTestCase()
    {
        try {
            setUpDatabase();
        } catch (const DbException &e) {
            QFAIL(qPrintable(QStringLiteral("test database not available: %1").arg(e.message())));
        }
    }

    // Every test starts from the same rows.
    void init() { RegistryFixture::exec(m_admin.get(), RegistryFixture::registryRows(17000018)); }

    void openCredentials_data()
    {
        QTest::addColumn<bool>("good");
        QTest::newRow("good") << true;
        QTest::newRow("wrong password") << false;
    }

    // With good credentials the open connects; with a wrong password it
    // reports a rejected login, and the password shows neither in the error
    // nor in the log.
    void openCredentials()
    {
        QFETCH(bool, good);
        TAnyDBData dm;
        QStringList lines;
        connect(&dm, &TAnyDBData::OnLog, this, [&](QObject *, const QString &l, bool) { lines << l; });
        const QString wrong = QStringLiteral("wrong-%1").arg(m_engine.password);
        const int r = openRegistry(dm, false, false, good ? QString() : wrong);
        QCOMPARE(r, good ? 0 : 3);
        if (good) {
            QVERIFY(dm.Database()->connected());
            QCOMPARE(dm.DBVersion(), 17000018);
            QCOMPARE(dm.DBDriverType(), m_engine.type);
        } else {
            QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
            if (m_engine.rejectedLoginCode != 0)
                QCOMPARE(dm.LastDBErrorCode(), m_engine.rejectedLoginCode);
            QVERIFY(!dm.LastDBError().contains(wrong));
            QVERIFY(!lines.join('\n').contains(wrong));
        }
    }

    void missingDatabase_data()
    {
        QTest::addColumn<bool>("canCreate");
        QTest::newRow("creation not allowed") << false;
        QTest::newRow("creation allowed") << true;
    }

    // A missing registry is created when creation is allowed; otherwise the
    // open fails with the engine's code and creates nothing.
    void missingDatabase()
    {
        QFETCH(bool, canCreate);
        AnyDBDataProbe dm;
        dm.createResult = 0;
        const int r = dm.OpenLicenseDatabase(m_engine.missingLocation, 17000018, m_engine.user, m_engine.password,
                                             FirebirdAdminRole, false, m_engine.type, canCreate, false);
        if (canCreate) {
            QCOMPARE(r, 0);
            QCOMPARE(dm.calls, QStringList{QStringLiteral("CreateLicenseDatabase %1 17000018 %2")
                                               .arg(m_engine.missingLocation)
                                               .arg(int(m_engine.type))});
        } else {
            QCOMPARE(r, 2);
            QCOMPARE(dm.LastDBErrorCode(), m_engine.missingDatabaseCode);
            QVERIFY(dm.calls.isEmpty());
        }
    }

    // The connection error handler swallows a "server gone" error; the open
    // still reports the failure.
    void serverDown()
    {
        TAnyDBData dm;
        const int r = dm.OpenLicenseDatabase(m_engine.downLocation, 17000018, m_engine.user, m_engine.password,
                                             FirebirdAdminRole, false, m_engine.type, false, false);
        QCOMPARE(r, 2);
        QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekServerGone);
        QVERIFY(!dm.Database()->connected());
    }

    void schemaVersions_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("canUpdate");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << 17000018 << false << 0;
        QTest::newRow("newer") << 17000019 << false << 5;
        QTest::newRow("older") << 17000017 << false << 6;
        QTest::newRow("too old to upgrade") << 9000000 << true << 8;
    }

    void schemaVersions()
    {
        QFETCH(int, version);
        QFETCH(bool, canUpdate);
        QFETCH(int, expected);
        RegistryFixture::setVersion(m_admin.get(), version);
        TAnyDBData dm;
        QCOMPARE(openRegistry(dm, false, canUpdate), expected);
        QCOMPARE(dm.DBVersion(), version);
    }

    void registryStatements()
    {
        TAnyDBData dm;
        QCOMPARE(openRegistry(dm), 0);
        RegistryFixture::checkRegistryStatements(dm, m_admin.get());
    }

    void blobRoundTrip()
    {
        TAnyDBData dm;
        QCOMPARE(openRegistry(dm), 0);
        RegistryFixture::checkBlobRoundTrip(dm);
    }

    // A primary key violation: its kind and native code, and one error line
    // that names the database and carries no password.
    void errorCodeAndKind()
    {
        TAnyDBData dm;
        QCOMPARE(openRegistry(dm), 0);
        QStringList errors;
        connect(&dm, &TAnyDBData::OnLog, this, [&](QObject *, const QString &l, bool isError) {
            if (isError)
                errors << l;
        });
        dm.Query()->setSQL("INSERT INTO users (uid) VALUES (3)");
        try {
            dm.Query()->execSQL();
            QFAIL("no exception");
        } catch (const DbException &e) {
            QCOMPARE(e.kind(), TDBErrorKind::ekUKViolated);
            QCOMPARE(e.nativeCode(), m_engine.duplicateKeyCode);
        }
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith(QStringLiteral("[%1] SQL Error: ").arg(m_engine.errorSource)));
        QVERIFY(m_engine.password.isEmpty() || !errors[0].contains(m_engine.password));
    }

    // A shared client password the server does not know (whether or not the
    // login exists there): the statement fails and the error is remembered;
    // the main connection is untouched.
    void execOnDBWithoutSharedLogin()
    {
        Secrets::setValue(Secrets::SharedClientPassword,
                          QStringLiteral("not-known-%1").arg(QCoreApplication::applicationPid()));
        auto restore = qScopeGuard([] { Secrets::setValue(Secrets::SharedClientPassword, QString()); });
        TAnyDBData dm;
        QCOMPARE(openRegistry(dm), 0);
        QCOMPARE(dm.ExecOnDB(m_engine.location, FirebirdAdminRole, false, m_engine.type, "DELETE FROM cons"), -1);
        QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
        QVERIFY(dm.Database()->connected());
        QCOMPARE(RegistryFixture::integer(m_admin.get(), "SELECT COUNT(*) FROM cons"), 2);
    }
};
