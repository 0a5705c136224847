// The primary key step on MariaDB: databases of older generations get the
// keys a freshly created database has, a second run changes nothing, a run
// after an interrupted one finishes the work, and what clients read with
// SELECT * and write with INSERT without a column list stays as it was.

#include "../TestServers.h"
#include "DbTestSql.h"
#include "PhrasesUpgradeFixture.h"

#include <QCoreApplication>
#include <QtTest>

using namespace PhrasesUpgradeFixture;
using DbTestSql::exec;
using DbTestSql::integer;

// initTestCase creates one fresh phrases and one fresh registry database as references for every
// test; each database name goes through name(), so cleanupTestCase drops it at the end.
class TestPrimaryKeysMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void freshDatabasesHaveEveryKey();
    void olderPhrasesGetTheKeys_data();
    void olderPhrasesGetTheKeys();
    void interruptedRunIsFinished();
    void olderRegistryGetsItsKey();
    void currentPhrasesGetKeysWhenUpgradeAllowed();
    void olderRegistryGetsItsKeyFromTheUpgrade();
    void otherBackendsAreLeftAlone();
    void plainServerIsNoCluster();

private:
    // The process id in the name keeps runs in different processes apart, and recording the name
    // here is what lets cleanupTestCase drop the database.
    QString name(const QString &suffix)
    {
        const QString n = QStringLiteral("zubpk_%1_%2").arg(QCoreApplication::applicationPid()).arg(suffix);
        m_databases << n;
        return n;
    }
    // With no database name the connection is used for CREATE and DROP DATABASE and for the
    // information_schema queries.
    std::unique_ptr<DbConnection> connect(const QString &database = QString())
    {
        return DbTestSql::openMariaDb(m_host, m_user, m_password, database);
    }
    // Builds a database in the layout of the given generation and fills it with sample rows; the
    // suffix lets two databases of the same version exist side by side.
    QString oldPhrases(int version, const QString &suffix = QString());
    // Table -> its primary key's columns, of every base table.
    QMap<QString, QString> keys(const QString &db);
    // Table -> the columns SELECT * gives, of every base table.
    QMap<QString, QStringList> visibleColumns(const QString &db);
    // Returns 0 when the connection opened and 2 when it did not.
    int openMain(TAnyDBData &dm, const QString &db);

    QString m_host, m_user, m_password;
    QStringList m_databases;
    // The reference databases created at the current versions, which later tests compare against.
    QString m_freshPhrases, m_freshRegistry;
};

void TestPrimaryKeysMariaDB::initTestCase()
{
    const auto server = TestServers::mariaDb();
    if (!server)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_user = server->user;
    m_password = server->password;
    m_host = server->server();
    // The phrases database opens with the shared client login, as the
    // clients do; another suite may have removed it.
    TAnyDBData logins;
    QVERIFY2(logins.CreateUser(m_user, m_password, TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword(),
                               m_host, false, true, dtMySQL),
             qPrintable(logins.LastDBError()));
    // Registered through name(), so the reference databases are also dropped at the end.
    m_freshPhrases = name(QStringLiteral("freshph"));
    m_freshRegistry = name(QStringLiteral("freshlic"));
    TAnyDBData dm;
    // The location is written as host, a colon, then the database name.
    QCOMPARE(dm.CreatePhrasesDatabase(m_host + u':' + m_freshPhrases, TAnyDBData::PhrasesVersion, m_user, m_password,
                                      false, dtMySQL, true),
             int(TAnyDBData::orOk));
    QCOMPARE(dm.CreateLicenseDatabase(m_host + u':' + m_freshRegistry, TAnyDBData::LicenseVersion, m_user, m_password,
                                      false, dtMySQL),
             int(TAnyDBData::orOk));
}

void TestPrimaryKeysMariaDB::cleanupTestCase()
{
    // m_host stays empty when initTestCase skipped, and then there is nothing to drop.
    if (m_host.isEmpty())
        return;
    auto c = connect();
    // IF EXISTS allows for names recorded by name() whose database was never created.
    for (const QString &d : std::as_const(m_databases))
        exec(c.get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(d)});
}

QString TestPrimaryKeysMariaDB::oldPhrases(int version, const QString &suffix)
{
    const QString db = name(QString::number(version) + suffix);
    // The database has to exist before a connection can select it on the next line.
    exec(connect().get(), {QStringLiteral("CREATE DATABASE `%1`").arg(db)});
    auto c = connect(db);
    // Creation and inserts run inside withoutRequiredKeys, so tables without a primary key can be
    // created as older generations had them.
    DbTestSql::withoutRequiredKeys(c.get(), [&] {
        runStatements(c.get(), dtMySQL, creationAt(dtMySQL, version));
        exec(c.get(), someRows(dtMySQL, version));
    });
    return db;
}

QMap<QString, QString> TestPrimaryKeysMariaDB::keys(const QString &db)
{
    auto c = connect();
    DbTransaction t(c.get());
    DbQuery q(c.get(), &t);
    // For each base table, the correlated subquery joins the columns of its PRIMARY index in index
    // order with commas, for example "a,b" for a key on (a, b); a table without a key gives NULL,
    // which toString turns into an empty string.
    q.setSQL(QStringLiteral("SELECT t.TABLE_NAME, (SELECT GROUP_CONCAT(s.COLUMN_NAME ORDER BY s.SEQ_IN_INDEX) FROM "
                            "information_schema.STATISTICS s WHERE s.TABLE_SCHEMA = t.TABLE_SCHEMA AND s.TABLE_NAME = "
                            "t.TABLE_NAME AND s.INDEX_NAME = 'PRIMARY') FROM information_schema.TABLES t WHERE "
                            "t.TABLE_SCHEMA = '%1' AND t.TABLE_TYPE = 'BASE TABLE'")
                 .arg(db));
    q.open();
    QMap<QString, QString> result;
    for (; !q.eof(); q.next())
        result.insert(q.field(0).toString(), q.field(1).toString());
    q.close();
    t.commit();
    return result;
}

QMap<QString, QStringList> TestPrimaryKeysMariaDB::visibleColumns(const QString &db)
{
    QMap<QString, QStringList> result;
    auto c = connect(db);
    // Only the base tables found by keys() are read; LIMIT 0 returns the column list without any
    // rows.
    for (const QString &table : keys(db).keys()) {
        DbTransaction t(c.get());
        DbQuery q(c.get(), &t);
        q.setSQL(QStringLiteral("SELECT * FROM `%1` LIMIT 0").arg(table));
        q.open();
        QStringList columns;
        // The names come in the order SELECT * gives them, so the comparison also checks column
        // order.
        for (int i = 0; i < q.fieldCount(); ++i)
            columns << q.fieldName(i);
        q.close();
        t.commit();
        result.insert(table, columns);
    }
    return result;
}

int TestPrimaryKeysMariaDB::openMain(TAnyDBData &dm, const QString &db)
{
    // Opens the main connection from a list of key=value parameters for the MySQL driver.
    dm.OpenConnectionTarget(TConnectionTarget(
        {QStringLiteral("DriverID=MySQL"), QStringLiteral("Server=") + m_host, QStringLiteral("Database=") + db,
         QStringLiteral("User_Name=") + m_user, QStringLiteral("Password=") + m_password}));
    return dm.IsConnected() ? 0 : 2;
}

void TestPrimaryKeysMariaDB::freshDatabasesHaveEveryKey()
{
    // Every base table of both reference databases must have a non-empty primary key.
    for (const QString &db : {m_freshPhrases, m_freshRegistry}) {
        const QMap<QString, QString> k = keys(db);
        QVERIFY(!k.isEmpty());
        for (auto it = k.cbegin(); it != k.cend(); ++it)
            QVERIFY2(!it.value().isEmpty(), qPrintable(db + u'.' + it.key()));
    }
    // The decision per table, as the creation scripts carry it.
    const QMap<QString, QString> ph = keys(m_freshPhrases);
    QCOMPARE(ph.value(QStringLiteral("deleteditems")), QStringLiteral("rowid"));
    QCOMPARE(ph.value(QStringLiteral("phrases")), QStringLiteral("pkid"));
    QCOMPARE(ph.value(QStringLiteral("data")), QStringLiteral("id"));
    QCOMPARE(keys(m_freshRegistry).value(QStringLiteral("cons")), QStringLiteral("pkid"));
    // A plan entry without key columns is expected to get the invisible key column; otherwise the
    // listed columns, joined by commas as keys() reports them.
    for (const auto &plan : TAnyDBData::mySQLPrimaryKeyPlan(TZubDbKind::Phrases))
        QCOMPARE(ph.value(plan.table),
                 plan.keyColumns.isEmpty() ? TAnyDBData::mySQLInvisibleKeyColumn() : plan.keyColumns.join(u','));
}

void TestPrimaryKeysMariaDB::olderPhrasesGetTheKeys_data()
{
    QTest::addColumn<int>("version");
    // Each row is one older generation, named by its version number.
    for (int v : {11000000, 12000030, 13005010, 15000003, 16002000, 17000008})
        QTest::addRow("%d", v) << v;
}

void TestPrimaryKeysMariaDB::olderPhrasesGetTheKeys()
{
    QFETCH(int, version);
    const QString db = oldPhrases(version);
    // The visible columns are taken before any key is added, for the comparison after the step.
    const QMap<QString, QStringList> before = visibleColumns(db);
    QStringList keyless;
    const QMap<QString, QString> oldKeys = keys(db);
    for (auto it = oldKeys.cbegin(); it != oldKeys.cend(); ++it) {
        if (it.value().isEmpty())
            keyless << it.key();
    }
    // A precondition of the test: in every listed generation the phrases table has no key.
    QVERIFY(keyless.contains(QStringLiteral("phrases")));

    TAnyDBData dm;
    QCOMPARE(openMain(dm, db), 0);
    // The step returns the tables it changed; both lists are sorted, so their order does not
    // matter.
    QStringList changed = dm.ensureMySQLPrimaryKeys(TZubDbKind::Phrases, dtMySQL);
    changed.sort();
    keyless.sort();
    QCOMPARE(changed, keyless);
    // A second run must find nothing left to change.
    QCOMPARE(dm.ensureMySQLPrimaryKeys(TZubDbKind::Phrases, dtMySQL), QStringList());
    dm.CloseDatabase();

    // The keys of a fresh database, on every table this generation has.
    const QMap<QString, QString> fresh = keys(m_freshPhrases);
    const QMap<QString, QString> got = keys(db);
    // Only the upgraded database's tables are compared, since an older generation may lack tables
    // a fresh one has; prefixing the table name makes a failure name the table.
    for (auto it = got.cbegin(); it != got.cend(); ++it)
        QCOMPARE(it.key() + u'=' + it.value(), it.key() + u'=' + fresh.value(it.key()));
    // SELECT * sees the columns it saw; the rows are there.
    QCOMPARE(visibleColumns(db), before);
    auto c = connect(db);
    QCOMPARE(integer(c.get(), QStringLiteral("SELECT COUNT(*) FROM data")), 2);
    QCOMPARE(DbTestSql::scalar(c.get(), QStringLiteral("SELECT plain FROM phrases WHERE id = 'p1'")).toString(),
             QStringLiteral("plain text"));
    // INSERT without a column list takes the visible columns only.
    const int floatColumns = int(before.value(QStringLiteral("floats")).size());
    QCOMPARE(floatColumns, 6);
    exec(c.get(), {QStringLiteral("INSERT INTO floats VALUES ('p1', NULL, 1, 2, 3, 4)"),
                   QStringLiteral("INSERT INTO floats VALUES ('p1', NULL, 5, 6, 7, 8)")});
    QCOMPARE(integer(c.get(), QStringLiteral("SELECT COUNT(DISTINCT pkid) FROM floats")), 2);
}

void TestPrimaryKeysMariaDB::interruptedRunIsFinished()
{
    const QString db = oldPhrases(15000003, QStringLiteral("cut"));
    // An earlier run stopped after the first tables.
    const auto &plan = TAnyDBData::mySQLPrimaryKeyPlan(TZubDbKind::Phrases);
    auto c = connect(db);
    QStringList firstDone;
    // Applies the statements of the first three plan entries by hand, the state an interrupted run
    // would leave; unique is the first key column, or empty when the entry has none.
    for (int i = 0; i < 3; ++i) {
        const QString unique = plan[i].keyColumns.isEmpty() ? QString() : plan[i].keyColumns.first();
        exec(c.get(), TAnyDBData::mySQLPrimaryKeyStatements(plan[i], unique));
        firstDone << plan[i].table;
    }
    TAnyDBData dm;
    QCOMPARE(openMain(dm, db), 0);
    const QStringList changed = dm.ensureMySQLPrimaryKeys(TZubDbKind::Phrases, dtMySQL);
    // Tables an earlier run finished are not reported again, while phrases, still keyless, is.
    for (const QString &t : std::as_const(firstDone))
        QVERIFY(!changed.contains(t));
    QVERIFY(changed.contains(QStringLiteral("phrases")));
    // Afterwards every table has a key.
    for (const QString &k : keys(db))
        QVERIFY(!k.isEmpty());
}

void TestPrimaryKeysMariaDB::olderRegistryGetsItsKey()
{
    const QString db = name(QStringLiteral("oldlic"));
    {
        TAnyDBData dm;
        QCOMPARE(dm.CreateLicenseDatabase(m_host + u':' + db, TAnyDBData::LicenseVersion, m_user, m_password, false,
                                          dtMySQL),
                 int(TAnyDBData::orOk));
    }
    auto c = connect(db);
    DbTestSql::withoutRequiredKeys(c.get(), [&] {
        // Takes the key and its column off cons, then adds a user and one cons row for it written
        // without lastcon.
        exec(c.get(), {QStringLiteral("ALTER TABLE cons DROP PRIMARY KEY, DROP COLUMN pkid"),
                       QStringLiteral("INSERT INTO users (comp) VALUES ('PC1')"),
                       QStringLiteral("INSERT INTO cons (uid, connected) SELECT uid, -1 FROM users")});
    });
    QCOMPARE(keys(db).value(QStringLiteral("cons")), QString());
    TAnyDBData dm;
    QCOMPARE(openMain(dm, db), 0);
    // Only cons lacks its key, so only cons is reported, and the second run reports nothing.
    QCOMPARE(dm.ensureMySQLPrimaryKeys(TZubDbKind::License, dtMySQL), QStringList{QStringLiteral("cons")});
    QCOMPARE(dm.ensureMySQLPrimaryKeys(TZubDbKind::License, dtMySQL), QStringList());
    QCOMPARE(keys(db), keys(m_freshRegistry));
    // The restored key column is not among the visible columns of cons.
    QCOMPARE(visibleColumns(db).value(QStringLiteral("cons")),
             (QStringList{QStringLiteral("uid"), QStringLiteral("connected"), QStringLiteral("lastcon")}));
    // The trigger still stamps a connection written without a column list.
    exec(c.get(), {QStringLiteral("INSERT INTO cons VALUES ((SELECT uid FROM users), -1, NULL)")});
    QCOMPARE(integer(c.get(), QStringLiteral("SELECT COUNT(*) FROM cons WHERE lastcon IS NOT NULL")), 2);
}

void TestPrimaryKeysMariaDB::currentPhrasesGetKeysWhenUpgradeAllowed()
{
    // A current database as an earlier build made it: some tables without
    // their keys, the deleted items' counter a unique key only.
    const QString db = name(QStringLiteral("current"));
    {
        TAnyDBData dm;
        QCOMPARE(dm.CreatePhrasesDatabase(m_host + u':' + db, TAnyDBData::PhrasesVersion, m_user, m_password, false,
                                          dtMySQL, true),
                 int(TAnyDBData::orOk));
    }
    auto c = connect(db);
    DbTestSql::withoutRequiredKeys(c.get(), [&] {
        // deleteditems keeps rowid only as a unique key, while floats and synclog lose both their
        // key and pkid.
        exec(c.get(), {QStringLiteral("ALTER TABLE deleteditems ADD UNIQUE KEY rowid (rowid), DROP PRIMARY KEY"),
                       QStringLiteral("ALTER TABLE floats DROP PRIMARY KEY, DROP COLUMN pkid"),
                       QStringLiteral("ALTER TABLE synclog DROP PRIMARY KEY, DROP COLUMN pkid")});
    });
    const QStringList missing{QStringLiteral("deleteditems"), QStringLiteral("floats"), QStringLiteral("synclog")};
    const QString location = m_host + u':' + db;
    // Opening without upgrade permission comes first; in the other order the keys would already
    // exist and the first pass could not see them missing.
    for (const bool canUpdate : {false, true}) {
        TAnyDBData dm;
        QCOMPARE(dm.OpenPhrasesDatabase(location, QString(), false, dtMySQL, false, canUpdate, m_user, m_password),
                 int(TAnyDBData::orOk));
        // The version is current in both passes, so the keys are the only thing an upgrade can
        // change here.
        QCOMPARE(dm.DBVersion(), TAnyDBData::PhrasesVersion);
        // Only the open that may upgrade adds the keys.
        QCOMPARE(dm.mySQLTablesWithoutPrimaryKey(TZubDbKind::Phrases), canUpdate ? QStringList() : missing);
    }
    // After the upgrading open, keys and visible columns match the reference database.
    QCOMPARE(keys(db), keys(m_freshPhrases));
    QCOMPARE(visibleColumns(db), visibleColumns(m_freshPhrases));
}

void TestPrimaryKeysMariaDB::olderRegistryGetsItsKeyFromTheUpgrade()
{
    const QString db = name(QStringLiteral("oldlicup"));
    {
        TAnyDBData dm;
        QCOMPARE(dm.CreateLicenseDatabase(m_host + u':' + db, TAnyDBData::LicenseVersion, m_user, m_password, false,
                                          dtMySQL),
                 int(TAnyDBData::orOk));
    }
    auto c = connect(db);
    DbTestSql::withoutRequiredKeys(c.get(), [&] {
        // The older version number stored in options makes the open take its upgrade path.
        exec(c.get(), {QStringLiteral("ALTER TABLE cons DROP PRIMARY KEY, DROP COLUMN pkid"),
                       QStringLiteral("UPDATE options SET version = 17000017")});
    });
    TAnyDBData dm;
    QCOMPARE(dm.OpenLicenseDatabase(m_host + u':' + db, TAnyDBData::LicenseVersion, m_user, m_password,
                                    QStringLiteral("RDB$ADMIN"), false, dtMySQL, false, true),
             int(TAnyDBData::orOk));
    // The open raised the stored version to the current one.
    QCOMPARE(dm.DBVersion(), TAnyDBData::LicenseVersion);
    dm.CloseDatabase();
    // The upgrade added the missing key to cons, so keys and visible columns match the reference
    // registry.
    QCOMPARE(keys(db), keys(m_freshRegistry));
    QCOMPARE(visibleColumns(db), visibleColumns(m_freshRegistry));
}

void TestPrimaryKeysMariaDB::otherBackendsAreLeftAlone()
{
    TAnyDBData dm;
    // No connection is needed: nothing is asked of the catalogue.
    QCOMPARE(dm.ensureMySQLPrimaryKeys(TZubDbKind::Phrases, dtFirebird), QStringList());
    QCOMPARE(dm.ensureMySQLPrimaryKeys(TZubDbKind::Phrases, dtSQLite), QStringList());
    QVERIFY(!dm.isGaleraCluster());
    // The statistics kind has no key plan at all.
    QVERIFY(TAnyDBData::mySQLPrimaryKeyPlan(TZubDbKind::Stats).isEmpty());
}

void TestPrimaryKeysMariaDB::plainServerIsNoCluster()
{
    TAnyDBData dm;
    QCOMPARE(openMain(dm, m_freshRegistry), 0);
    auto c = connect();
    // The server's own wsrep_on setting decides whether it runs Galera replication;
    // isGaleraCluster must agree with it.
    const bool cluster = DbTestSql::scalar(c.get(), QStringLiteral("SELECT @@GLOBAL.wsrep_on")).toInt() != 0;
    QCOMPARE(dm.isGaleraCluster(), cluster);
}

QTEST_GUILESS_MAIN(TestPrimaryKeysMariaDB)
#include "tst_primarykeys_mariadb.moc"
