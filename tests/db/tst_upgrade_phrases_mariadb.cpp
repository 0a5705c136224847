// The phrases upgrade steps on MariaDB: older generations brought forward
// equal a freshly created database.

#include "../TestServers.h"
#include "DbTestSql.h"
#include "PhrasesUpgradeFixture.h"

#include <QCoreApplication>
#include <QtTest>

using namespace PhrasesUpgradeFixture;

class TestUpgradePhrasesMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void upgradeEqualsCreation_data();
    void upgradeEqualsCreation();

private:
    QString name(const QString &suffix) const
    {
        return QStringLiteral("zubupph_%1_%2").arg(QCoreApplication::applicationPid()).arg(suffix);
    }
    // A fresh database; its name.
    QString create(const QString &suffix);
    // A database of the generation of version, with its first rows; its name.
    QString makeOld(int version);
    std::unique_ptr<DbConnection> connect(const QString &database = QString());

    QString m_host, m_user, m_password;
    QStringList m_databases;
    SchemaSnapshot m_fresh;
};

std::unique_ptr<DbConnection> TestUpgradePhrasesMariaDB::connect(const QString &database)
{
    return DbTestSql::openMariaDb(m_host, m_user, m_password, database);
}

QString TestUpgradePhrasesMariaDB::create(const QString &suffix)
{
    const QString db = name(suffix);
    m_databases << db;
    TAnyDBData dm;
    const int created = dm.CreatePhrasesDatabase(m_host + QLatin1Char(':') + db, TAnyDBData::PhrasesVersion, m_user,
                                                 m_password, false, dtMySQL, true);
    return created == TAnyDBData::orOk ? db : QString();
}

QString TestUpgradePhrasesMariaDB::makeOld(int version)
{
    const QString db = name(QString::number(version));
    m_databases << db;
    DbTestSql::exec(connect().get(), {QStringLiteral("CREATE DATABASE `%1`").arg(db)});
    auto c = connect(db);
    // Older generations have tables without a primary key.
    DbTestSql::withoutRequiredKeys(c.get(), [&] {
        runStatements(c.get(), dtMySQL, creationAt(dtMySQL, version));
        DbTestSql::exec(c.get(), someRows(dtMySQL, version));
    });
    return db;
}

void TestUpgradePhrasesMariaDB::initTestCase()
{
    const auto server = TestServers::mariaDb();
    if (!server)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_user = server->user;
    m_password = server->password;
    m_host = server->server();
    // The phrases database opens with the shared client login, as the
    // clients do; another suite may have removed it. The steps create
    // triggers and procedures: the login gets the administrator's rights.
    TAnyDBData logins;
    QVERIFY2(logins.CreateUser(m_user, m_password, TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword(),
                               m_host, false, true, dtMySQL),
             qPrintable(logins.LastDBError()));
    const QString db = create(QStringLiteral("fresh"));
    QVERIFY(!db.isEmpty());
    auto c = connect(db);
    m_fresh = SchemaSnapshot::read(c.get());
    QVERIFY(m_fresh.hasColumn(QStringLiteral("files"), QStringLiteral("hubchrowid")));
}

void TestUpgradePhrasesMariaDB::cleanupTestCase()
{
    if (m_host.isEmpty())
        return;
    auto c = connect();
    for (const QString &d : std::as_const(m_databases))
        DbTestSql::exec(c.get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(d)});
}

void TestUpgradePhrasesMariaDB::upgradeEqualsCreation_data()
{
    QTest::addColumn<int>("version");
    for (int v : {11000000, 12000030, 13000011, 13000051, 13005010, 15000003, 16000000, 16000084, 16000086, 16000155,
                  16002000, 16002001, 17000003, 17000008})
        QTest::addRow("%d", v) << v;
}

void TestUpgradePhrasesMariaDB::upgradeEqualsCreation()
{
    QFETCH(int, version);
    const QString db = makeOld(version);
    {
        auto c = connect(db);
        QVERIFY(!SchemaSnapshot::read(c.get()).differences(m_fresh).isEmpty());
    }
    // The options row names the generation; the open with the upgrade
    // allowed runs the whole frame: the key step, the phrases steps and the
    // key step once more (on a Galera cluster that requires keys, the
    // galera suites run this suite on one, every table it touches or makes
    // has its key).
    DbTestSql::exec(connect(db).get(), {QStringLiteral("UPDATE options SET version = %1").arg(version)});
    {
        PhrasesUpgradeProbe dm;
        QCOMPARE(dm.OpenPhrasesDatabase(m_host + QLatin1Char(':') + db, QString(), false, dtMySQL, false, true, m_user,
                                        m_password),
                 int(TAnyDBData::orOk));
        QCOMPARE(dm.scriptErrors, QStringList());
        QCOMPARE(dm.LastUpgrade().stopReason, QString());
        QCOMPARE(dm.DBVersion(), TAnyDBData::PhrasesVersion);
    }
    auto c = connect(db);
    compareSchemas(c.get(), m_fresh);
    QCOMPARE(DbTestSql::integer(c.get(), QStringLiteral("SELECT version FROM options")), TAnyDBData::PhrasesVersion);
    // Every table has its primary key.
    QCOMPARE(DbTestSql::scalar(c.get(), QStringLiteral("SELECT COALESCE(GROUP_CONCAT(t.TABLE_NAME), '') FROM "
                                                        "information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() "
                                                        "AND t.TABLE_TYPE = 'BASE TABLE' AND NOT EXISTS (SELECT 1 FROM "
                                                        "information_schema.TABLE_CONSTRAINTS k WHERE k.TABLE_SCHEMA = "
                                                        "t.TABLE_SCHEMA AND k.TABLE_NAME = t.TABLE_NAME AND "
                                                        "k.CONSTRAINT_TYPE = 'PRIMARY KEY')"))
                 .toString(),
             QString());
    checkSomeRows(c.get(), version);
}

QTEST_GUILESS_MAIN(TestUpgradePhrasesMariaDB)
#include "tst_upgrade_phrases_mariadb.moc"
