// A database server that stops answering (its process stopped with SIGSTOP:
// the kernel still accepts and acknowledges TCP, nothing replies) must not
// hold a statement without bound on any engine reached over the network: the
// call fails as a lost connection (ekServerGone) after the reply time-out,
// lowered here through "ReplyTimeout=".
//
// The test servers' processes are stopped inside the test; a guardian
// process resumes them when the test ends, however it ends.

#include "DbBackend.h"
#include "FrozenProcess.h"
#include "ServerBackendChecks.h"

#include <QFile>
#include <QTest>

#include <optional>

namespace {

using ServerBackendChecks::env;

void select1(DbBackend &db)
{
    ServerBackendChecks::run(db, db.driverType() == dtFirebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE")
                                                                : QStringLiteral("SELECT 1"));
}

} // namespace

class TestDbAccessFrozen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void silentServerEndsTheStatement_data();
    void silentServerEndsTheStatement();

private:
    QString m_fbFile;
};

void TestDbAccessFrozen::initTestCase()
{
    m_fbFile = ServerBackendChecks::createFirebirdFile(QStringLiteral("zubtst_frozen.fdb"));
    if (!env("ZUB_TEST_FB_HOST").isEmpty() && !env("ZUB_TEST_FB_DATA").isEmpty())
        QVERIFY2(!m_fbFile.isEmpty(), "the Firebird test file could not be made");
}

void TestDbAccessFrozen::cleanupTestCase()
{
    if (!m_fbFile.isEmpty())
        QFile::remove(m_fbFile);
}

void TestDbAccessFrozen::silentServerEndsTheStatement_data()
{
    QTest::addColumn<int>("driverType");
    QTest::addColumn<QString>("server"); // pid file name of the test server
    QTest::addColumn<QStringList>("extra");

    QTest::newRow("MariaDB") << int(dtMySQL) << "mariadb" << QStringList();
    QTest::newRow("ODBC through MariaDB's driver") << int(dtMSSQL) << "mariadb"
                                                   << QStringList{QStringLiteral("ODBCDriver=MariaDB Unicode")};
    QTest::newRow("Firebird over TCP") << int(dtFirebird) << "firebird" << QStringList();
}

void TestDbAccessFrozen::silentServerEndsTheStatement()
{
    QFETCH(int, driverType);
    QFETCH(QString, server);
    QFETCH(QStringList, extra);
    const auto type = TDriverType(driverType);

    ConnectionParams params;
    if (type == dtFirebird) {
        if (m_fbFile.isEmpty())
            QSKIP("ZUB_TEST_FB_* not set");
        params = ConnectionParams{{QStringLiteral("DriverID"), QStringLiteral("FB")},
                                  {QStringLiteral("Server"), env("ZUB_TEST_FB_HOST")},
                                  {QStringLiteral("Database"), m_fbFile},
                                  {QStringLiteral("User_Name"), env("ZUB_TEST_FB_USER")},
                                  {QStringLiteral("Password"), env("ZUB_TEST_FB_PASSWORD")}};
    } else {
        if (!ServerBackendChecks::haveServer())
            QSKIP("ZUB_TEST_MARIADB_* not set");
        params = ServerBackendChecks::serverParams(type == dtMySQL ? QStringLiteral("MySQL") : QStringLiteral("MSSQL"),
                                                   QString(), extra);
    }
    params.add(QStringLiteral("ReplyTimeout"), QStringLiteral("2"));
    const pid_t pid = testServerPid(server);
    if (pid <= 0)
        QSKIP("the test server's pid file is missing");

    auto db = ServerBackendChecks::openDb(type, params);
    select1(*db); // the connection works

    std::optional<DbException> error;
    {
        Freeze freeze(pid);
        QVERIFY(freeze.stopped());
        try {
            select1(*db);
        } catch (const DbException &e) {
            error = e;
        }
    }
    QVERIFY2(error.has_value(), "the statement succeeded against a stopped server");
    QCOMPARE(DbTypes::errorKindName(error->kind()), DbTypes::errorKindName(TDBErrorKind::ekServerGone));
    db->close();
}

QTEST_GUILESS_MAIN(TestDbAccessFrozen)
#include "tst_dbaccess_frozen.moc"
