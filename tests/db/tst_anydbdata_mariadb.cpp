// The data module on the MariaDB test server: opens with good and bad
// credentials (MariaDB's 1045 is a rejected login), an unknown database, a
// server that is down, schema versions, every registry statement, a blob, an
// error's code and kind.

#include "AnyDBDataProbe.h"
#include "AnyDBDataU.h"
#include "RegistryFixture.h"
#include "Secrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

using namespace RegistryFixture;

class TestAnyDBDataMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void openCredentials_data();
    void openCredentials();
    void missingDatabase_data();
    void missingDatabase();
    void serverDown();
    void schemaVersions_data();
    void schemaVersions();
    void registryStatements();
    void blobRoundTrip();
    void errorCodeAndKind();
    void execOnDBWithoutSharedLogin();
    void execOnDB();

private:
    void setUpDatabase();
    int openRegistry(TAnyDBData &dm, bool canCreate = false, bool canUpdate = false, const QString &password = {});

    QString m_host, m_user, m_password;
    QString m_file; // the database name
    std::unique_ptr<DbConnection> m_admin;
};

void TestAnyDBDataMariaDB::initTestCase()
{
    try {
        setUpDatabase();
    } catch (const DbException &e) {
        QFAIL(qPrintable(QStringLiteral("test database not available: %1").arg(e.message())));
    }
}

void TestAnyDBDataMariaDB::setUpDatabase()
{
    const QString host = qEnvironmentVariable("ZUB_TEST_MARIADB_HOST");
    const QString port = qEnvironmentVariable("ZUB_TEST_MARIADB_PORT");
    m_user = qEnvironmentVariable("ZUB_TEST_MARIADB_USER");
    m_password = qEnvironmentVariable("ZUB_TEST_MARIADB_PASSWORD");
    if (host.isEmpty() || m_user.isEmpty())
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_host = port.isEmpty() ? host : host + '/' + port;
    m_file = QStringLiteral("zubdm_%1").arg(QCoreApplication::applicationPid());

    DbConnection server;
    server.params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", m_host}, {"User_Name", m_user},
                                       {"Password", m_password}};
    server.open();
    exec(&server, {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_file),
                   QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(m_file)});
    server.close();

    m_admin = std::make_unique<DbConnection>();
    m_admin->params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", m_host}, {"Database", m_file},
                                         {"User_Name", m_user}, {"Password", m_password}};
    m_admin->open();
    exec(m_admin.get(), registryTables(dtMySQL));
}

void TestAnyDBDataMariaDB::cleanupTestCase()
{
    if (!m_admin)
        return;
    try {
        exec(m_admin.get(), {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_file)});
    } catch (...) {
    }
    m_admin->close();
    m_admin.reset();
}

void TestAnyDBDataMariaDB::init()
{
    exec(m_admin.get(), registryRows(17000018));
}

int TestAnyDBDataMariaDB::openRegistry(TAnyDBData &dm, bool canCreate, bool canUpdate, const QString &password)
{
    return dm.OpenLicenseDatabase(m_host + ':' + m_file, 17000018, m_user,
                                  password.isEmpty() ? m_password : password, "RDB$ADMIN", false, dtMySQL,
                                  canCreate, canUpdate);
}

void TestAnyDBDataMariaDB::openCredentials_data()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("good") << true;
    QTest::newRow("wrong password") << false;
}

void TestAnyDBDataMariaDB::openCredentials()
{
    QFETCH(bool, good);
    TAnyDBData dm;
    QStringList lines;
    connect(&dm, &TAnyDBData::OnLog, this, [&](QObject *, const QString &l, bool) { lines << l; });
    const QString wrong = QStringLiteral("wrong-%1").arg(m_password);
    const int r = openRegistry(dm, false, false, good ? QString() : wrong);
    QCOMPARE(r, good ? 0 : 3);
    if (good) {
        QVERIFY(dm.Database()->connected());
        QCOMPARE(dm.DBVersion(), 17000018);
        QCOMPARE(dm.DBDriverType(), dtMySQL);
    } else {
        QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
        QCOMPARE(dm.LastDBErrorCode(), 1045);
        QVERIFY(!dm.LastDBError().contains(wrong));
        QVERIFY(!lines.join('\n').contains(wrong));
    }
}

void TestAnyDBDataMariaDB::missingDatabase_data()
{
    QTest::addColumn<bool>("canCreate");
    QTest::newRow("creation not allowed") << false;
    QTest::newRow("creation allowed") << true;
}

void TestAnyDBDataMariaDB::missingDatabase()
{
    QFETCH(bool, canCreate);
    AnyDBDataProbe dm;
    dm.createResult = 0;
    const QString location = m_host + ":" + m_file + "_none";
    const int r = dm.OpenLicenseDatabase(location, 17000018, m_user, m_password, "RDB$ADMIN", false, dtMySQL,
                                         canCreate, false);
    if (canCreate) {
        QCOMPARE(r, 0);
        QCOMPARE(dm.calls, QStringList{QStringLiteral("CreateLicenseDatabase %1 17000018 3").arg(location)});
    } else {
        QCOMPARE(r, 2);
        QCOMPARE(dm.LastDBErrorCode(), 1049);
        QVERIFY(dm.calls.isEmpty());
    }
}

void TestAnyDBDataMariaDB::serverDown()
{
    // Nothing listens on this port.
    TAnyDBData dm;
    const int r = dm.OpenLicenseDatabase(QStringLiteral("127.0.0.1/3309:") + m_file, 17000018, m_user, m_password,
                                         "RDB$ADMIN", false, dtMySQL, false, false);
    QCOMPARE(r, 2);
    QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekServerGone);
    QVERIFY(!dm.Database()->connected());
}

void TestAnyDBDataMariaDB::schemaVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("canUpdate");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal") << 17000018 << false << 0;
    QTest::newRow("newer") << 17000019 << false << 5;
    QTest::newRow("older") << 17000017 << false << 6;
    QTest::newRow("too old to upgrade") << 9000000 << true << 8;
}

void TestAnyDBDataMariaDB::schemaVersions()
{
    QFETCH(int, version);
    QFETCH(bool, canUpdate);
    QFETCH(int, expected);
    setVersion(m_admin.get(), version);
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm, false, canUpdate), expected);
    QCOMPARE(dm.DBVersion(), version);
}

void TestAnyDBDataMariaDB::registryStatements()
{
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm), 0);
    checkRegistryStatements(dm, m_admin.get());
}

void TestAnyDBDataMariaDB::blobRoundTrip()
{
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm), 0);
    checkBlobRoundTrip(dm);
}

void TestAnyDBDataMariaDB::errorCodeAndKind()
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
        QCOMPARE(e.nativeCode(), 1062); // duplicate entry
    }
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].startsWith(QStringLiteral("[%1] SQL Error: ").arg(m_file)));
    QVERIFY(m_password.isEmpty() || !errors[0].contains(m_password));
}

void TestAnyDBDataMariaDB::execOnDBWithoutSharedLogin()
{
    // A shared client password the server does not know (whether or not the
    // login exists there): the statement fails and the error is remembered;
    // the main connection is untouched.
    Secrets::setValue(Secrets::SharedClientPassword, QStringLiteral("not-known-%1").arg(QCoreApplication::applicationPid()));
    auto restore = qScopeGuard([] { Secrets::setValue(Secrets::SharedClientPassword, QString()); });
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm), 0);
    QCOMPARE(dm.ExecOnDB(m_host + ':' + m_file, "RDB$ADMIN", false, dtMySQL, "DELETE FROM cons"), -1);
    QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
    QVERIFY(dm.Database()->connected());
    QCOMPARE(integer(m_admin.get(), "SELECT COUNT(*) FROM cons"), 2);
}

void TestAnyDBDataMariaDB::execOnDB()
{
    // The second connection logs in with the shared client login, here with a
    // password of the test's own choosing.
    const QString login = TAnyDBData::sharedClientUser();
    if (integer(m_admin.get(), QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE user = '%1'").arg(login)) > 0)
        QSKIP("the shared client login exists on the test server already; left alone");
    const QString password = QStringLiteral("dm-%1").arg(QCoreApplication::applicationPid());
    Secrets::setValue(Secrets::SharedClientPassword, password);
    exec(m_admin.get(), {QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'").arg(login, password),
                         QStringLiteral("GRANT ALL ON %1.* TO '%2'@'%'").arg(m_file, login)});
    auto cleanup = qScopeGuard([&] {
        Secrets::setValue(Secrets::SharedClientPassword, QString());
        exec(m_admin.get(), {QStringLiteral("DROP USER '%1'@'%'").arg(login)});
    });

    TAnyDBData dm;
    QCOMPARE(dm.ExecOnDB(m_host + ':' + m_file, "RDB$ADMIN", false, dtMySQL, "UPDATE users SET blocked = -1"), 3);
    QCOMPARE(integer(m_admin.get(), "SELECT COUNT(*) FROM users WHERE blocked = -1"), 3);
    QVERIFY(!dm.Database2()->connected());
}

QTEST_GUILESS_MAIN(TestAnyDBDataMariaDB)
#include "tst_anydbdata_mariadb.moc"
