// The client registry upgrade on MariaDB: older generations reach the schema
// of a new registry (also the columns and the installer table that only SQL
// Server's own steps bring), a too old one is refused, a step that stopped
// half-way is finished.

#include "../TestServers.h"
#include "DbTestSql.h"
#include "tst_upgrade_registry_fixture.h"

#include <QCoreApplication>
#include <QtTest>

using namespace UpgradeRegistryFixture;

// Each test takes a fresh database name from prepare, and cleanupTestCase drops every name that
// was handed out. Without a configured server, initTestCase skips the whole suite.
class TestUpgradeRegistryMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void upgradeReachesNewSchema_data();
    void upgradeReachesNewSchema();
    void tooOldRegistry_data();
    void tooOldRegistry();
    void halfDoneStepIsFinished();

private:
    // A new database name for the current test; its location and connections.
    void prepare(QString *location, ConnectAs *connectAs);
    // cleanupTestCase calls this without a database name, to connect as admin and drop the test
    // databases.
    std::unique_ptr<DbConnection> connectAs(const QString &user, const QString &password,
                                            const QString &database = QString()) const;

    QString m_host, m_user, m_password;
    // Every name prepare handed out, including those of tests that failed before creating their
    // database.
    QStringList m_databases;
};

std::unique_ptr<DbConnection> TestUpgradeRegistryMariaDB::connectAs(const QString &user, const QString &password,
                                                                    const QString &database) const
{
    return DbTestSql::openMariaDb(m_host, user, password, database);
}

void TestUpgradeRegistryMariaDB::initTestCase()
{
    const auto server = TestServers::mariaDb();
    if (!server)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_user = server->user;
    m_password = server->password;
    // The host comes from the server description rather than a raw field.
    m_host = server->server();
    DbCreateFixture::createFixedLogins(m_host, m_user, m_password, dtMySQL);
}

void TestUpgradeRegistryMariaDB::cleanupTestCase()
{
    // m_host stays empty when initTestCase skipped, and then no database was ever named.
    if (m_host.isEmpty())
        return;
    auto c = connectAs(m_user, m_password);
    for (const QString &d : std::as_const(m_databases))
        exec(c.get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(d)});
}

void TestUpgradeRegistryMariaDB::prepare(QString *location, ConnectAs *connect)
{
    // The suffix is the list size before appending, so the names run zubupg_<pid>_0,
    // zubupg_<pid>_1 and so on, one per test.
    const QString name = QStringLiteral("zubupg_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_databases.size());
    m_databases << name;
    *location = m_host + QLatin1Char(':') + name;
    *connect = [this, name](const QString &user, const QString &password) { return connectAs(user, password, name); };
}

void TestUpgradeRegistryMariaDB::upgradeReachesNewSchema_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("serverSteps");
    // The rows are named after the start versions shared with the other engines.
    for (const StartVersion &r : startVersions())
        QTest::newRow(r.name) << r.start << r.serverSteps;
}

void TestUpgradeRegistryMariaDB::upgradeReachesNewSchema()
{
    QFETCH(int, start);
    QFETCH(bool, serverSteps);
    QString location;
    ConnectAs connect;
    prepare(&location, &connect);
    checkUpgradeToFresh(dtMySQL, location, m_user, m_password, start, serverSteps, connect);
}

void TestUpgradeRegistryMariaDB::tooOldRegistry_data()
{
    QTest::addColumn<bool>("canUpdate");
    QTest::newRow("upgrade allowed") << true;
    QTest::newRow("upgrade not allowed") << false;
}

void TestUpgradeRegistryMariaDB::tooOldRegistry()
{
    QFETCH(bool, canUpdate);
    QString location;
    ConnectAs connect;
    prepare(&location, &connect);
    checkTooOld(dtMySQL, location, m_user, m_password, canUpdate, connect);
}

void TestUpgradeRegistryMariaDB::halfDoneStepIsFinished()
{
    QString location;
    ConnectAs connect;
    prepare(&location, &connect);
    checkHalfDoneStepIsFinished(dtMySQL, location, m_user, m_password, connect);
}

QTEST_GUILESS_MAIN(TestUpgradeRegistryMariaDB)
#include "tst_upgrade_registry_mariadb.moc"
