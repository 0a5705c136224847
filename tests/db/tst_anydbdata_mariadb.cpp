// The data module on the MariaDB test server: opens with good and bad
// credentials (MariaDB's 1045 is a rejected login), an unknown database, a
// server that is down, schema versions, every registry statement, a blob, an
// error's code and kind.

#include "../TestServers.h"
#include "AnyDBDataU.h"
#include "RegistryEngineTest.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

using namespace RegistryFixture;

// Runs the shared registry engine tests against a MariaDB server, plus one check of ExecOnDB
// through a second login. setUpDatabase skips when no server is configured. Otherwise it fills
// m_engine with the locations and native error codes the inherited tests use, recreates a database
// named after the process, and creates the registry tables through m_admin. cleanupTestCase drops
// that database, ignoring any failure, then closes and releases m_admin, which stays open for
// every test in between.
class TestAnyDBDataMariaDB : public RegistryEngineTest
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase();
    void execOnDB();

private:
    void setUpDatabase() override;

    QString m_host, m_user, m_password;
    QString m_file; // the database name
};

void TestAnyDBDataMariaDB::setUpDatabase()
{
    const auto mariaDb = TestServers::mariaDb();
    if (!mariaDb)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_user = mariaDb->user;
    m_password = mariaDb->password;
    m_host = mariaDb->server();
    // The process id keeps the database name unique, so two runs on the same server do not drop
    // each other's database.
    m_file = QStringLiteral("zubdm_%1").arg(QCoreApplication::applicationPid());
    m_engine.type = dtMySQL;
    m_engine.location = m_host + ':' + m_file;
    m_engine.user = m_user;
    m_engine.password = m_password;
    m_engine.errorSource = m_file;
    m_engine.missingLocation = m_host + ":" + m_file + "_none";
    // Nothing listens on this port.
    m_engine.downLocation = QStringLiteral("127.0.0.1/3309:") + m_file;
    m_engine.missingDatabaseCode = 1049;
    m_engine.duplicateKeyCode = 1062; // duplicate entry
    m_engine.rejectedLoginCode = 1045;

    // This connection has no Database parameter, so it reaches the server itself; dropping first
    // clears a leftover from an earlier run that had the same pid.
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
    // The drop may throw if the server is gone; swallowing it lets the admin connection still be
    // closed and released.
    try {
        exec(m_admin.get(), {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_file)});
    } catch (...) {
    }
    m_admin->close();
    m_admin.reset();
}

void TestAnyDBDataMariaDB::execOnDB()
{
    // The second connection logs in with the shared client login, here with a
    // password of the test's own choosing.
    const QString login = TAnyDBData::sharedClientUser();
    // Creating and later dropping this login would destroy an account that is already there, so
    // the test skips instead.
    if (integer(m_admin.get(), QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE user = '%1'").arg(login)) > 0)
        QSKIP("the shared client login exists on the test server already; left alone");
    // Storing the password in Secrets is how the module under test learns the credential for the
    // second connection.
    const QString password = QStringLiteral("dm-%1").arg(QCoreApplication::applicationPid());
    Secrets::setValue(Secrets::SharedClientPassword, password);
    exec(m_admin.get(), {QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'").arg(login, password),
                         QStringLiteral("GRANT ALL ON %1.* TO '%2'@'%'").arg(m_file, login)});
    // The guard clears the stored password and drops the user even when a QCOMPARE below returns
    // early.
    auto cleanup = qScopeGuard([&] {
        Secrets::setValue(Secrets::SharedClientPassword, QString());
        exec(m_admin.get(), {QStringLiteral("DROP USER '%1'@'%'").arg(login)});
    });

    TAnyDBData dm;
    // Three is the number of rows the statement reports changed, checked again through the admin
    // connection on the next line.
    QCOMPARE(dm.ExecOnDB(m_host + ':' + m_file, FirebirdAdminRole, false, dtMySQL, "UPDATE users SET blocked = -1"), 3);
    QCOMPARE(integer(m_admin.get(), "SELECT COUNT(*) FROM users WHERE blocked = -1"), 3);
    // ExecOnDB closes its second connection once the statement has run.
    QVERIFY(!dm.Database2()->connected());
}

QTEST_GUILESS_MAIN(TestAnyDBDataMariaDB)
#include "tst_anydbdata_mariadb.moc"
