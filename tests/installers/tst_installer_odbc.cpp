// The ODBC path of a streamed installer (data at execution: SQLParamData and
// SQLPutData), for real through MariaDB's ODBC driver against the MariaDB
// test server; SQL Server itself cannot run here. Skipped without the server.

#include "DbBlobStream.h"
#include "ServerBackendChecks.h"

#include <QBuffer>
#include <QtTest>

namespace {

using ServerBackendChecks::run;

// The test database is dropped and created afresh in initTestCase and dropped again in
// cleanupTestCase, so no rows carry over from one run to the next.
const QString kDatabase = QStringLiteral("zubtst_installer_odbc");

// The backend type is MSSQL, but the statements reach the MariaDB server through its Unicode ODBC
// driver. The empty name is used in initTestCase and cleanupTestCase, where the test database is
// dropped or created.
ConnectionParams params(const QString &database = kDatabase)
{
    return ServerBackendChecks::serverParams(QStringLiteral("MSSQL"), database,
                                             {QStringLiteral("ODBCDriver=MariaDB Unicode")});
}

// Deterministic bytes computed from the index, so a lost or misplaced piece changes the compared
// value. For example, at i = 7: (7*131 + 7/7) % 256 = 918 % 256 = 150.
QByteArray pattern(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 131 + i / 7) % 256);
    return b;
}

} // namespace

class TestInstallerOdbc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void streamedValueArrives_data();
    void streamedValueArrives();
    void shortDeviceFailsAndConnectionStaysUsable();

private:
    // cleanupTestCase returns early on this flag, so it touches no server when none is configured.
    bool m_haveServer = false;
};

void TestInstallerOdbc::initTestCase()
{
    m_haveServer = ServerBackendChecks::haveServer();
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    // The database must exist before the table, so the test connects without it, recreates it,
    // then reconnects into it.
    auto db = ServerBackendChecks::openDb(dtMSSQL, params(QString()));
    run(*db, QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase);
    run(*db, QStringLiteral("CREATE DATABASE ") + kDatabase);
    db = ServerBackendChecks::openDb(dtMSSQL, params());
    // AUTO_INCREMENT and LONGBLOB are MariaDB syntax, although the backend type is MSSQL.
    run(*db, QStringLiteral("CREATE TABLE updates (upid INT AUTO_INCREMENT PRIMARY KEY, version INT, setup LONGBLOB)"));
}

void TestInstallerOdbc::cleanupTestCase()
{
    if (!m_haveServer)
        return;
    auto db = ServerBackendChecks::openDb(dtMSSQL, params(QString()));
    run(*db, QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase);
}

void TestInstallerOdbc::streamedValueArrives_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("small") << 100;
    // The last row is 3 MiB + 17 = 3145745 bytes, which the row name says goes out in several
    // pieces; the 17 leaves a partial last piece.
    QTest::newRow("several pieces") << 3 * 1024 * 1024 + 17;
}

void TestInstallerOdbc::streamedValueArrives()
{
    QFETCH(int, size);
    auto db = ServerBackendChecks::openDb(dtMSSQL, params());
    auto tx = db->createTransaction({});
    QByteArray data = pattern(size);
    QBuffer device(&data);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // Clears rows from earlier data rows, so the SELECT by version below finds exactly one row.
    run(*db, QStringLiteral("DELETE FROM updates"), {}, tx.get());
    // The size doubles as the version, so each data row can select its own row. The stream
    // parameter announces exactly size bytes from the buffer.
    run(*db, QStringLiteral("INSERT INTO updates (version, setup) VALUES (?, ?)"),
        {BoundValue{TParamType::Integer, size},
         BoundValue{TParamType::BlobStream, QVariant::fromValue(DbBlobStream{&device, size})}},
        tx.get());
    tx->commit();
    // This runs after the commit and outside tx, so it sees only committed data.
    const auto rows = run(*db, QStringLiteral("SELECT setup FROM updates WHERE version = ") + QString::number(size));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(0).toByteArray(), data);
}

// A device that ends before the announced size fails the statement; the
// connection takes the next statement.
void TestInstallerOdbc::shortDeviceFailsAndConnectionStaysUsable()
{
    auto db = ServerBackendChecks::openDb(dtMSSQL, params());
    auto tx = db->createTransaction({});
    QByteArray data = pattern(1000);
    QBuffer device(&data);
    QVERIFY(device.open(QIODevice::ReadOnly));
    bool failed = false;
    try {
        // 5000 bytes are announced, but the buffer holds only 1000. The failure must arrive as a
        // DbException whose message says "ended early".
        run(*db, QStringLiteral("INSERT INTO updates (version, setup) VALUES (1, ?)"),
            {BoundValue{TParamType::BlobStream, QVariant::fromValue(DbBlobStream{&device, 5000})}}, tx.get());
    } catch (const DbException &e) {
        failed = true;
        QVERIFY2(e.message().contains(QLatin1String("ended early")), qPrintable(e.message()));
    }
    QVERIFY(failed);
    // The failed transaction is rolled back first. The plain SELECT then shows the same connection
    // still runs a statement.
    tx->rollback();
    QCOMPARE(run(*db, QStringLiteral("SELECT 42")).at(0).at(0).toInt(), 42);
}

QTEST_GUILESS_MAIN(TestInstallerOdbc)
#include "tst_installer_odbc.moc"
