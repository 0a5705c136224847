// Creation of the three databases on Firebird, embedded (a path without
// server part) and on the test server; the rights of the shared client
// login; the login operations on the server's users.

#include "../TestServers.h"
#include "DbCreateFixture.h"

#include "FirebirdServiceUsers.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace DbCreateFixture;

// Each creation case runs embedded and, when TestServers::firebird() gives a server, on it; server
// files and logins made along the way are collected and removed in cleanupTestCase.
class TestDbCreateFirebird : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void createAndCreateAgain_data();
    void createAndCreateAgain();
    void registryThroughOpen_data();
    void registryThroughOpen();
    void loginLifecycle();
    void nameWithQuotes();
    void tooLongName();

private:
    // An empty host is the only sign of a missing server, since initTestCase copies the server's
    // fields only when one is configured.
    bool haveServer() const { return !m_host.isEmpty(); }
    // On the server the file goes under m_data with name and process id, e.g. data "/srv", name
    // "logins", pid 1234 give "/srv/create_logins_1234.fdb"; embedded it is "logins.fdb" in the
    // temporary directory.
    QString file(const QString &where, const QString &name) const;
    // On the server the path gets the host prefix, e.g. host "fb" and "/srv/x.fdb" give
    // "fb:/srv/x.fdb"; embedded the bare path is used.
    QString location(const QString &where, const QString &path) const;
    // Server is set only for the server case and RoleName only when a role is given; the
    // three-second login timeout bounds how long a refused login can block.
    ConnectionParams params(const QString &where, const QString &path, const QString &user,
                            const QString &password, const QString &role = QString()) const;
    // Opens before returning, so a refused login surfaces as the exception the tests expect from
    // this call.
    std::unique_ptr<DbConnection> connectAs(const QString &where, const QString &path, const QString &user,
                                            const QString &password, const QString &role = QString());
    // Lists the server's logins through the service manager as the configured administrator; tests
    // compare against upper-cased names.
    QStringList serverUsers();

    QString m_host, m_user, m_password, m_data;
    QTemporaryDir m_tmp;
    // Only server files are removed explicitly; embedded files go with m_tmp.
    QStringList m_serverFiles;
    // Entries are added before the login is created, so a test that fails halfway still has its
    // login deleted.
    QStringList m_serverUsers; // test users to delete at the end
};

QString TestDbCreateFirebird::file(const QString &where, const QString &name) const
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    if (where == QLatin1String("server"))
        return QStringLiteral("%1/create_%2_%3.fdb").arg(m_data, name, pid);
    return m_tmp.filePath(name + QStringLiteral(".fdb"));
}

QString TestDbCreateFirebird::location(const QString &where, const QString &path) const
{
    return where == QLatin1String("server") ? m_host + QLatin1Char(':') + path : path;
}

ConnectionParams TestDbCreateFirebird::params(const QString &where, const QString &path, const QString &user,
                                              const QString &password, const QString &role) const
{
    ConnectionParams p;
    p.add(QStringLiteral("DriverID"), QStringLiteral("FB"));
    if (where == QLatin1String("server"))
        p.add(QStringLiteral("Server"), m_host);
    p.add(QStringLiteral("Database"), path);
    p.add(QStringLiteral("User_Name"), user);
    p.add(QStringLiteral("Password"), password);
    if (!role.isEmpty())
        p.add(QStringLiteral("RoleName"), role);
    p.add(QStringLiteral("LoginTimeout"), QStringLiteral("3"));
    return p;
}

std::unique_ptr<DbConnection> TestDbCreateFirebird::connectAs(const QString &where, const QString &path,
                                                              const QString &user, const QString &password,
                                                              const QString &role)
{
    auto c = std::make_unique<DbConnection>();
    c->params() = params(where, path, user, password, role);
    c->open();
    return c;
}

QStringList TestDbCreateFirebird::serverUsers()
{
    FirebirdServiceUsers::Login login;
    login.host = m_host;
    login.user = m_user;
    login.password = m_password;
    return FirebirdServiceUsers(login).users();
}

void TestDbCreateFirebird::initTestCase()
{
    // Embedded cases need the temporary directory, so an invalid one fails the whole case.
    QVERIFY(m_tmp.isValid());
    if (const auto server = TestServers::firebird()) {
        m_host = server->host;
        m_user = server->user;
        m_password = server->password;
        m_data = server->data;
    }
    if (!haveServer())
        return;
    // The fixture's fixed logins are made only on a configured server.
    createFixedLogins(m_host, m_user, m_password, dtFirebird);
}

void TestDbCreateFirebird::cleanupTestCase()
{
    for (const QString &f : std::as_const(m_serverFiles))
        QFile::remove(f);
    if (haveServer()) {
        TAnyDBData dm;
        for (const QString &u : std::as_const(m_serverUsers))
            dm.DeleteDBUser(m_password, u, m_host, false, dtFirebird);
    }
}

void TestDbCreateFirebird::createAndCreateAgain_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<TZubDbKind>("kind");
    // Six rows: phrases, registry and statistics, each embedded and on the server.
    for (const char *where : {"embedded", "server"}) {
        QTest::addRow("%s phrases", where) << QString::fromLatin1(where) << TZubDbKind::Phrases;
        QTest::addRow("%s registry", where) << QString::fromLatin1(where) << TZubDbKind::License;
        QTest::addRow("%s statistics", where) << QString::fromLatin1(where) << TZubDbKind::Stats;
    }
}

void TestDbCreateFirebird::createAndCreateAgain()
{
    QFETCH(QString, where);
    QFETCH(TZubDbKind, kind);
    if (where == QLatin1String("server") && !haveServer())
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    // The kind's numeric value keeps the three kinds' files apart, e.g. "db0".
    const QString path = file(where, QStringLiteral("db%1").arg(int(kind)));
    if (where == QLatin1String("server"))
        m_serverFiles << path;
    // Leftovers are removed so creation always starts from a missing file.
    QFile::remove(path);
    // Without a server the embedded cases run as SYSDBA.
    const QString admin = m_user.isEmpty() ? QStringLiteral("SYSDBA") : m_user;
    // The callback lets the fixture connect to the new database as each login it checks.
    checkCreateAndCreateAgain(kind, dtFirebird, location(where, path), admin, m_password,
                              [&](const QString &user, const QString &password) {
                                  return connectAs(where, path, user, password);
                              });
    // The file must remain after the second creation.
    QVERIFY(QFile::exists(path));
}

void TestDbCreateFirebird::registryThroughOpen_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("embedded") << QStringLiteral("embedded");
    QTest::newRow("server") << QStringLiteral("server");
}

// The registry is created by its open operation when the file is missing,
// as the console's own administrative login (set up beforehand on a server).
void TestDbCreateFirebird::registryThroughOpen()
{
    QFETCH(QString, where);
    if (where == QLatin1String("server") && !haveServer())
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    const QString path = file(where, QStringLiteral("openreg"));
    if (where == QLatin1String("server"))
        m_serverFiles << path;
    QFile::remove(path);
    TAnyDBData dm;
    // The create flag is set and the file was removed, so the open has to create the registry.
    const int opened = dm.OpenLicenseDatabase(location(where, path), TAnyDBData::LicenseVersion, TAnyDBData::adminLoginUser(),
                                    TAnyDBData::adminLoginPassword(), FirebirdAdminRole, false, dtFirebird,
                                    true, false);
    QVERIFY2(opened == TAnyDBData::orOk, qPrintable(dm.LastDBError()));
    QVERIFY(dm.Database()->connected());
    checkFirstRows(dm.Database(), TZubDbKind::License, dtFirebird);
    // The console's administrative login owns it and holds the administrator role.
    dm.Database()->close();
    TAnyDBData again;
    QCOMPARE(again.OpenLicenseDatabase(location(where, path), TAnyDBData::LicenseVersion, TAnyDBData::adminLoginUser(),
                                       TAnyDBData::adminLoginPassword(), FirebirdAdminRole, false,
                                       dtFirebird, false, false),
             int(TAnyDBData::orOk));
}

// A login made by CreateUser connects; granted access it reads through the
// role; GetUserList lists it; revoked it reads nothing; deleted it cannot
// connect.
void TestDbCreateFirebird::loginLifecycle()
{
    if (!haveServer())
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    const QString path = file(QStringLiteral("server"), QStringLiteral("logins"));
    m_serverFiles << path;
    QFile::remove(path);
    const QString loc = location(QStringLiteral("server"), path);
    {
        TAnyDBData dm;
        // Created by the administrator so the new login's access can be granted and revoked on it.
        QCOMPARE(dm.CreatePhrasesDatabase(loc, TAnyDBData::PhrasesVersion, m_user, m_password, false, dtFirebird, true),
                 int(TAnyDBData::orOk));
    }

    const QString user = QStringLiteral("zubtest_%1").arg(QCoreApplication::applicationPid());
    // The quote checks that the password survives quoting in the user statements.
    const QString password = QStringLiteral("pw'%1");
    m_serverUsers << user;
    TAnyDBData dm;
    QVERIFY2(dm.CreateUser(m_user, m_password, user, password, m_host, false, false, dtFirebird),
             qPrintable(dm.LastDBError()));
    QVERIFY(serverUsers().contains(user.toUpper()));
    // Creating it again changes the password instead of failing.
    QVERIFY2(dm.CreateUser(m_user, m_password, user, password + QStringLiteral("2"), m_host, false, false, dtFirebird),
             qPrintable(dm.LastDBError()));
    const QString newPassword = password + QStringLiteral("2");
    QVERIFY_THROWS_EXCEPTION(DbException, connectAs(QStringLiteral("server"), path, user, password));

    auto readOptions = [&]() {
        // Each call opens a new connection under ZubUserRole, so it reflects the grants current at
        // that moment.
        auto c = connectAs(QStringLiteral("server"), path, user, newPassword, ZubUserRole);
        return integer(c.get(), QStringLiteral("SELECT version FROM options"));
    };
    // Connects, but has no rights yet.
    QVERIFY(connectAs(QStringLiteral("server"), path, user, newPassword)->connected());
    // Connecting alone works; reading needs the role's rights, granted only below.
    QVERIFY_THROWS_EXCEPTION(DbException, readOptions());

    QVERIFY2(dm.GrantAccessToUser(loc, m_user, m_password, user, false, false, dtFirebird),
             qPrintable(dm.LastDBError()));
    QCOMPARE(readOptions(), TAnyDBData::PhrasesVersion);

    // GetUserList works through the opened database, so it is opened as the administrator first.
    QCOMPARE(dm.OpenPhrasesDatabase(loc, QString(), false, dtFirebird, false, false, m_user, m_password),
             int(TAnyDBData::orOk));
    QStringList list{QStringLiteral("kept")};
    dm.GetUserList(list, dtFirebird);
    // The list is appended to, not cleared: the pre-filled entry stays first.
    QCOMPARE(list.first(), QStringLiteral("kept"));
    QVERIFY(list.contains(user.toUpper()));
    // The shared client login must appear as well.
    QVERIFY(list.contains(TAnyDBData::sharedClientUser().toUpper()));
    dm.Database()->close();

    QVERIFY2(dm.RevokeAccessFromUser(loc, m_user, m_password, user, false, false, dtFirebird),
             qPrintable(dm.LastDBError()));
    QVERIFY_THROWS_EXCEPTION(DbException, readOptions());

    QVERIFY2(dm.DeleteDBUser(m_password, user, m_host, false, dtFirebird), qPrintable(dm.LastDBError()));
    QVERIFY(!serverUsers().contains(user.toUpper()));
    // Once deleted, the login cannot connect even with its current password.
    QVERIFY_THROWS_EXCEPTION(DbException, connectAs(QStringLiteral("server"), path, user, newPassword));
}

// Quote characters in a name or password stay inside their token.
void TestDbCreateFirebird::nameWithQuotes()
{
    if (!haveServer())
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    // The name carries both a double and a single quote.
    const QString user = QStringLiteral("zub\"q'%1").arg(QCoreApplication::applicationPid());
    m_serverUsers << user;
    const QStringList before = serverUsers();
    TAnyDBData dm;
    QVERIFY2(dm.CreateUser(m_user, m_password, user, QStringLiteral("a'b\"c; DROP USER SYSDBA"), m_host, false, false,
                           dtFirebird),
             qPrintable(dm.LastDBError()));
    QStringList after = serverUsers();
    // Exactly one login was added, so the password's embedded statement text created or dropped
    // nothing.
    QCOMPARE(after.size(), before.size() + 1);
    QVERIFY(after.contains(user.toUpper()));
    QVERIFY(dm.DeleteDBUser(m_password, user, m_host, false, dtFirebird));
    // After deletion the server's logins match the earlier list exactly.
    QCOMPARE(serverUsers(), before);
}

// Longer names than Firebird takes never reach the server.
void TestDbCreateFirebird::tooLongName()
{
    // One character over the limit: 32 is rejected while 31 fits.
    const QString name(32, QLatin1Char('z'));
    TAnyDBData dm;
    // This case runs without a configured server too, as the rejection happens before any
    // connection.
    QVERIFY(!dm.CreateUser(QStringLiteral("sysdba"), m_password, name, QStringLiteral("x"), m_host, false, false,
                           dtFirebird));
    QVERIFY2(dm.LastDBError().contains(QLatin1String("too long")), qPrintable(dm.LastDBError()));
    // The lower-level grant and delete calls reject the name as well.
    QVERIFY(!dm.GrantAccessToUserFB(dm.Query(), name, false));
    QVERIFY(!dm.DeleteUserFB(m_password, name, m_host));
    QVERIFY(firebirdUserNameFits(QString(31, QLatin1Char('z'))));
    // Nor does a creation with such an administrator name.
    QCOMPARE(dm.CreateStatsDatabase(file(QStringLiteral("embedded"), QStringLiteral("long")),
                                    TAnyDBData::StatsVersion, name, QStringLiteral("x"), false, dtFirebird),
             int(TAnyDBData::orFailed));
    // No file is created when the administrator name is too long.
    QVERIFY(!QFile::exists(file(QStringLiteral("embedded"), QStringLiteral("long"))));
    // The configured administrator login is still present on the server.
    if (haveServer())
        QVERIFY(serverUsers().contains(m_user.toUpper()));
}

QTEST_GUILESS_MAIN(TestDbCreateFirebird)
#include "tst_dbcreate_firebird.moc"
