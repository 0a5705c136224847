// The SQL Server backend's ODBC code path: its connection string as a pure
// function, and the real ODBC calls through MariaDB's ODBC driver ("MariaDB
// Unicode") against the MariaDB test server (skipped when
// ZUB_TEST_MARIADB_PORT is unset).

#include "DbBackend.h"
#include "MSSQLBackend.h"
#include "MSSQLConnectionString.h"

#include <QDateTime>
#include <QTest>

namespace {

const QString kDatabase = QStringLiteral("zubtst_access_odbc");
const QString kDriver = QStringLiteral("MariaDB Unicode");

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

ConnectionParams serverParams(const QString &database = kDatabase)
{
    ConnectionParams p;
    p.add(QStringLiteral("DriverID"), QStringLiteral("MSSQL"));
    p.add(QStringLiteral("ODBCDriver"), kDriver);
    p.add(QStringLiteral("Server"), env("ZUB_TEST_MARIADB_HOST"));
    p.add(QStringLiteral("Port"), env("ZUB_TEST_MARIADB_PORT"));
    p.add(QStringLiteral("Database"), database);
    p.add(QStringLiteral("User_Name"), env("ZUB_TEST_MARIADB_USER"));
    p.add(QStringLiteral("Password"), env("ZUB_TEST_MARIADB_PASSWORD"));
    p.add(QStringLiteral("LoginTimeout"), QStringLiteral("3"));
    return p;
}

std::unique_ptr<DbBackend> openDb(const ConnectionParams &params = serverParams())
{
    auto backend = DbBackend::create(dtMSSQL);
    backend->open(params);
    return backend;
}

QList<QVariantList> run(DbBackend &db, const QString &sql, const QList<BoundValue> &values = {},
                        BackendTransaction *tx = nullptr, qint64 *affected = nullptr)
{
    auto stmt = db.createStatement(tx);
    stmt->prepare(sql);
    stmt->execute(values);
    if (affected)
        *affected = stmt->rowsAffected();
    QList<QVariantList> rows;
    while (stmt->fetch()) {
        QVariantList row;
        for (int i = 0; i < stmt->columnCount(); ++i)
            row << stmt->value(i);
        rows << row;
    }
    stmt->close();
    return rows;
}

BoundValue val(const QVariant &v, TParamType t = TParamType::Auto)
{
    return BoundValue{t, v};
}

} // namespace

class TestDbAccessOdbc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectionString_data();
    void connectionString();
    void driverIsInstalled();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void connectOutcome_data();
    void connectOutcome();
    void parameters_data();
    void parameters();
    void columnNamesAndTypes();
    void affectedRowsAndArrayExecution();
    void statementErrors_data();
    void statementErrors();
    void rollbackUndoesCommitKeeps();

private:
    bool m_haveServer = false;
};

void TestDbAccessOdbc::connectionString_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expected");

    QTest::newRow("registry on SQL Server")
        << QStringList{"DriverID=MSSQL", "Server=srv\\SQLEXPRESS", "Database=zublicense", "Encrypt=no",
                       "User_Name=sa", "Password=secret", "LoginTimeout=3"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=srv\\SQLEXPRESS;DATABASE=zublicense;UID=sa;PWD=secret;"
           "Encrypt=no;";
    QTest::newRow("phrases: MARS and metadata")
        << QStringList{"DriverID=MSSQL", "Server=srv,1433", "Database=zubphrases", "MARS=No",
                       "ExtendedMetadata=False", "Encrypt=no", "OSAuthent=Yes", "LoginTimeout=3"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=srv,1433;DATABASE=zubphrases;Trusted_Connection=yes;"
           "Encrypt=no;MARS_Connection=no;";
    QTest::newRow("OS authentication drops the login")
        << QStringList{"Server=s", "OSAuthent=Yes", "User_Name=u", "Password=p"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;Trusted_Connection=yes;";
    QTest::newRow("chosen driver and port")
        << QStringList{"ODBCDriver=SQL Server Native Client 11.0", "Server=h", "Port=1444", "Database=master"}
        << "DRIVER={SQL Server Native Client 11.0};SERVER=h;PORT=1444;DATABASE=master;";
    QTest::newRow("semicolon in the password")
        << QStringList{"Server=s", "User_Name=u", "Password=a;b"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;UID=u;PWD={a;b};";
    QTest::newRow("closing brace doubled")
        << QStringList{"Server=s", "User_Name=u", "Password=kef829{}qm57"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;UID=u;PWD={kef829{}}qm57};";
    QTest::newRow("brace in the driver name")
        << QStringList{"ODBCDriver=Odd}Name", "Server=s"} << "DRIVER={Odd}}Name};SERVER=s;";
    QTest::newRow("blanks at the ends and plain equals sign")
        << QStringList{"Server=s", "User_Name= u", "Password=a=b"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;UID={ u};PWD=a=b;";
    QTest::newRow("empty password kept")
        << QStringList{"Server=s", "User_Name=u", "Password="}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;UID=u;PWD=;";
    QTest::newRow("SQLite encryption value ignored")
        << QStringList{"Server=s", "Encrypt=aes-ecb-256"} << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;";
}

void TestDbAccessOdbc::connectionString()
{
    QFETCH(QStringList, params);
    QFETCH(QString, expected);
    ConnectionParams p;
    for (const QString &line : params)
        p.addLine(line);
    QCOMPARE(MSSQLConnectionString::build(p), expected);
}

void TestDbAccessOdbc::driverIsInstalled()
{
    const QStringList drivers = MSSQLBackend::installedDrivers();
    QVERIFY2(drivers.contains(kDriver), qPrintable(drivers.join(u',')));
}

void TestDbAccessOdbc::initTestCase()
{
    m_haveServer = !env("ZUB_TEST_MARIADB_PORT").isEmpty();
    if (!m_haveServer)
        return;
    auto db = openDb(serverParams(QString()));
    auto tx = db->createTransaction({});
    run(*db, QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase, {}, tx.get());
    run(*db, QStringLiteral("CREATE DATABASE ") + kDatabase + QStringLiteral(" CHARACTER SET utf8mb4"), {}, tx.get());
    tx->commit();
}

void TestDbAccessOdbc::cleanupTestCase()
{
    if (!m_haveServer)
        return;
    auto db = openDb(serverParams(QString()));
    run(*db, QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase);
}

void TestDbAccessOdbc::init()
{
    if (!m_haveServer)
        return;
    auto db = openDb();
    run(*db, QStringLiteral("DROP TABLE IF EXISTS t"));
    run(*db, QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(200), m LONGTEXT, b LONGBLOB, "
                            "i BIGINT, d DOUBLE, dt DATETIME(3))"));
}

void TestDbAccessOdbc::connectOutcome_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("nativeCode");

    QTest::newRow("good") << QStringList() << true << 0 << 0;
    QTest::newRow("wrong password") << QStringList{QStringLiteral("Password=not;the}password")} << false
                                    << int(TDBErrorKind::ekUserPwdInvalid) << 1045;
}

void TestDbAccessOdbc::connectOutcome()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    QFETCH(QStringList, changes);
    QFETCH(bool, succeeds);
    QFETCH(int, kind);
    QFETCH(int, nativeCode);

    ConnectionParams params = serverParams();
    for (const QString &line : changes)
        params.addLine(line);
    auto db = DbBackend::create(dtMSSQL);
    try {
        db->open(params);
        QVERIFY2(succeeds, "connected unexpectedly");
        QCOMPARE(run(*db, QStringLiteral("SELECT 1")).value(0).value(0).toLongLong(), 1);
    } catch (const DbException &e) {
        QVERIFY2(!succeeds, qPrintable(e.message()));
        QCOMPARE(DbTypes::errorKindName(e.kind()), DbTypes::errorKindName(TDBErrorKind(kind)));
        QCOMPARE(e.nativeCode(), nativeCode);
        QCOMPARE(e.backend(), dtMSSQL);
        QVERIFY(!db->isOpen());
        QVERIFY(!e.message().contains(QLatin1String("the}password")));
    }
}

void TestDbAccessOdbc::parameters_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");

    QString memo;
    for (int i = 0; i < 5000; ++i)
        memo += QStringLiteral("Zeile %1 – ünïcødé ✓ 😀\n").arg(i);
    QByteArray blob;
    for (int i = 0; i < 100000; ++i)
        blob.append(char((i * 7) % 256));

    QTest::newRow("wide string") << "s" << int(TParamType::WideString)
                                 << QVariant(QStringLiteral("Grüße, 日本語, 😀, 'x'; {y}"));
    QTest::newRow("empty string") << "s" << int(TParamType::WideString) << QVariant(QString(""));
    QTest::newRow("memo longer than a chunk") << "m" << int(TParamType::Memo) << QVariant(memo);
    QTest::newRow("blob longer than a chunk") << "b" << int(TParamType::Blob) << QVariant(blob);
    QTest::newRow("integer") << "i" << int(TParamType::Integer) << QVariant(qint64(-9007199254740993LL));
    QTest::newRow("float") << "d" << int(TParamType::Float) << QVariant(-1.5e300);
    QTest::newRow("date-time") << "dt" << int(TParamType::DateTime)
                               << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)));
    QTest::newRow("null blob") << "b" << int(TParamType::Blob) << QVariant();
}

void TestDbAccessOdbc::parameters()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    QFETCH(QString, column);
    QFETCH(int, type);
    QFETCH(QVariant, value);

    auto db = openDb();
    auto tx = db->createTransaction({});
    run(*db, QStringLiteral("INSERT INTO t (id, %1) VALUES (?, ?)").arg(column),
        {val(1), val(value, TParamType(type))}, tx.get());
    tx->commit();
    const auto rows = run(*db, QStringLiteral("SELECT %1 FROM t WHERE id = ?").arg(column), {val(1)}, tx.get());
    QCOMPARE(rows.size(), 1);
    if (!value.isValid()) {
        QVERIFY(rows[0][0].isNull());
    } else {
        QCOMPARE(rows[0][0].typeId(), value.typeId());
        QCOMPARE(rows[0][0], value);
    }
}

void TestDbAccessOdbc::columnNamesAndTypes()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    auto db = openDb();
    auto stmt = db->createStatement(nullptr);
    stmt->prepare(QStringLiteral("SELECT 7 AS seven, 'x' AS `Letter`, NULL AS nothing, CAST(12.5 AS DECIMAL(5,1)) AS dec1, "
                                 "CAST(123456789012 AS DECIMAL(15,0)) AS dec0, DATE '2001-02-03' AS day"));
    stmt->execute({});
    QCOMPARE(stmt->columnCount(), 6);
    QCOMPARE(stmt->columnName(1), QStringLiteral("Letter"));
    QVERIFY(stmt->fetch());
    QCOMPARE(stmt->value(0), QVariant(qint64(7)));
    QCOMPARE(stmt->value(1), QVariant(QStringLiteral("x")));
    QVERIFY(stmt->value(2).isNull());
    QCOMPARE(stmt->value(3), QVariant(12.5));
    QCOMPARE(stmt->value(4), QVariant(qint64(123456789012)));
    QCOMPARE(stmt->value(5), QVariant(QDate(2001, 2, 3)));
    QVERIFY(!stmt->fetch());
}

void TestDbAccessOdbc::affectedRowsAndArrayExecution()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    auto db = openDb();
    auto tx = db->createTransaction({});
    auto stmt = db->createStatement(tx.get());
    stmt->prepare(QStringLiteral("INSERT INTO t (id, i) VALUES (?, ?)"));
    QList<QList<BoundValue>> rows;
    for (int i = 0; i < 120; ++i)
        rows << QList<BoundValue>{val(i), val(i % 3)};
    QCOMPARE(stmt->executeBatch(rows), 120);
    qint64 n = 0;
    run(*db, QStringLiteral("UPDATE t SET s = ? WHERE i = ?"), {val(QStringLiteral("z")), val(0)}, tx.get(), &n);
    QCOMPARE(n, 40);
    run(*db, QStringLiteral("DELETE FROM t WHERE id < 0"), {}, tx.get(), &n);
    QCOMPARE(n, 0);
    tx->commit();
    QCOMPARE(run(*db, QStringLiteral("SELECT COUNT(*) FROM t")).value(0).value(0).toLongLong(), 120);
}

void TestDbAccessOdbc::statementErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("nativeCode");
    QTest::addColumn<QString>("sqlState");

    // Through this driver the native numbers are the server's (MariaDB); the
    // kinds come from the SQLSTATE part of the mapping table.
    QTest::newRow("unique key") << "INSERT INTO t (id) VALUES (1)" << int(TDBErrorKind::ekUKViolated) << 1062
                                << "23000";
    QTest::newRow("missing table") << "SELECT * FROM no_such_table" << int(TDBErrorKind::ekObjNotExists) << 1146
                                   << "42S02";
}

void TestDbAccessOdbc::statementErrors()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    QFETCH(QString, sql);
    QFETCH(int, kind);
    QFETCH(int, nativeCode);
    QFETCH(QString, sqlState);

    auto db = openDb();
    run(*db, QStringLiteral("INSERT INTO t (id) VALUES (1)"));
    try {
        run(*db, sql);
        QFAIL("no error");
    } catch (const DbException &e) {
        QCOMPARE(e.nativeCode(), nativeCode);
        QCOMPARE(e.sqlState(), sqlState);
        QCOMPARE(DbTypes::errorKindName(e.kind()), DbTypes::errorKindName(TDBErrorKind(kind)));
    }
    QCOMPARE(run(*db, QStringLiteral("SELECT COUNT(*) FROM t")).value(0).value(0).toLongLong(), 1);
}

void TestDbAccessOdbc::rollbackUndoesCommitKeeps()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    auto db = openDb();
    auto tx = db->createTransaction({});
    run(*db, QStringLiteral("INSERT INTO t (id) VALUES (1)"), {}, tx.get());
    QVERIFY(tx->isActive());
    tx->rollback();
    QVERIFY(!tx->isActive());
    QCOMPARE(run(*db, QStringLiteral("SELECT COUNT(*) FROM t"), {}, tx.get()).value(0).value(0).toLongLong(), 0);
    run(*db, QStringLiteral("INSERT INTO t (id) VALUES (2)"), {}, tx.get());
    tx->commit();
    db->close();
    auto reader = openDb();
    QCOMPARE(run(*reader, QStringLiteral("SELECT id FROM t")).value(0).value(0).toLongLong(), 2);
}

QTEST_GUILESS_MAIN(TestDbAccessOdbc)
#include "tst_dbaccess_odbc.moc"
