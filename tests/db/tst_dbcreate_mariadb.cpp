// Creation of the phrases and registry databases on MariaDB, the rights of
// the shared client login, and the login operations (accounts for
// 'name'@'localhost' and 'name'@'%').

#include "../TestServers.h"
#include "DbCreateFixture.h"
#include "DbTestSql.h"

#include <QCoreApplication>
#include <QtTest>

using namespace DbCreateFixture;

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

private:
    std::unique_ptr<DbConnection> connectAs(const QString &user, const QString &password,
                                            const QString &database = QString());
    qint64 accounts(const QString &user);
    QString name(const char *suffix) const
    {
        return QStringLiteral("zubcr_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(suffix));
    }

    QString m_host, m_user, m_password;
    QStringList m_databases;
    QStringList m_users;
};

std::unique_ptr<DbConnection> TestDbCreateMariaDB::connectAs(const QString &user, const QString &password,
                                                             const QString &database)
{
    return DbTestSql::openMariaDb(m_host, user, password, database);
}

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
    if (!server)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_user = server->user;
    m_password = server->password;
    m_host = server->server();
    createFixedLogins(m_host, m_user, m_password, dtMySQL);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(accounts(TAnyDBData::sharedClientUser()), 2);
}

void TestDbCreateMariaDB::cleanupTestCase()
{
    if (m_host.isEmpty())
        return;
    auto c = connectAs(m_user, m_password);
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
    m_databases << db;
    checkCreateAndCreateAgain(kind, dtMySQL, m_host + QLatin1Char(':') + db, m_user, m_password,
                              [&](const QString &user, const QString &password) {
                                  return connectAs(user, password, db);
                              });
}

void TestDbCreateMariaDB::noStatisticsOnMySQL()
{
    TAnyDBData dm;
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
    const QString password = QStringLiteral("p'w\\d");
    m_users << user;
    TAnyDBData dm;
    QVERIFY2(dm.CreateUser(m_user, m_password, user, password, m_host, false, false, dtMySQL),
             qPrintable(dm.LastDBError()));
    QCOMPARE(accounts(user), 2);
    auto readOptions = [&]() {
        auto c = connectAs(user, password, db);
        return integer(c.get(), QStringLiteral("SELECT version FROM options"));
    };
    QCOMPARE(readOptions(), TAnyDBData::PhrasesVersion);

    QVERIFY2(dm.RevokeAccessFromUser(m_host + QLatin1Char(':') + db, m_user, m_password, user, false, false, dtMySQL),
             qPrintable(dm.LastDBError()));
    QVERIFY_THROWS_EXCEPTION(DbException, readOptions());
    QVERIFY2(dm.GrantAccessToUser(m_host + QLatin1Char(':') + db, m_user, m_password, user, false, false, dtMySQL),
             qPrintable(dm.LastDBError()));
    QCOMPARE(readOptions(), TAnyDBData::PhrasesVersion);

    QVERIFY2(dm.DeleteDBUser(m_password, user, m_host, false, dtMySQL), qPrintable(dm.LastDBError()));
    QCOMPARE(accounts(user), 0);
    QVERIFY_THROWS_EXCEPTION(DbException, connectAs(user, password));
}

// Quote and backslash characters in a name or password stay inside their
// token: exactly the two accounts of that name appear and go.
void TestDbCreateMariaDB::nameWithQuotes()
{
    const QString user = QStringLiteral("zq'\\\"%1").arg(QCoreApplication::applicationPid());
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

QTEST_GUILESS_MAIN(TestDbCreateMariaDB)
#include "tst_dbcreate_mariadb.moc"
