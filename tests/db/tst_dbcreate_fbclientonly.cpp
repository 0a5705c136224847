// Server logins on a remote Firebird server from a machine whose client
// library has no embedded engine (a client-only installation): the security
// database opens neither in-process nor, as servers are configured by
// default, remotely. A new administrator then cannot get its rights there,
// and CreateUserFB must say so unless it is given a database on the server
// to grant the right to create databases through; a plain user needs none
// of it.

#include "AnyDBDataU.h"
#include "DbConnection.h"
#include "DbScript.h"
#include "DbTransaction.h"
#include "FirebirdServiceUsers.h"
#include "../TestServers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestDbCreateFbClientOnly : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void administratorWithoutGrantsFails_data();
    void administratorWithoutGrantsFails();
    void administratorGrantedThroughADatabase();

private:
    QStringList serverUsers() const;
    std::optional<TestServers::Firebird> m_server;
    QStringList m_users;
};

QStringList TestDbCreateFbClientOnly::serverUsers() const
{
    FirebirdServiceUsers::Login login;
    login.host = m_server->host;
    login.user = m_server->user;
    login.password = m_server->password;
    return FirebirdServiceUsers(login).users();
}

void TestDbCreateFbClientOnly::initTestCase()
{
    m_server = TestServers::firebird();
    if (!m_server)
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
}

void TestDbCreateFbClientOnly::cleanupTestCase()
{
    if (!m_server)
        return;
    TAnyDBData dm;
    for (const QString &u : std::as_const(m_users))
        dm.DeleteDBUser(m_server->password, u, m_server->host, false, dtFirebird);
}

void TestDbCreateFbClientOnly::administratorWithoutGrantsFails_data()
{
    QTest::addColumn<bool>("isAdmin");
    QTest::newRow("administrator") << true;
    QTest::newRow("plain user") << false;
}

void TestDbCreateFbClientOnly::administratorWithoutGrantsFails()
{
    QFETCH(bool, isAdmin);
    const QString user = QStringLiteral("zubco%1_%2").arg(int(isAdmin)).arg(QCoreApplication::applicationPid());
    m_users << user;
    TAnyDBData dm;
    const bool created = dm.CreateUser(m_server->user, m_server->password, user, QStringLiteral("pw"), m_server->host,
                                       false, isAdmin, dtFirebird);
    QCOMPARE(created, !isAdmin);
    // The account itself exists either way.
    QVERIFY(serverUsers().contains(user.toUpper()));
    if (isAdmin)
        QVERIFY2(dm.LastDBError().contains(QLatin1String("security database")), qPrintable(dm.LastDBError()));
}

void TestDbCreateFbClientOnly::administratorGrantedThroughADatabase()
{
    // A database on the server, made by the system account.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString grantDb = m_server->data + QStringLiteral("/fbco_grant_") + pid + QStringLiteral(".fdb");
    const QString newDb = m_server->data + QStringLiteral("/fbco_new_") + pid + QStringLiteral(".fdb");
    QFile::remove(grantDb);
    QFile::remove(newDb);
    const auto create = [this](const QString &file, const QString &user, const QString &password) {
        DbConnection c;
        c.params() = ConnectionParams{{"DriverID", "FB"}, {"Server", m_server->host}, {"Database", file},
                                      {"User_Name", user}, {"Password", password}};
        DbTransaction t(&c);
        DbScript script(&c, &t);
        script.setText(QStringLiteral("CREATE DATABASE '%1' USER '%2' PASSWORD '%3';").arg(file, user, password));
        script.execute();
        c.close();
    };
    create(grantDb, m_server->user, m_server->password);

    const QString user = QStringLiteral("zubcog_%1").arg(pid);
    m_users << user;
    TAnyDBData dm;
    QVERIFY2(dm.CreateUser(m_server->user, m_server->password, user, QStringLiteral("pw"), m_server->host, false, true,
                           dtFirebird, grantDb),
             qPrintable(dm.LastDBError()));
    // The new administrator may create databases of its own.
    bool created = false;
    try {
        create(newDb, user, QStringLiteral("pw"));
        created = true;
    } catch (const std::exception &e) {
        qWarning() << e.what();
    }
    QFile::remove(newDb);
    QFile::remove(grantDb);
    QVERIFY(created);
}

int main(int argc, char **argv)
{
    // The client library reads its configuration from $FIREBIRD on first use:
    // only the remote provider, no embedded engine.
    QTemporaryDir root;
    QFile conf(root.filePath(QStringLiteral("firebird.conf")));
    if (!root.isValid() || !conf.open(QIODevice::WriteOnly) || conf.write("Providers = Remote\n") < 0)
        return 1;
    conf.close();
    qputenv("FIREBIRD", QFile::encodeName(root.path()));
    QCoreApplication app(argc, argv);
    TestDbCreateFbClientOnly test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbcreate_fbclientonly.moc"
