// The phrases upgrade steps on Firebird, embedded and on the test server:
// from version 16 on the role gets its rights back and the version moves on;
// older databases, which this program does not convert, are left untouched.

#include "../TestServers.h"
#include "DbCreateFixture.h"
#include "PhrasesUpgradeFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace PhrasesUpgradeFixture;

namespace {

// The role's rights on a table or procedure, as the engine keeps them.
const QString RoleRights =
    QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'ZUBUSER' AND RDB$RELATION_NAME = '%1'");
// What a later generation would have taken away.
const QStringList TakeRightsBack = {
    QStringLiteral("REVOKE ALL ON DATA FROM ZUBUSER"),
    QStringLiteral("REVOKE ALL ON SYNCEDCHANGES FROM ZUBUSER"),
    QStringLiteral("REVOKE EXECUTE ON PROCEDURE STARTEDIT FROM ZUBUSER"),
};

} // namespace

// Runs the phrases upgrade steps on a Firebird database of the current generation, embedded and on
// the optional test server. Each row strips the role's rights, runs the steps from its stated
// version, and compares schema, rows and rights with what was read before.
class TestUpgradePhrasesFirebird : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void upgradeFrom16_data();
    void upgradeFrom16();
    void stopsBefore16_data();
    void stopsBefore16();

private:
    // m_host is set only when initTestCase finds a test server, so server rows skip when it stays
    // empty.
    bool haveServer() const { return !m_host.isEmpty(); }
    // A fresh database at where ("embedded" or "server"); its path.
    QString create(const QString &where, const QString &name);
    QString location(const QString &where, const QString &path) const;
    std::unique_ptr<DbConnection> connect(const QString &where, const QString &path);

    // SYSDBA is the embedded login when no server is configured; initTestCase replaces all four
    // values with the server's, and the embedded rows then use that login too.
    QString m_host, m_user = QStringLiteral("SYSDBA"), m_password, m_data;
    QTemporaryDir m_tmp;
    // Database files made on the server; cleanupTestCase removes them.
    QStringList m_serverFiles;
};

QString TestUpgradePhrasesFirebird::location(const QString &where, const QString &path) const
{
    // Example: host "fb" and path "/data/a.fdb" give "fb:/data/a.fdb"; an embedded path passes
    // through unchanged.
    return where == QLatin1String("server") ? m_host + QLatin1Char(':') + path : path;
}

QString TestUpgradePhrasesFirebird::create(const QString &where, const QString &name)
{
    QString path;
    if (where == QLatin1String("server")) {
        // The first arg fills %1 and %2, the second %3. With m_data "/srv", name "v16000008" and
        // process id 4242 this gives "/srv/upgph_v16000008_4242.fdb", so parallel runs use
        // different files.
        path = QStringLiteral("%1/upgph_%2_%3.fdb").arg(m_data, name).arg(QCoreApplication::applicationPid());
        // The path is kept before creation is tried, so a failed creation is cleaned up as well.
        m_serverFiles << path;
    } else {
        path = m_tmp.filePath(name + QStringLiteral(".fdb"));
    }
    // A file left by an earlier run would be in the creation's way.
    QFile::remove(path);
    TAnyDBData dm;
    const int created = dm.CreatePhrasesDatabase(location(where, path), TAnyDBData::PhrasesVersion, m_user, m_password,
                                                 false, dtFirebird, true);
    // An empty path marks a failed creation; callers stop on it with QVERIFY.
    return created == TAnyDBData::orOk ? path : QString();
}

std::unique_ptr<DbConnection> TestUpgradePhrasesFirebird::connect(const QString &where, const QString &path)
{
    auto c = std::make_unique<DbConnection>();
    c->params().add(QStringLiteral("DriverID"), QStringLiteral("FB"));
    // Only server connections name a host; an embedded connection opens the file directly.
    if (where == QLatin1String("server"))
        c->params().add(QStringLiteral("Server"), m_host);
    c->params().add(QStringLiteral("Database"), path);
    c->params().add(QStringLiteral("User_Name"), m_user);
    c->params().add(QStringLiteral("Password"), m_password);
    c->open();
    return c;
}

void TestUpgradePhrasesFirebird::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // The server is optional; without it only the embedded rows run.
    if (const auto server = TestServers::firebird()) {
        m_host = server->host;
        m_user = server->user;
        m_password = server->password;
        m_data = server->data;
        DbCreateFixture::createFixedLogins(m_host, m_user, m_password, dtFirebird);
    }
}

void TestUpgradePhrasesFirebird::cleanupTestCase()
{
    for (const QString &f : std::as_const(m_serverFiles))
        QFile::remove(f);
}

void TestUpgradePhrasesFirebird::upgradeFrom16_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("asClient");
    // Every version is tried both embedded and on the server.
    for (const char *where : {"embedded", "server"}) {
        for (int v : {16000008, 16000086, 17000000, 18000002})
            QTest::addRow("%s %d", where, v) << QString::fromLatin1(where) << v << false;
    }
    // The shared client login may not grant: the rights stay as they are,
    // and the upgrade still goes through.
    QTest::newRow("server 16000084 as client") << QStringLiteral("server") << 16000084 << true;
}

void TestUpgradePhrasesFirebird::upgradeFrom16()
{
    QFETCH(QString, where);
    QFETCH(int, version);
    QFETCH(bool, asClient);
    if (where == QLatin1String("server") && !haveServer())
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    // The client row gets a "c" suffix, as in "v16000084c", so its file differs from other rows.
    const QString path = create(where, QStringLiteral("v%1%2").arg(version).arg(asClient ? "c" : ""));
    QVERIFY(!path.isEmpty());
    // Read before the revokes, so the final comparison shows the steps bring the schema back to
    // the state of a fresh creation.
    SchemaSnapshot fresh;
    {
        auto c = connect(where, path);
        fresh = SchemaSnapshot::read(c.get());
        DbTestSql::exec(c.get(), TakeRightsBack);
        // Confirms the revoke took effect, so any rights found at the end were granted by the
        // steps.
        QCOMPARE(DbTestSql::integer(c.get(), RoleRights.arg(QLatin1String("DATA"))), 0);
    }
    {
        PhrasesUpgradeProbe dm;
        // The client row passes no administrator login.
        const QString user = asClient ? QString() : m_user;
        const QString password = asClient ? QString() : m_password;
        QCOMPARE(dm.OpenPhrasesDatabase(location(where, path), QString(), false, dtFirebird, false, false, user,
                                        password),
                 int(TAnyDBData::orOk));
        // The file was created at the current version; the steps are run from the row's version
        // regardless.
        QVERIFY(dm.runSteps(version, dtFirebird));
    }
    auto c = connect(where, path);
    compareSchemas(c.get(), fresh);
    for (const char *object : {"DATA", "SYNCEDCHANGES", "STARTEDIT"})
        QCOMPARE(DbTestSql::integer(c.get(), RoleRights.arg(QLatin1String(object))) > 0, !asClient);
}

void TestUpgradePhrasesFirebird::stopsBefore16_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("version");
    for (const char *where : {"embedded", "server"}) {
        for (int v : {11000000, 13000011, 15000004, 16000007})
            QTest::addRow("%s %d", where, v) << QString::fromLatin1(where) << v;
    }
}

// This program does not convert a Firebird database from before version 16:
// the steps stop (the version stays) without error, and nothing in the
// database changes (none of the earlier steps runs either).
void TestUpgradePhrasesFirebird::stopsBefore16()
{
    QFETCH(QString, where);
    QFETCH(int, version);
    if (where == QLatin1String("server") && !haveServer())
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    const QString path = create(where, QStringLiteral("stop%1").arg(version));
    QVERIFY(!path.isEmpty());
    SchemaSnapshot before;
    {
        auto c = connect(where, path);
        DbTestSql::exec(c.get(), TakeRightsBack);
        // Two identical rows: a step that deduplicated or keyed this table would leave a count
        // other than 2.
        DbTestSql::exec(c.get(), {QStringLiteral("INSERT INTO workgroups (\"value\") VALUES ('wg')"),
                                  QStringLiteral("INSERT INTO workgroups (\"value\") VALUES ('wg')")});
        // Read after the revokes and inserts, so the comparison covers exactly this state.
        before = SchemaSnapshot::read(c.get());
    }
    {
        PhrasesUpgradeProbe dm;
        QCOMPARE(dm.OpenPhrasesDatabase(location(where, path), QString(), false, dtFirebird, false, false, m_user,
                                        m_password),
                 int(TAnyDBData::orOk));
        // A false result means the steps stopped; the empty scriptErrors below shows the stop was
        // not an error.
        QVERIFY(!dm.runSteps(version, dtFirebird));
        QCOMPARE(dm.scriptErrors, QStringList());
    }
    auto c = connect(where, path);
    compareSchemas(c.get(), before);
    QCOMPARE(DbTestSql::integer(c.get(), QStringLiteral("SELECT COUNT(*) FROM workgroups")), 2);
    // A fresh creation has exactly one level.
    QCOMPARE(DbTestSql::integer(c.get(), QStringLiteral("SELECT COUNT(*) FROM levels")), 1);
    // Rights still absent means no grant step ran.
    QCOMPARE(DbTestSql::integer(c.get(), RoleRights.arg(QLatin1String("DATA"))), 0);
}

QTEST_GUILESS_MAIN(TestUpgradePhrasesFirebird)
#include "tst_upgrade_phrases_firebird.moc"
