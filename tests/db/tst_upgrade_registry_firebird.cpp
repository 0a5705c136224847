// The client registry upgrade on Firebird, embedded (a path without server
// part) and on the test server: older generations reach the schema of a new
// registry, a too old one is refused, a step that stopped half-way is
// finished.

#include "../TestServers.h"
#include "tst_upgrade_registry_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace UpgradeRegistryFixture;

// Each row gets its own database file from prepare. Embedded rows put it under m_tmp; server rows
// put it under the server's data directory and record it in m_serverFiles, which cleanupTestCase
// removes.
class TestUpgradeRegistryFirebird : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void upgradeReachesNewSchema_data();
    void upgradeReachesNewSchema();
    void tooOldRegistry_data();
    void tooOldRegistry();
    void halfDoneStepIsFinished_data();
    void halfDoneStepIsFinished();

private:
    // A new database file for the current test row; false (skipped) when its
    // place is the server and there is none.
    bool prepare(const QString &where, QString *location, ConnectAs *connectAs);

    // m_host stays empty when no test server is configured, and prepare then skips every server
    // row; m_data is the server's directory for the new files.
    QString m_host, m_user, m_password, m_data;
    QTemporaryDir m_tmp;
    QStringList m_serverFiles;
    // Counts prepare calls so that each row's file name is unique within a run; the process id in
    // the name keeps concurrent runs apart.
    int m_count = 0;
};

void TestUpgradeRegistryFirebird::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // The server settings are optional. Without them only the embedded rows run, and the fixed
    // logins are not created.
    if (const auto server = TestServers::firebird()) {
        m_host = server->host;
        m_user = server->user;
        m_password = server->password;
        m_data = server->data;
        DbCreateFixture::createFixedLogins(m_host, m_user, m_password, dtFirebird);
    }
    // Without a configured user, SYSDBA is used as the admin name, which the embedded rows rely
    // on.
    if (m_user.isEmpty())
        m_user = QStringLiteral("SYSDBA");
}

void TestUpgradeRegistryFirebird::cleanupTestCase()
{
    // Only the server files need explicit removal; the embedded ones live under m_tmp.
    for (const QString &f : std::as_const(m_serverFiles))
        QFile::remove(f);
}

bool TestUpgradeRegistryFirebird::prepare(const QString &where, QString *location, ConnectAs *connectAs)
{
    const bool server = where == QLatin1String("server");
    if (server && m_host.isEmpty())
        return false;
    const QString name = QStringLiteral("upgreg_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_count);
    // For example, m_data "/db" and the name upgreg_123_4 give "/db/upgreg_123_4.fdb". The
    // location is then "host:/db/upgreg_123_4.fdb", while an embedded row uses the bare temporary
    // path.
    const QString path = server ? QStringLiteral("%1/%2.fdb").arg(m_data, name) : m_tmp.filePath(name + ".fdb");
    if (server)
        m_serverFiles << path;
    // A leftover file from an earlier run with the same pid and count would otherwise already hold
    // a registry.
    QFile::remove(path);
    *location = server ? m_host + QLatin1Char(':') + path : path;
    // An empty host makes the lambda's connections embedded ones, matching a location without a
    // server part.
    const QString host = server ? m_host : QString();
    *connectAs = [host, path](const QString &user, const QString &password) {
        auto c = std::make_unique<DbConnection>();
        // The three-second login timeout keeps an unreachable server from stalling a row for long.
        c->params() = ConnectionParams{{"DriverID", "FB"}, {"Server", host}, {"Database", path},
                                       {"User_Name", user}, {"Password", password}, {"LoginTimeout", "3"}};
        c->open();
        return c;
    };
    return true;
}

void TestUpgradeRegistryFirebird::upgradeReachesNewSchema_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("serverSteps");
    // Every place is combined with every start version, giving row names such as "server
    // 17000017".
    for (const char *where : TestServers::firebirdPlaces()) {
        for (const StartVersion &r : startVersions())
            QTest::addRow("%s %s", where, r.name) << QString::fromLatin1(where) << r.start << r.serverSteps;
    }
}

void TestUpgradeRegistryFirebird::upgradeReachesNewSchema()
{
    QFETCH(QString, where);
    QFETCH(int, start);
    QFETCH(bool, serverSteps);
    QString location;
    ConnectAs connectAs;
    // Only a server row without a configured server ends up here; embedded rows always run.
    if (!prepare(where, &location, &connectAs))
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    checkUpgradeToFresh(dtFirebird, location, m_user, m_password, start, serverSteps, connectAs);
}

void TestUpgradeRegistryFirebird::tooOldRegistry_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("canUpdate");
    // Each place is tried with the upgrade both allowed and refused, since the expected open
    // result differs between them.
    for (const char *where : TestServers::firebirdPlaces()) {
        QTest::addRow("%s, upgrade allowed", where) << QString::fromLatin1(where) << true;
        QTest::addRow("%s, upgrade not allowed", where) << QString::fromLatin1(where) << false;
    }
}

void TestUpgradeRegistryFirebird::tooOldRegistry()
{
    QFETCH(QString, where);
    QFETCH(bool, canUpdate);
    QString location;
    ConnectAs connectAs;
    if (!prepare(where, &location, &connectAs))
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    checkTooOld(dtFirebird, location, m_user, m_password, canUpdate, connectAs);
}

void TestUpgradeRegistryFirebird::halfDoneStepIsFinished_data()
{
    QTest::addColumn<QString>("where");
    // The row name is the place itself.
    for (const char *where : TestServers::firebirdPlaces())
        QTest::newRow(where) << QString::fromLatin1(where);
}

void TestUpgradeRegistryFirebird::halfDoneStepIsFinished()
{
    QFETCH(QString, where);
    QString location;
    ConnectAs connectAs;
    if (!prepare(where, &location, &connectAs))
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    checkHalfDoneStepIsFinished(dtFirebird, location, m_user, m_password, connectAs);
}

QTEST_GUILESS_MAIN(TestUpgradeRegistryFirebird)
#include "tst_upgrade_registry_firebird.moc"
