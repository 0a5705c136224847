// The SQL Server backend's ODBC code path: its connection string as a pure
// function, and the real ODBC calls through MariaDB's ODBC driver ("MariaDB
// Unicode") against the MariaDB test server (skipped when
// ZUB_TEST_MARIADB_PORT is unset).

#include "DbBackend.h"
#include "MSSQLBackend.h"
#include "MSSQLConnectionString.h"
#include "ServerBackendChecks.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using ServerBackendChecks::run;
using ServerBackendChecks::val;

const QString kDatabase = QStringLiteral("zubtst_access_odbc");
// The ODBC driver name that driverIsInstalled looks for and that serverParams passes as
// ODBCDriver.
const QString kDriver = QStringLiteral("MariaDB Unicode");

ConnectionParams serverParams(const QString &database = kDatabase)
{
    // DriverID is MSSQL but ODBCDriver names kDriver, so the SQL Server backend's ODBC code
    // reaches the MariaDB server through that driver.
    return ServerBackendChecks::serverParams(QStringLiteral("MSSQL"), database, {QStringLiteral("ODBCDriver=") + kDriver});
}

std::unique_ptr<DbBackend> openDb(const ConnectionParams &params = serverParams())
{
    return ServerBackendChecks::openDb(dtMSSQL, params);
}

} // namespace

class TestDbAccessOdbc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectionString_data();
    void connectionString();
    void driverIsInstalled();
    void freeTdsWithoutCertificateAuthoritiesIsRefused();
    void encryptedConnectionRefusesAPlainServer();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void connectOutcome_data();
    void connectOutcome();
    void parameters_data();
    void parameters();
    void untypedTimeOfDayGoesAsText();
    void columnNamesAndTypes();
    void affectedRowsAndArrayExecution();
    void statementErrors_data();
    void statementErrors();
    void rollbackUndoesCommitKeeps();
    void resultReadBesideOtherStatements();

private:
    // Set by initTestCase; every server test skips itself when it is false, while the pure
    // connection-string tests still run.
    bool m_haveServer = false;
};

void TestDbAccessOdbc::connectionString_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expected");

    // LoginTimeout does not appear in the string, and Encrypt=no is passed through as written.
    QTest::newRow("registry on SQL Server")
        << QStringList{"DriverID=MSSQL", "Server=srv\\SQLEXPRESS", "Database=zublicense", "Encrypt=no",
                       "User_Name=sa", "Password=secret", "LoginTimeout=3"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=srv\\SQLEXPRESS;DATABASE=zublicense;UID=sa;PWD=secret;"
           "Encrypt=no;";
    // "srv,1433" goes into SERVER as written. OSAuthent gives Trusted_Connection instead of a
    // login, MARS=No becomes MARS_Connection=no, and ExtendedMetadata adds nothing.
    QTest::newRow("phrases: MARS and metadata")
        << QStringList{"DriverID=MSSQL", "Server=srv,1433", "Database=zubphrases", "MARS=No",
                       "ExtendedMetadata=False", "Encrypt=no", "OSAuthent=Yes", "LoginTimeout=3"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=srv,1433;DATABASE=zubphrases;Trusted_Connection=yes;"
           "Encrypt=no;MARS_Connection=no;";
    // Without a DriverID or ODBCDriver, the driver defaults to ODBC Driver 17 for SQL Server, and
    // UID and PWD are left out.
    QTest::newRow("OS authentication drops the login")
        << QStringList{"Server=s", "OSAuthent=Yes", "User_Name=u", "Password=p"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;Trusted_Connection=yes;";
    // A separate Port becomes PORT= right after SERVER.
    QTest::newRow("chosen driver and port")
        << QStringList{"ODBCDriver=SQL Server Native Client 11.0", "Server=h", "Port=1444", "Database=master"}
        << "DRIVER={SQL Server Native Client 11.0};SERVER=h;PORT=1444;DATABASE=master;";
    // A ';' makes the whole value braced: a;b becomes {a;b}.
    QTest::newRow("semicolon in the password")
        << QStringList{"Server=s", "User_Name=u", "Password=a;b"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;UID=u;PWD={a;b};";
    // Only closing braces are doubled: pw{}x;y becomes {pw{}}x;y}, and its '{' stays single.
    QTest::newRow("closing brace doubled")
        << QStringList{"Server=s", "User_Name=u", "Password=pw{}x;y"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;UID=u;PWD={pw{}}x;y};";
    // The same quoting applies to the driver name: Odd}Name becomes {Odd}}Name}.
    QTest::newRow("brace in the driver name")
        << QStringList{"ODBCDriver=Odd}Name", "Server=s"} << "DRIVER={Odd}}Name};SERVER=s;";
    // A leading blank forces braces, giving {u} with its blank; an '=' alone does not, so a=b
    // stays plain.
    QTest::newRow("blanks at the ends and plain equals sign")
        << QStringList{"Server=s", "User_Name= u", "Password=a=b"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;UID={ u};PWD=a=b;";
    // An empty password is still written, as PWD=.
    QTest::newRow("empty password kept")
        << QStringList{"Server=s", "User_Name=u", "Password="}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;UID=u;PWD=;";
    // This driver gets no CA file key; CAFile is left out.
    QTest::newRow("encrypted, certificate checked")
        << QStringList{"Server=s", "Encrypt=yes", "TrustServerCertificate=no", "CAFile=/site/ca.pem"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;Encrypt=yes;TrustServerCertificate=no;";
    QTest::newRow("encrypted, certificate trusted by choice")
        << QStringList{"Server=s", "Encrypt=yes", "TrustServerCertificate=yes"}
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=s;Encrypt=yes;TrustServerCertificate=yes;";
    // Encrypt=yes with no trust setting adds TrustServerCertificate=no, so the certificate is
    // checked.
    QTest::newRow("encrypted without a trust setting checks")
        << QStringList{"ODBCDriver=ODBC Driver 18 for SQL Server", "Server=s", "Encrypt=yes"}
        << "DRIVER={ODBC Driver 18 for SQL Server};SERVER=s;Encrypt=yes;TrustServerCertificate=no;";
    // strict adds no trust key.
    QTest::newRow("strict")
        << QStringList{"ODBCDriver=ODBC Driver 18 for SQL Server", "Server=s", "Encrypt=strict"}
        << "DRIVER={ODBC Driver 18 for SQL Server};SERVER=s;Encrypt=strict;";
    // FreeTDS gets its own keyword, Encryption=require, and no trust key.
    QTest::newRow("FreeTDS requires encryption")
        << QStringList{"ODBCDriver=FreeTDS", "Server=s", "Encrypt=yes", "TrustServerCertificate=no"}
        << "DRIVER={FreeTDS};SERVER=s;Encryption=require;";
    // For kDriver, encryption becomes FORCETLS=1 with SSLVERIFY=1, the CA file is braced because
    // it holds a ';', and both timeouts of 20 are added.
    QTest::newRow("MariaDB stand-in: forced TLS, verified against the CA file")
        << QStringList{"ODBCDriver=MariaDB Unicode", "Server=s", "Encrypt=yes", "TrustServerCertificate=no",
                       "CAFile=/site/ca;1.pem"}
        << "DRIVER={MariaDB Unicode};SERVER=s;FORCETLS=1;SSLVERIFY=1;SSLCA={/site/ca;1.pem};READ_TIMEOUT=20;"
           "WRITE_TIMEOUT=20;";
    // With the certificate trusted, SSLVERIFY=0 is written and the CA file is dropped.
    QTest::newRow("MariaDB stand-in: trusted")
        << QStringList{"ODBCDriver=MariaDB Unicode", "Server=s", "Encrypt=yes", "TrustServerCertificate=yes",
                       "CAFile=/site/ca.pem"}
        << "DRIVER={MariaDB Unicode};SERVER=s;FORCETLS=1;SSLVERIFY=0;READ_TIMEOUT=20;WRITE_TIMEOUT=20;";
    // An Encrypt value other than no, yes or strict adds no encryption key at all.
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

// FreeTDS takes its certificate authorities only from its configuration
// file; an encrypted connection without them would not check the server, so
// it is refused unless the administrator chose to trust the certificate.
void TestDbAccessOdbc::freeTdsWithoutCertificateAuthoritiesIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString withCa = dir.filePath(QStringLiteral("with.conf"));
    const QString without = dir.filePath(QStringLiteral("without.conf"));
    // A QVERIFY failing inside the lambda returns only from the lambda, not from the test.
    const auto write = [](const QString &name, const QByteArray &text) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // This file names its ca file in [global].
    write(withCa, "[global]\n\ttds version = 7.4\n\tca file = system\n[other]\n\thost = x\n");
    // This file names a ca file only in the [srv] section.
    write(without, "[global]\n\ttds version = 7.4\n[srv]\n\tca file = /only/for/srv.pem\n");
    QCOMPARE(MSSQLConnectionString::freeTdsCaFile({withCa}), QStringLiteral("system"));
    // The missing file is passed over, and without.conf has no ca file in [global], so the result
    // is empty. withCa is never consulted: the first readable file decides.
    QCOMPARE(MSSQLConnectionString::freeTdsCaFile({dir.filePath("missing.conf"), without, withCa}), QString());

    ConnectionParams p;
    for (const char *line : {"ODBCDriver=FreeTDS", "Server=srv", "Encrypt=yes", "TrustServerCertificate=no"})
        p.addLine(line);
    // FreeTDS with the certificate checked and no ca file is refused, with a message naming "ca
    // file".
    QVERIFY(!MSSQLConnectionString::problem(p, {without}).isEmpty());
    QVERIFY(MSSQLConnectionString::problem(p, {without}).contains(QLatin1String("ca file")));
    QVERIFY(MSSQLConnectionString::problem(p, {withCa}).isEmpty());
    p.set(QStringLiteral("TrustServerCertificate"), QStringLiteral("yes"));
    // Trusting the certificate removes the need for a ca file.
    QVERIFY(MSSQLConnectionString::problem(p, {without}).isEmpty());
    p.set(QStringLiteral("TrustServerCertificate"), QStringLiteral("no"));
    p.set(QStringLiteral("ODBCDriver"), QStringLiteral("ODBC Driver 18 for SQL Server"));
    // The rule applies to FreeTDS only; another driver passes with the same file.
    QVERIFY(MSSQLConnectionString::problem(p, {without}).isEmpty());
}

// Encryption with the certificate checked is required, not merely offered:
// the test server speaks no TLS, so the connection through the ODBC path
// fails instead of falling back to plain text; the same connection
// unencrypted succeeds.
void TestDbAccessOdbc::encryptedConnectionRefusesAPlainServer()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    ConnectionParams p = serverParams();
    p.set(QStringLiteral("Encrypt"), QStringLiteral("yes"));
    p.set(QStringLiteral("TrustServerCertificate"), QStringLiteral("no"));
    QString error;
    try {
        // openDb must throw here; if it does not, error stays empty and QVERIFY2 fails, printing
        // that text.
        openDb(p);
    } catch (const DbException &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(QLatin1String("SSL is required")), qPrintable(error));
    p.set(QStringLiteral("Encrypt"), QStringLiteral("no"));
    // A non-null result means the unencrypted connection opened.
    QVERIFY(openDb(p));
}

void TestDbAccessOdbc::driverIsInstalled()
{
    // This test needs no server, only the system's ODBC driver list.
    const QStringList drivers = MSSQLBackend::installedDrivers();
    QVERIFY2(drivers.contains(kDriver), qPrintable(drivers.join(u',')));
}

void TestDbAccessOdbc::initTestCase()
{
    // This returns instead of calling QSKIP, so the tests that need no server still run.
    m_haveServer = ServerBackendChecks::haveServer();
    if (!m_haveServer)
        return;
    // No database is selected, because kDatabase is about to be dropped and created.
    auto db = openDb(serverParams(QString()));
    auto tx = db->createTransaction({});
    // Both statements run in an explicit transaction that is committed afterwards.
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
    // Without a server there is nothing to prepare; the test itself then skips.
    if (!m_haveServer)
        return;
    auto db = openDb();
    run(*db, QStringLiteral("DROP TABLE IF EXISTS t"));
    // This t has no dd or n column; no test in this file uses them.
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
    // The password contains ';' and '}', so it has to pass through the braced quoting that
    // connectionString checks.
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

    ServerBackendChecks::checkConnectOutcome(dtMSSQL, serverParams(), changes, succeeds, kind, nativeCode,
                                             QStringLiteral("the}password"));
}

void TestDbAccessOdbc::parameters_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");

    // Five thousand lines, each with a four-byte emoji, must cross the ODBC path intact.
    QString memo;
    for (int i = 0; i < 5000; ++i)
        memo += QStringLiteral("Zeile %1 – ünïcødé ✓ 😀\n").arg(i);
    QByteArray blob;
    // 100000 bytes, each computed as (i*7) % 256.
    for (int i = 0; i < 100000; ++i)
        blob.append(char((i * 7) % 256));

    QTest::newRow("wide string") << "s" << int(TParamType::WideString)
                                 << QVariant(QStringLiteral("Grüße, 日本語, 😀, 'x'; {y}"));
    QTest::newRow("empty string") << "s" << int(TParamType::WideString) << QVariant(QString(""));
    QTest::newRow("memo longer than a chunk") << "m" << int(TParamType::Memo) << QVariant(memo);
    QTest::newRow("blob longer than a chunk") << "b" << int(TParamType::Blob) << QVariant(blob);
    // One past -2^53: it survives only as a 64-bit integer, never through double.
    QTest::newRow("integer") << "i" << int(TParamType::Integer) << QVariant(qint64(-9007199254740993LL));
    // Near the top of double's range, with a negative sign.
    QTest::newRow("float") << "d" << int(TParamType::Float) << QVariant(-1.5e300);
    QTest::newRow("date-time") << "dt" << int(TParamType::DateTime)
                               << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)));
    // An invalid QVariant sent into the blob column.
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
    ServerBackendChecks::checkRoundTrip(*db, column, TParamType(type), value);
}

void TestDbAccessOdbc::untypedTimeOfDayGoesAsText()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    // The timestamp parameter type cannot carry a bare time of day: a QTime
    // without a declared type travels as its text.
    const QVariant time(QTime(12, 34, 56));
    auto db = openDb();
    auto tx = db->createTransaction({});
    run(*db, QStringLiteral("INSERT INTO t (id, s) VALUES (?, ?)"), {val(1), val(time)}, tx.get());
    tx->commit();
    // The stored text must equal QTime::toString(), here "12:34:56".
    QCOMPARE(run(*db, QStringLiteral("SELECT s FROM t WHERE id = 1")).value(0).value(0), QVariant(time.toString()));
}

void TestDbAccessOdbc::columnNamesAndTypes()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    auto db = openDb();
    auto stmt = db->createStatement(nullptr);
    // Beyond the MariaDB test, this adds two DECIMAL scales and a DATE literal.
    stmt->prepare(QStringLiteral("SELECT 7 AS seven, 'x' AS `Letter`, NULL AS nothing, CAST(12.5 AS DECIMAL(5,1)) AS dec1, "
                                 "CAST(123456789012 AS DECIMAL(15,0)) AS dec0, DATE '2001-02-03' AS day"));
    stmt->execute({});
    QCOMPARE(stmt->columnCount(), 6);
    QCOMPARE(stmt->columnName(1), QStringLiteral("Letter"));
    QVERIFY(stmt->fetch());
    QCOMPARE(stmt->value(0), QVariant(qint64(7)));
    QCOMPARE(stmt->value(1), QVariant(QStringLiteral("x")));
    QVERIFY(stmt->value(2).isNull());
    // A DECIMAL with one decimal place is expected back as the double 12.5.
    QCOMPARE(stmt->value(3), QVariant(12.5));
    // A DECIMAL with scale 0 is expected back as qint64.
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
    // The values of i cycle 0, 1, 2 over the 120 ids.
    for (int i = 0; i < 120; ++i)
        rows << QList<BoundValue>{val(i), val(i % 3)};
    QCOMPARE(stmt->executeBatch(rows), 120);
    qint64 n = 0;
    run(*db, QStringLiteral("UPDATE t SET s = ? WHERE i = ?"), {val(QStringLiteral("z")), val(0)}, tx.get(), &n);
    // i = 0 for ids 0, 3, …, 117: 40 rows.
    QCOMPARE(n, 40);
    run(*db, QStringLiteral("DELETE FROM t WHERE id < 0"), {}, tx.get(), &n);
    QCOMPARE(n, 0);
    tx->commit();
    // The count is read outside the transaction, after the commit.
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
    ServerBackendChecks::checkStatementError(*db, dtMSSQL, sql, kind, nativeCode, sqlState);
}

void TestDbAccessOdbc::rollbackUndoesCommitKeeps()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    auto db = openDb();
    auto tx = db->createTransaction({});
    // Unlike the MariaDB test, the helper is given only one transaction here.
    ServerBackendChecks::checkRollbackUndoes(*db, tx.get());
    if (QTest::currentTestFailed())
        return;
    run(*db, QStringLiteral("INSERT INTO t (id) VALUES (2)"), {}, tx.get());
    tx->commit();
    // The connection is closed first, so the row is read on a separate connection.
    db->close();
    auto reader = openDb();
    QCOMPARE(run(*reader, QStringLiteral("SELECT id FROM t")).value(0).value(0).toLongLong(), 2);
}

void TestDbAccessOdbc::resultReadBesideOtherStatements()
{
    if (!m_haveServer)
        QSKIP("MariaDB test server not configured");
    // Rows are read as they are fetched; a statement, a commit or another
    // result on the same connection meanwhile find it free (the rest of the
    // open result is read first), and the open result still yields every row.
    auto db = openDb();
    auto tx = db->createTransaction({});
    {
        auto insert = db->createStatement(tx.get());
        insert->prepare(QStringLiteral("INSERT INTO t (id, s) VALUES (?, ?)"));
        QList<QList<BoundValue>> rows;
        for (int i = 0; i < 3000; ++i)
            rows << QList<BoundValue>{val(i), val(QStringLiteral("row %1").arg(i))};
        insert->executeBatch(rows);
    }
    tx->commit();

    auto reader = db->createStatement(tx.get());
    reader->prepare(QStringLiteral("SELECT id, s FROM t ORDER BY id"));
    reader->execute({});
    QList<qint64> ids;
    // Reads only the first 10 rows, leaving the result open.
    for (int i = 0; i < 10 && reader->fetch(); ++i)
        ids << reader->value(0).toLongLong();
    qint64 changed = 0;
    // This update runs on the same connection while the result is still open.
    run(*db, QStringLiteral("UPDATE t SET s = ? WHERE id = ?"), {val(QStringLiteral("changed")), val(2500)}, tx.get(),
        &changed);
    QCOMPARE(changed, 1);
    tx->commit();
    // The commit and this count also run while the reader has rows left.
    QCOMPARE(run(*db, QStringLiteral("SELECT COUNT(*) FROM t"), {}, tx.get()).value(0).value(0).toLongLong(), 3000);
    while (reader->fetch())
        ids << reader->value(0).toLongLong();
    QCOMPARE(ids.size(), 3000);
    QCOMPARE(ids.first(), 0);
    QCOMPARE(ids.last(), 2999);
    // Once every row is read, rowsAffected equals the 3000 rows fetched.
    QCOMPARE(reader->rowsAffected(), 3000);

    // A result left half read and closed leaves the connection free.
    reader->execute({});
    QVERIFY(reader->fetch());
    reader->close();
    // The update committed earlier is visible, and the connection is free after the half-read
    // result was closed.
    QCOMPARE(run(*db, QStringLiteral("SELECT s FROM t WHERE id = 2500"), {}, tx.get()).value(0).value(0).toString(),
             QStringLiteral("changed"));
    tx->commit();
}

QTEST_GUILESS_MAIN(TestDbAccessOdbc)
#include "tst_dbaccess_odbc.moc"
