// Interrupted jobs on MariaDB, where schema statements commit on their own:
// the phrases upgrade of the oldest accepted generation and the registry
// upgrade stopped at each point in turn (a raised interruption, and the
// server ending the upgrade's session mid-step) and opened again end where
// the job in one go ends; a creation stopped at any point leaves no
// database behind.

#include "../TestServers.h"
#include "DbCreateFixture.h"
#include "PhrasesUpgradeFixture.h"
#include "UpgradeFaultFixture.h"
#include "tst_upgrade_registry_fixture.h"

#include <QCoreApplication>
#include <QtTest>

using namespace UpgradeFaultFixture;

class TestUpgradeFaultsMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void phrasesUpgrade_data();
    void phrasesUpgrade();
    void registryUpgrade();
    void interruptedCreationLeavesNothing();

private:
    QString newName();
    std::unique_ptr<DbConnection> connect(const QString &database = QString()) const
    {
        return DbTestSql::openMariaDb(m_host, m_user, m_password, database);
    }
    Subject phrasesSubject(const QString &db, int version);
    bool databaseExists(const QString &db) const;
    // Ends the sessions in db other than the caller's own, as a server that
    // goes away would.
    void killSessionsIn(const QString &db) const;

    QString m_host, m_user, m_password;
    QStringList m_databases;
};

QString TestUpgradeFaultsMariaDB::newName()
{
    const QString name = QStringLiteral("zubflt_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_databases.size());
    m_databases << name;
    return name;
}

bool TestUpgradeFaultsMariaDB::databaseExists(const QString &db) const
{
    return DbTestSql::integer(connect().get(),
                              QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '%1'")
                                  .arg(db))
           > 0;
}

void TestUpgradeFaultsMariaDB::killSessionsIn(const QString &db) const
{
    auto admin = connect();
    DbTransaction t(admin.get());
    DbQuery q(admin.get(), &t);
    q.setSQL(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> CONNECTION_ID()")
                 .arg(db));
    q.open();
    QList<qint64> ids;
    for (; !q.eof(); q.next())
        ids << q.field(0).toLongLong();
    q.close();
    t.commit();
    for (qint64 id : std::as_const(ids))
        DbTestSql::exec(admin.get(), {QStringLiteral("KILL CONNECTION %1").arg(id)});
}

Subject TestUpgradeFaultsMariaDB::phrasesSubject(const QString &db, int version)
{
    Subject s;
    s.currentVersion = TAnyDBData::PhrasesVersion;
    s.make = [this, db, version] {
        DbTestSql::exec(connect().get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db),
                                          QStringLiteral("CREATE DATABASE `%1`").arg(db)});
        auto c = connect(db);
        PhrasesUpgradeFixture::runStatements(c.get(), dtMySQL, PhrasesUpgradeFixture::creationAt(dtMySQL, version));
        QStringList rows = PhrasesUpgradeFixture::someRows(dtMySQL, version);
        rows.first() = QStringLiteral("INSERT INTO options (version) VALUES(%1)").arg(version);
        DbTestSql::exec(c.get(), rows);
    };
    const QString location = m_host + QLatin1Char(':') + db;
    s.open = [this, location](TAnyDBData &dm) {
        return int(dm.OpenPhrasesDatabase(location, QString(), false, dtMySQL, false, true, m_user, m_password));
    };
    s.state = [this, db] {
        auto c = connect(db);
        return State{SchemaSnapshot::read(c.get()),
                     content(c.get(), {QStringLiteral("SELECT id, icon FROM data ORDER BY id"),
                                       QStringLiteral("SELECT id, lid, plain FROM phrases ORDER BY id"),
                                       QStringLiteral("SELECT lid, hk, `desc` FROM levels ORDER BY lid"),
                                       QStringLiteral("SELECT version FROM options")})};
    };
    return s;
}

void TestUpgradeFaultsMariaDB::initTestCase()
{
    const auto server = TestServers::mariaDb();
    if (!server)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_user = server->user;
    m_password = server->password;
    m_host = server->server();
    // The phrases database opens with the shared client login; the steps
    // create triggers and procedures.
    TAnyDBData logins;
    QVERIFY2(logins.CreateUser(m_user, m_password, TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword(),
                               m_host, false, true, dtMySQL),
             qPrintable(logins.LastDBError()));
    DbCreateFixture::createFixedLogins(m_host, m_user, m_password, dtMySQL);
}

void TestUpgradeFaultsMariaDB::cleanupTestCase()
{
    if (m_host.isEmpty())
        return;
    auto c = connect();
    for (const QString &d : std::as_const(m_databases))
        DbTestSql::exec(c.get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(d)});
}

void TestUpgradeFaultsMariaDB::phrasesUpgrade_data()
{
    QTest::addColumn<bool>("droppedLink");
    QTest::newRow("interruption raised") << false;
    QTest::newRow("session ended by the server") << true;
}

// The steps' boundaries and the point after each step's work, before its
// version: there the data changes of a step are done but not recorded.
void TestUpgradeFaultsMariaDB::phrasesUpgrade()
{
    QFETCH(bool, droppedLink);
    const QString db = newName();
    const Subject s = phrasesSubject(db, 11000000);
    const QList<Point> points = {Point::StepStart, Point::BeforeRecord};
    qsizetype count = 0;
    const State expected = oneShot(s, points, &count);
    QVERIFY(count > 10);
    for (qsizetype k = 0; k < count; ++k) {
        if (droppedLink)
            interruptedThenFinished(s, points, int(k), expected, [this, db] { killSessionsIn(db); });
        else
            interruptedThenFinished(s, points, int(k), expected);
        if (QTest::currentTestFailed())
            return;
    }
    auto c = connect(db);
    PhrasesUpgradeFixture::checkSomeRows(c.get(), 11000000);
}

// Every point of the registry upgrade, statements included: a script that
// stopped half-way is finished, its columns not added twice.
void TestUpgradeFaultsMariaDB::registryUpgrade()
{
    const QString db = newName();
    const QString location = m_host + QLatin1Char(':') + db;
    Subject s;
    s.currentVersion = TAnyDBData::LicenseVersion;
    s.make = [this, db, location] {
        DbTestSql::exec(connect().get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db)});
        SchemaSnapshot fresh;
        UpgradeRegistryFixture::createOlder(
            dtMySQL, location, m_user, m_password,
            [this, db](const QString &user, const QString &password) {
                return DbTestSql::openMariaDb(m_host, user, password, db);
            },
            UpgradeRegistryFixture::takeBack(dtMySQL, 10000000, true), fresh);
        DbTestSql::exec(connect(db).get(),
                        {QStringLiteral("INSERT INTO users (domain, comp, `user`) VALUES ('dom', 'comp', 'usr')")});
    };
    s.open = [this, location](TAnyDBData &dm) {
        return UpgradeRegistryFixture::openForUpgrade(dm, location, m_user, m_password, dtMySQL, true);
    };
    s.state = [this, db] {
        auto c = connect(db);
        return State{SchemaSnapshot::read(c.get()),
                     content(c.get(), {QStringLiteral("SELECT domain, comp, `user` FROM users ORDER BY uid"),
                                       QStringLiteral("SELECT version FROM options")})};
    };
    everyPoint(s, {Point::StepStart, Point::Statement, Point::BeforeRecord});
}

// A phrases creation stopped after any of its statements (every fifth, and
// the last ones: the rights and the first rows) removes the database.
void TestUpgradeFaultsMariaDB::interruptedCreationLeavesNothing()
{
    const QString db = newName();
    const QString location = m_host + QLatin1Char(':') + db;
    Creation c;
    c.create = [&](TAnyDBData &dm) {
        return int(dm.CreatePhrasesDatabase(location, TAnyDBData::PhrasesVersion, m_user, m_password, false, dtMySQL,
                                            true));
    };
    c.removeDatabase = [&] {
        DbTestSql::exec(connect().get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db)});
    };
    c.exists = [&] { return databaseExists(db); };
    c.connect = [&] { return connect(db); };
    UpgradeFaultFixture::interruptedCreationLeavesNothing(c, 5);
}

QTEST_GUILESS_MAIN(TestUpgradeFaultsMariaDB)
#include "tst_upgrade_faults_mariadb.moc"
