// Interrupted jobs on Firebird, embedded and on the test server: the
// registry upgrade of the oldest accepted generation stopped at each point in
// turn (also by the server stopping in the middle of a step) and opened
// again ends where the upgrade in one go ends; a creation stopped at any
// point leaves no database file behind.

#include "../TestServers.h"
#include "UpgradeFaultFixture.h"
#include "tst_upgrade_registry_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace UpgradeFaultFixture;

class TestUpgradeFaultsFirebird : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void registryUpgrade_data();
    void registryUpgrade();
    void serverStopsMidStep();
    void interruptedCreationLeavesNothing_data();
    void interruptedCreationLeavesNothing();

private:
    struct Place {
        QString location;
        QString path;
        DbCreateFixture::ConnectAs connectAs;
    };
    // A new database file; false when its place is the server and there is none.
    bool prepare(const QString &where, Place *place);
    Subject registrySubject(const Place &place);

    QString m_host, m_user, m_password, m_data;
    QTemporaryDir m_tmp;
    QStringList m_serverFiles;
    int m_count = 0;
};

void TestUpgradeFaultsFirebird::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    if (const auto server = TestServers::firebird()) {
        m_host = server->host;
        m_user = server->user;
        m_password = server->password;
        m_data = server->data;
        DbCreateFixture::createFixedLogins(m_host, m_user, m_password, dtFirebird);
    }
    if (m_user.isEmpty())
        m_user = QStringLiteral("SYSDBA");
}

void TestUpgradeFaultsFirebird::cleanupTestCase()
{
    for (const QString &f : std::as_const(m_serverFiles))
        QFile::remove(f);
}

bool TestUpgradeFaultsFirebird::prepare(const QString &where, Place *place)
{
    const bool server = where == QLatin1String("server");
    if (server && m_host.isEmpty())
        return false;
    const QString name = QStringLiteral("zubflt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_count);
    const QString path = server ? QStringLiteral("%1/%2.fdb").arg(m_data, name) : m_tmp.filePath(name + ".fdb");
    if (server)
        m_serverFiles << path;
    QFile::remove(path);
    place->path = path;
    place->location = server ? m_host + QLatin1Char(':') + path : path;
    const QString host = server ? m_host : QString();
    place->connectAs = [host, path](const QString &user, const QString &password) {
        auto c = std::make_unique<DbConnection>();
        c->params() = ConnectionParams{{"DriverID", "FB"}, {"Server", host}, {"Database", path},
                                       {"User_Name", user}, {"Password", password}, {"LoginTimeout", "3"}};
        c->open();
        return c;
    };
    return true;
}

Subject TestUpgradeFaultsFirebird::registrySubject(const Place &place)
{
    Subject s;
    s.currentVersion = TAnyDBData::LicenseVersion;
    s.make = [this, place] {
        QFile::remove(place.path);
        SchemaSnapshot fresh;
        UpgradeRegistryFixture::createOlder(dtFirebird, place.location, m_user, m_password, place.connectAs,
                                            UpgradeRegistryFixture::takeBack(dtFirebird, 10000000, true), fresh);
        DbTestSql::exec(place.connectAs(m_user, m_password).get(),
                        {QStringLiteral("INSERT INTO users (domain, comp, \"user\") VALUES ('dom', 'comp', 'usr')")});
    };
    s.open = [this, place](TAnyDBData &dm) {
        return UpgradeRegistryFixture::openForUpgrade(dm, place.location, m_user, m_password, dtFirebird, true);
    };
    s.state = [this, place] {
        auto c = place.connectAs(m_user, m_password);
        return State{SchemaSnapshot::read(c.get()),
                     content(c.get(), {QStringLiteral("SELECT domain, comp, \"user\" FROM users ORDER BY uid"),
                                       QStringLiteral("SELECT version FROM options")})};
    };
    return s;
}

void TestUpgradeFaultsFirebird::registryUpgrade_data()
{
    QTest::addColumn<QString>("where");
    for (const char *where : TestServers::firebirdPlaces())
        QTest::newRow(where) << QString::fromLatin1(where);
}

// Every point, statements included: the scripts' columns, the constraint
// made again with the product column, the installer table and its trigger.
void TestUpgradeFaultsFirebird::registryUpgrade()
{
    QFETCH(QString, where);
    Place place;
    if (!prepare(where, &place))
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    everyPoint(registrySubject(place), {Point::StepStart, Point::Statement, Point::BeforeRecord});
}

// The server stops after a step's work, before its version is recorded;
// it comes back, and the next open finishes the upgrade.
void TestUpgradeFaultsFirebird::serverStopsMidStep()
{
    const QString servers = qEnvironmentVariable("ZUB_TEST_SERVERS_SCRIPT");
    if (servers.isEmpty() || !TestServers::firebirdPlaces().contains(QByteArrayLiteral("server")))
        QSKIP("the test servers' script is not known (ZUB_TEST_SERVERS_SCRIPT)");
    Place place;
    if (!prepare(QStringLiteral("server"), &place))
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    const Subject s = registrySubject(place);
    const QList<Point> points = {Point::BeforeRecord};
    qsizetype count = 0;
    const State expected = oneShot(s, points, &count);
    QVERIFY(count >= 3);
    struct Restart {
        QString script;
        ~Restart() { QProcess::execute(script, {QStringLiteral("start-firebird")}); }
    } restart{servers};
    // The third step's work is done when the server goes.
    interruptedThenFinished(s, points, 2, expected, [servers] {
        QCOMPARE(QProcess::execute(servers, {QStringLiteral("stop-firebird")}), 0);
        QCOMPARE(QProcess::execute(servers, {QStringLiteral("start-firebird")}), 0);
    });
}

void TestUpgradeFaultsFirebird::interruptedCreationLeavesNothing_data()
{
    registryUpgrade_data();
}

// A phrases creation stopped after any of its statements (every fourth,
// and the last: the first rows) removes the file; the next one succeeds.
void TestUpgradeFaultsFirebird::interruptedCreationLeavesNothing()
{
    QFETCH(QString, where);
    Place place;
    if (!prepare(where, &place))
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    Creation c;
    c.create = [&](TAnyDBData &dm) {
        return int(dm.CreatePhrasesDatabase(place.location, TAnyDBData::PhrasesVersion, m_user, m_password, false,
                                            dtFirebird, true));
    };
    c.removeDatabase = [&] { QFile::remove(place.path); };
    c.exists = [&] { return QFile::exists(place.path); };
    c.connect = [&] { return place.connectAs(m_user, m_password); };
    UpgradeFaultFixture::interruptedCreationLeavesNothing(c, 4);
}

QTEST_GUILESS_MAIN(TestUpgradeFaultsFirebird)
#include "tst_upgrade_faults_firebird.moc"
