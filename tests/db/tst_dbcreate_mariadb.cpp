// Creation of the phrases and registry databases on MariaDB, the rights of
// the shared client login, and the login operations (accounts for
// 'name'@'localhost' and 'name'@'%').

#include "../TestServers.h"
#include "DbCreateFixture.h"
#include "DbTestSql.h"

#include <QCoreApplication>
#include <QtTest>

using namespace DbCreateFixture;

// Each private slot runs as one test; they share the state below. Every database and login a test
// makes is added to m_databases or m_users so that cleanupTestCase removes it, even when the test
// fails partway.
class TestDbCreateMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void createAndCreateAgain_data();
    void createAndCreateAgain();
    void noStatisticsOnMySQL();
    void loginLifecycle();
    void nameWithQuotes();
    void clientLoginStaysInItsDatabases();
    void existenceCheckTakesTheNameAsItIs();

private:
    std::unique_ptr<DbConnection> connectAs(const QString &user, const QString &password,
                                            const QString &database = QString());
    qint64 accounts(const QString &user);
    // Puts the process id into every object name, so two runs against the same server cannot
    // collide. For example, pid 4242 and suffix "user" give "zubcr_4242_user". The underscores
    // matter to the tests that treat "_" as a possible wildcard.
    QString name(const char *suffix) const
    {
        return QStringLiteral("zubcr_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(suffix));
    }

    // m_host stays empty when initTestCase skips, and cleanupTestCase uses that to do nothing.
    QString m_host, m_user, m_password;
    // Names are listed before anything is created, so a database is dropped even if its test stops
    // before creating it.
    QStringList m_databases;
    QStringList m_users;
};

// An empty database leaves the session with no default database, which the account and drop checks
// need.
std::unique_ptr<DbConnection> TestDbCreateMariaDB::connectAs(const QString &user, const QString &password,
                                                             const QString &database)
{
    return DbTestSql::openMariaDb(m_host, user, password, database);
}

// Counts the rows in mysql.user for this name with host 'localhost' or '%'. A result of 2 means
// both accounts exist and 0 means neither; accounts on other hosts are not counted. The name is
// bound as a parameter, so names with quotes still match exactly.
qint64 TestDbCreateMariaDB::accounts(const QString &user)
{
    auto c = connectAs(m_user, m_password);
    DbTransaction t(c.get());
    DbQuery q(c.get(), &t);
    q.setSQL(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = :u AND Host IN ('localhost', '%')"));
    q.paramByName(QStringLiteral("u")).setAsWideString(user);
    q.open();
    return q.field(0).toLongLong();
}

void TestDbCreateMariaDB::initTestCase()
{
    const auto server = TestServers::mariaDb();
    // QSKIP in initTestCase skips every test of the class.
    if (!server)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_user = server->user;
    m_password = server->password;
    m_host = server->server();
    createFixedLogins(m_host, m_user, m_password, dtMySQL);
    // A failed check inside createFixedLogins only returns from that helper, so this stops
    // initTestCase before it queries logins that may not exist.
    if (QTest::currentTestFailed())
        return;
    // The shared client login must exist on both account hosts before any test runs.
    QCOMPARE(accounts(TAnyDBData::sharedClientUser()), 2);
}

void TestDbCreateMariaDB::cleanupTestCase()
{
    // Nothing was set up, so there is nothing to drop.
    if (m_host.isEmpty())
        return;
    auto c = connectAs(m_user, m_password);
    // IF EXISTS keeps names that were listed but never created from making cleanup fail.
    for (const QString &d : std::as_const(m_databases))
        exec(c.get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(d)});
    TAnyDBData dm;
    for (const QString &u : std::as_const(m_users))
        dm.DeleteDBUser(m_password, u, m_host, false, dtMySQL);
}

void TestDbCreateMariaDB::createAndCreateAgain_data()
{
    QTest::addColumn<TZubDbKind>("kind");
    QTest::newRow("phrases") << TZubDbKind::Phrases;
    QTest::newRow("registry") << TZubDbKind::License;
}

void TestDbCreateMariaDB::createAndCreateAgain()
{
    QFETCH(TZubDbKind, kind);
    const QString db = name(kind == TZubDbKind::Phrases ? "phrases" : "registry");
    // Registered first, so the database is dropped even if the check fails before creating it.
    m_databases << db;
    // The location is "host:database". The lambda lets the fixture connect with whatever login it
    // is checking, always into the new database.
    checkCreateAndCreateAgain(kind, dtMySQL, m_host + QLatin1Char(':') + db, m_user, m_password,
                              [&](const QString &user, const QString &password) {
                                  return connectAs(user, password, db);
                              });
}

void TestDbCreateMariaDB::noStatisticsOnMySQL()
{
    TAnyDBData dm;
    // The statistics database is not offered for the MySQL kind, so the call must report orFailed.
    QCOMPARE(dm.CreateStatsDatabase(m_host + QLatin1Char(':') + name("stats"), TAnyDBData::StatsVersion, m_user,
                                    m_password, false, dtMySQL),
             int(TAnyDBData::orFailed));
}

// A login made by CreateUser connects from both account hosts; revoked it
// reads nothing; deleted both accounts are gone.
void TestDbCreateMariaDB::loginLifecycle()
{
    const QString db = name("logins");
    m_databases << db;
    {
        TAnyDBData dm;
        QCOMPARE(dm.CreatePhrasesDatabase(m_host + QLatin1Char(':') + db, TAnyDBData::PhrasesVersion, m_user,
                                          m_password, false, dtMySQL, true),
                 int(TAnyDBData::orOk));
    }
    const QString user = name("user");
    // A quote and a backslash in the password make CREATE USER escape both, or the login cannot
    // log in with it.
    const QString password = QStringLiteral("p'w\\d");
    m_users << user;
    TAnyDBData dm;
    QVERIFY2(dm.CreateUser(m_user, m_password, user, password, m_host, false, false, dtMySQL, QString(), {db}),
             qPrintable(dm.LastDBError()));
    QCOMPARE(accounts(user), 2);
    // Opens a new session on every call, so each read sees the grants as they are at that moment.
    auto readOptions = [&]() {
        auto c = connectAs(user, password, db);
        return integer(c.get(), QStringLiteral("SELECT version FROM options"));
    };
    QCOMPARE(readOptions(), TAnyDBData::PhrasesVersion);

    QVERIFY2(dm.RevokeAccessFromUser(m_host + QLatin1Char(':') + db, m_user, m_password, user, false, false, dtMySQL),
             qPrintable(dm.LastDBError()));
    // After the revoke, either the connection into db or the SELECT throws.
    QVERIFY_THROWS_EXCEPTION(DbException, readOptions());
    QVERIFY2(dm.GrantAccessToUser(m_host + QLatin1Char(':') + db, m_user, m_password, user, false, false, dtMySQL),
             qPrintable(dm.LastDBError()));
    QCOMPARE(readOptions(), TAnyDBData::PhrasesVersion);

    QVERIFY2(dm.DeleteDBUser(m_password, user, m_host, false, dtMySQL), qPrintable(dm.LastDBError()));
    QCOMPARE(accounts(user), 0);
    // With both accounts gone, even a connection with no database is refused.
    QVERIFY_THROWS_EXCEPTION(DbException, connectAs(user, password));
}

// Quote and backslash characters in a name or password stay inside their
// token: exactly the two accounts of that name appear and go.
void TestDbCreateMariaDB::nameWithQuotes()
{
    const QString user = QStringLiteral("zq'\\\"%1").arg(QCoreApplication::applicationPid());
    // If the password were not quoted, its text after the quote would run as a statement of its
    // own. The final admin connect shows that the admin login still works afterwards.
    const QString password = QStringLiteral("a'b\\'; DROP USER root; --");
    m_users << user;
    TAnyDBData dm;
    QVERIFY2(dm.CreateUser(m_user, m_password, user, password, m_host, false, false, dtMySQL),
             qPrintable(dm.LastDBError()));
    QCOMPARE(accounts(user), 2);
    QVERIFY(connectAs(user, password)->connected());
    QVERIFY(dm.DeleteDBUser(m_password, user, m_host, false, dtMySQL));
    QCOMPARE(accounts(user), 0);
    QVERIFY(connectAs(m_user, m_password)->connected());
}

// A client login made by CreateUser works in its databases (rows, its own
// tables) and nowhere else: it cannot drop another database, cannot read a
// database whose name its grant would match as a pattern, and cannot pass
// rights on. The rights an older version gave on every database, with the
// grant option, are taken away.
void TestDbCreateMariaDB::clientLoginStaysInItsDatabases()
{
    const QString own = name("own_db");
    QString twin = own;
    // For example, "zubcr_4242_own_db" becomes "zubcrx4242xownxdb", which a grant pattern with an
    // unescaped "_" would also cover.
    twin.replace(u'_', u'x'); // what "_" as a wildcard would match too
    const QString other = name("other");
    m_databases << own << twin << other;
    {
        TAnyDBData dm;
        QCOMPARE(dm.CreatePhrasesDatabase(m_host + QLatin1Char(':') + own, TAnyDBData::PhrasesVersion, m_user,
                                          m_password, false, dtMySQL, true),
                 int(TAnyDBData::orOk));
    }
    const QString user = name("client");
    const QString password = QStringLiteral("cl-pw");
    m_users << user;
    {
        auto root = connectAs(m_user, m_password);
        // The twin gets a table t so that reading it can be tried. The other database is the
        // target of the drop attempt.
        exec(root.get(), {QStringLiteral("CREATE DATABASE `%1`").arg(twin),
                          QStringLiteral("CREATE TABLE `%1`.t (i INT PRIMARY KEY)").arg(twin),
                          QStringLiteral("CREATE DATABASE `%1`").arg(other)});
        // As an older version left the account: everything, with the grant option.
        for (const char *host : {"localhost", "%"})
            exec(root.get(), {QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'%2' IDENTIFIED BY '%3'")
                                  .arg(user, QLatin1String(host), password),
                              QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO '%1'@'%2' WITH GRANT OPTION")
                                  .arg(user, QLatin1String(host))});
    }
    TAnyDBData dm;
    // Given only own, CreateUser must narrow the login to that one database and remove the older
    // server-wide grant.
    QVERIFY2(dm.CreateUser(m_user, m_password, user, password, m_host, false, false, dtMySQL, QString(), {own}),
             qPrintable(dm.LastDBError()));

    auto client = connectAs(user, password, own);
    QCOMPARE(integer(client.get(), QStringLiteral("SELECT version FROM options")), TAnyDBData::PhrasesVersion);
    // Inside its own database the client may create, fill and drop a table.
    exec(client.get(), {QStringLiteral("CREATE TABLE clientnotes (i INT PRIMARY KEY)"),
                        QStringLiteral("INSERT INTO clientnotes VALUES (1)"), QStringLiteral("DROP TABLE clientnotes")});
    // Each of these statements must throw: dropping another database, reading the twin, passing on
    // a grant, and creating a new database.
    QVERIFY_THROWS_EXCEPTION(DbException, exec(client.get(), {QStringLiteral("DROP DATABASE `%1`").arg(other)}));
    QVERIFY_THROWS_EXCEPTION(DbException, integer(client.get(), QStringLiteral("SELECT COUNT(*) FROM `%1`.t").arg(twin)));
    QVERIFY_THROWS_EXCEPTION(DbException, exec(client.get(), {QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'%'")
                                                                   .arg(own, TAnyDBData::adminLoginUser())}));
    QVERIFY_THROWS_EXCEPTION(DbException, exec(client.get(), {QStringLiteral("CREATE DATABASE `%1x`").arg(other)}));

    auto root = connectAs(m_user, m_password);
    // The other database still exists, which shows the drop was refused rather than having no
    // effect.
    QCOMPARE(integer(root.get(), QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '%1'")
                                     .arg(other)),
             1);
    // Collects every SHOW GRANTS row of each account into one text and checks it.
    for (const char *host : {"localhost", "%"}) {
        DbTransaction t(root.get());
        DbQuery q(root.get(), &t);
        q.setSQL(QStringLiteral("SHOW GRANTS FOR '%1'@'%2'").arg(user, QLatin1String(host)));
        q.open();
        QStringList grants;
        for (; !q.eof(); q.next())
            grants << q.field(0).toString();
        const QString all = grants.join(u'\n');
        QVERIFY2(!all.contains(QLatin1String("GRANT OPTION")), qPrintable(all));
        QVERIFY2(!all.contains(QLatin1String("ALL PRIVILEGES")), qPrintable(all));
        // The grant must name own with each "_" escaped, as in `zubcr\_4242\_own\_db`.*, so that
        // it matches only that exact name.
        QVERIFY2(all.contains(QStringLiteral("ON `%1`.*").arg(QString(own).replace(u'_', QLatin1String("\\_")))),
                 qPrintable(all));
    }
}

// Whether a database exists is asked for its exact name: "_" in the name is
// no wildcard, so a database that only the pattern would match does not
// stop the creation.
void TestDbCreateMariaDB::existenceCheckTakesTheNameAsItIs()
{
    const QString db = name("exact");
    QString twin = db;
    twin.replace(u'_', u'x');
    m_databases << db << twin;
    {
        auto root = connectAs(m_user, m_password);
        // The twin exists before the creation, so a pattern-based existence check would wrongly
        // find it.
        exec(root.get(), {QStringLiteral("CREATE DATABASE `%1`").arg(twin)});
    }
    TAnyDBData dm;
    QCOMPARE(dm.CreatePhrasesDatabase(m_host + QLatin1Char(':') + db, TAnyDBData::PhrasesVersion, m_user, m_password,
                                      false, dtMySQL, true),
             int(TAnyDBData::orOk));
    auto c = connectAs(m_user, m_password, db);
    QCOMPARE(integer(c.get(), QStringLiteral("SELECT version FROM options")), TAnyDBData::PhrasesVersion);
    // A second object finds the database just made and must report orAlreadyExists, so the
    // exact-name check does find a real match.
    TAnyDBData again;
    QCOMPARE(again.CreatePhrasesDatabase(m_host + QLatin1Char(':') + db, TAnyDBData::PhrasesVersion, m_user,
                                         m_password, false, dtMySQL, true),
             int(TAnyDBData::orAlreadyExists));
}

QTEST_GUILESS_MAIN(TestDbCreateMariaDB)
#include "tst_dbcreate_mariadb.moc"
