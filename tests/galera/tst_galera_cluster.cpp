// The console's databases on a three-node Galera cluster that requires
// primary keys: creation through node 2 reaches node 3 with a key on every
// table, the key step brings a key-less registry forward on the running
// cluster, and a client row changed through two nodes at once ends with the
// console's write after a retry.

#include "../TestServers.h"
#include "AnyDBDataU.h"
#include "DbTestSql.h"
#include "GaleraNodes.h"

#include <QCoreApplication>
#include <QtTest>

using DbTestSql::exec;
using DbTestSql::integer;

class TestGaleraCluster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void creationThroughNode2ReachesNode3();
    void keyStepOnTheRunningCluster();
    void conflictingWriteIsRetried();
    void conflictThatPersistsIsReported();
    void clusterIsRecognised();

private:
    QString name(const char *suffix)
    {
        const QString n = QStringLiteral("zubgal_%1_%2").arg(QCoreApplication::applicationPid()).arg(suffix);
        m_databases << n;
        return n;
    }
    QString location(int node, const QString &database) const { return m_cluster.server(node) + u':' + database; }
    // A registry through node 2 with one client; the client's key.
    int registryWithClient(const QString &db);
    // Opens a data module on a registry through node 2 and counts the
    // database errors it reports.
    bool openRegistry(TAnyDBData &dm, const QString &db, int *errorsReported = nullptr);
    // The tables of a database on a node that have no primary key.
    QStringList tablesWithoutKey(int node, const QString &db);

    GaleraNodes::Cluster m_cluster;
    QStringList m_databases;
};

void TestGaleraCluster::initTestCase()
{
    const auto c = GaleraNodes::cluster();
    if (!c)
        QSKIP("Galera test cluster not running (scripts/test-servers.sh start-galera)");
    m_cluster = *c;
    // The phrases database is opened with the shared client login.
    TAnyDBData logins;
    QVERIFY2(logins.CreateUser(m_cluster.user, QString(), TAnyDBData::sharedClientUser(),
                               TAnyDBData::sharedClientPassword(), m_cluster.server(2), false, true, dtMySQL),
             qPrintable(logins.LastDBError()));
}

void TestGaleraCluster::cleanupTestCase()
{
    if (m_cluster.host.isEmpty())
        return;
    auto c = GaleraNodes::open(m_cluster, 2);
    for (const QString &d : std::as_const(m_databases))
        exec(c.get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(d)});
}

QStringList TestGaleraCluster::tablesWithoutKey(int node, const QString &db)
{
    auto c = GaleraNodes::open(m_cluster, node);
    DbTransaction t(c.get());
    DbQuery q(c.get(), &t);
    q.setSQL(QStringLiteral("SELECT t.TABLE_NAME FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = '%1' "
                            "AND t.TABLE_TYPE = 'BASE TABLE' AND NOT EXISTS (SELECT 1 FROM "
                            "information_schema.TABLE_CONSTRAINTS k WHERE k.TABLE_SCHEMA = t.TABLE_SCHEMA AND "
                            "k.TABLE_NAME = t.TABLE_NAME AND k.CONSTRAINT_TYPE = 'PRIMARY KEY') ORDER BY 1")
                 .arg(db));
    q.open();
    QStringList tables;
    for (; !q.eof(); q.next())
        tables << q.field(0).toString();
    q.close();
    t.commit();
    return tables;
}

bool TestGaleraCluster::openRegistry(TAnyDBData &dm, const QString &db, int *errorsReported)
{
    if (errorsReported)
        connect(&dm, &TAnyDBData::OnDBError, this, [errorsReported](QObject *, const DbException &, bool *) {
            ++*errorsReported;
        });
    return dm.OpenLicenseDatabase(location(2, db), TAnyDBData::LicenseVersion, m_cluster.user, QString(), QString(),
                                  false, dtMySQL, false, false)
        == TAnyDBData::orOk;
}

int TestGaleraCluster::registryWithClient(const QString &db)
{
    TAnyDBData dm;
    const int created = dm.CreateLicenseDatabase(location(2, db), TAnyDBData::LicenseVersion, m_cluster.user,
                                                 QString(), false, dtMySQL);
    if (created != TAnyDBData::orOk) {
        qWarning("%s", qPrintable(dm.LastDBError()));
        return 0;
    }
    auto c = GaleraNodes::open(m_cluster, 2, db);
    exec(c.get(), {QStringLiteral("INSERT INTO users (domain, comp, `user`, ver) VALUES ('OFFICE', 'PC1', 'anna', 1)")});
    return int(integer(c.get(), QStringLiteral("SELECT uid FROM users WHERE comp = 'PC1'")));
}

void TestGaleraCluster::creationThroughNode2ReachesNode3()
{
    const QString phrases = name("ph");
    const QString registry = name("lic");
    {
        TAnyDBData dm;
        QCOMPARE(dm.CreatePhrasesDatabase(location(2, phrases), TAnyDBData::PhrasesVersion, m_cluster.user, QString(),
                                          false, dtMySQL, true),
                 int(TAnyDBData::orOk));
        QCOMPARE(dm.CreateLicenseDatabase(location(2, registry), TAnyDBData::LicenseVersion, m_cluster.user,
                                          QString(), false, dtMySQL),
                 int(TAnyDBData::orOk));
    }
    // The cluster refuses tables without a key: the scripts give every
    // table one, and node 3 has all of them.
    QCOMPARE(tablesWithoutKey(3, phrases), QStringList());
    QCOMPARE(tablesWithoutKey(3, registry), QStringList());
    auto c3 = GaleraNodes::open(m_cluster, 3, phrases);
    auto c2 = GaleraNodes::open(m_cluster, 2, phrases);
    const QString tableCount = QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                              "DATABASE() AND TABLE_TYPE = 'BASE TABLE'");
    QVERIFY(integer(c2.get(), tableCount) >= 27);
    QCOMPARE(integer(c3.get(), tableCount), integer(c2.get(), tableCount));
    QCOMPARE(integer(c3.get(), QStringLiteral("SELECT version FROM options")), TAnyDBData::PhrasesVersion);
    QCOMPARE(integer(c3.get(), QStringLiteral("SELECT COUNT(*) FROM levels")), 1);
    auto r3 = GaleraNodes::open(m_cluster, 3, registry);
    QCOMPARE(integer(r3.get(), QStringLiteral("SELECT version FROM options")), TAnyDBData::LicenseVersion);
}

void TestGaleraCluster::keyStepOnTheRunningCluster()
{
    const QString db = name("oldlic");
    const int uid = registryWithClient(db);
    QVERIFY(uid > 0);
    {
        // A registry from before the keys, made while the node still
        // accepted tables without one.
        auto c2 = GaleraNodes::open(m_cluster, 2, db);
        exec(c2.get(), {QStringLiteral("SET GLOBAL wsrep_mode = ''"),
                        QStringLiteral("ALTER TABLE cons DROP PRIMARY KEY, DROP COLUMN pkid"),
                        QStringLiteral("SET GLOBAL wsrep_mode = 'REQUIRED_PRIMARY_KEY'"),
                        QStringLiteral("INSERT INTO cons (uid, connected) VALUES (%1, -1)").arg(uid)});
    }
    QCOMPARE(tablesWithoutKey(3, db), QStringList{QStringLiteral("cons")});

    TAnyDBData dm;
    QVERIFY(openRegistry(dm, db));
    QVERIFY(dm.isGaleraCluster());
    QCOMPARE(dm.ensureMySQLPrimaryKeys(TZubDbKind::License, dtMySQL), QStringList{QStringLiteral("cons")});
    QCOMPARE(dm.ensureMySQLPrimaryKeys(TZubDbKind::License, dtMySQL), QStringList());
    dm.CloseDatabase();

    QCOMPARE(tablesWithoutKey(3, db), QStringList());
    // What the clients read and write is as it was.
    auto c3 = GaleraNodes::open(m_cluster, 3, db);
    DbTransaction t(c3.get());
    DbQuery q(c3.get(), &t);
    q.setSQL(QStringLiteral("SELECT * FROM cons"));
    q.open();
    QCOMPARE(q.fieldCount(), 3);
    QCOMPARE(q.field(0).toInt(), uid);
    q.close();
    t.commit();
    exec(c3.get(), {QStringLiteral("INSERT INTO cons VALUES (%1, 0, NULL)").arg(uid)});
    QCOMPARE(integer(c3.get(), QStringLiteral("SELECT COUNT(*) FROM cons")), 2);
}

void TestGaleraCluster::conflictingWriteIsRetried()
{
    const QString db = name("conflict");
    const int uid = registryWithClient(db);
    QVERIFY(uid > 0);
    auto other = GaleraNodes::open(m_cluster, 3, db);

    TAnyDBData dm;
    int errorsReported = 0;
    QVERIFY(openRegistry(dm, db, &errorsReported));
    // The console blocks the client through node 2; while its transaction is
    // open, another writer changes the same row through node 3 and commits
    // first. The cluster refuses the console's commit; the console blocks
    // again and wins.
    int tries = 0;
    dm.runRetryingWrite([&] {
        dm.BlockUser(uid);
        if (tries++ == 0)
            exec(other.get(), {QStringLiteral("UPDATE users SET blocked = 0, ver = 42 WHERE uid = %1").arg(uid)});
    });
    QCOMPARE(tries, 2);
    QCOMPARE(dm.LastWriteRetries(), 1);
    QCOMPARE(errorsReported, 0);

    // Node 1 has both writes: the other writer's version, the console's block.
    auto c1 = GaleraNodes::open(m_cluster, 1, db);
    QTRY_COMPARE(integer(c1.get(), QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(uid)), -1);
    QCOMPARE(integer(c1.get(), QStringLiteral("SELECT ver FROM users WHERE uid = %1").arg(uid)), 42);

    // The console's own operations retry the same way: a plain unblock lands.
    dm.UnBlockUser(uid);
    QTRY_COMPARE(integer(other.get(), QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(uid)), 0);
}

void TestGaleraCluster::conflictThatPersistsIsReported()
{
    const QString db = name("persist");
    const int uid = registryWithClient(db);
    QVERIFY(uid > 0);
    auto other = GaleraNodes::open(m_cluster, 3, db);
    TAnyDBData dm;
    int errorsReported = 0;
    QVERIFY(openRegistry(dm, db, &errorsReported));
    int tries = 0;
    int code = 0;
    try {
        dm.runRetryingWrite([&] {
            ++tries;
            dm.SetUserWriteAccess(uid, true);
            exec(other.get(), {QStringLiteral("UPDATE users SET canwrite = 0, ver = %1 WHERE uid = %2")
                                   .arg(tries)
                                   .arg(uid)});
        });
    } catch (const EZubDBError &e) {
        code = e.nativeCode();
    }
    QCOMPARE(code, 1213);
    QCOMPARE(tries, TAnyDBData::WriteAttempts);
    QCOMPARE(errorsReported, 1);
    auto c1 = GaleraNodes::open(m_cluster, 1, db);
    QTRY_COMPARE(integer(c1.get(), QStringLiteral("SELECT ver FROM users WHERE uid = %1").arg(uid)),
                 TAnyDBData::WriteAttempts);
    QCOMPARE(integer(c1.get(), QStringLiteral("SELECT canwrite FROM users WHERE uid = %1").arg(uid)), 0);
}

void TestGaleraCluster::clusterIsRecognised()
{
    const QString db = name("which");
    QVERIFY(registryWithClient(db) > 0);
    TAnyDBData dm;
    QVERIFY(openRegistry(dm, db));
    QVERIFY(dm.isGaleraCluster());
    QVERIFY(TAnyDBData::galeraSchemaChangeWarning().contains(QStringLiteral("Galera cluster")));
    const auto single = TestServers::mariaDb();
    if (!single)
        return;
    TAnyDBData plain;
    plain.OpenConnectionTarget(TConnectionTarget(QStringList{QStringLiteral("DriverID=MySQL"),
                                                             QStringLiteral("Server=") + single->server(),
                                                             QStringLiteral("User_Name=") + single->user,
                                                             QStringLiteral("Password=") + single->password}));
    QVERIFY(!plain.isGaleraCluster());
}

QTEST_GUILESS_MAIN(TestGaleraCluster)
#include "tst_galera_cluster.moc"
