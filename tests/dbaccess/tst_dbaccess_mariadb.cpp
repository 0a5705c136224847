// The MySQL/MariaDB backend against the MariaDB test server
// (scripts/test-servers.sh; skipped when ZUB_TEST_MARIADB_PORT is unset).

#include "DbBackend.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"
#include "MySQLStatement.h"
#include "ServerBackendChecks.h"

#include <QDateTime>
#include <QTest>

namespace {

using ServerBackendChecks::env;
using ServerBackendChecks::run;
using ServerBackendChecks::val;

// Database that initTestCase creates fresh and cleanupTestCase drops; the helpers below select it
// unless they are given another name.
const QString kDatabase = QStringLiteral("zubtst_access_mysql");

// An empty database name connects without selecting any database, which initTestCase and
// cleanupTestCase need while kDatabase is being created or dropped.
ConnectionParams serverParams(const QString &database = kDatabase)
{
    return ServerBackendChecks::serverParams(QStringLiteral("MySQL"), database);
}

// The unique_ptr gives each test sole ownership of its connection; tests that need the connection
// gone at a set point call close() themselves.
std::unique_ptr<DbBackend> openDb(const ConnectionParams &params = serverParams())
{
    return ServerBackendChecks::openDb(dtMySQL, params);
}

} // namespace

class TestDbAccessMariaDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void connectOutcome_data();
    void connectOutcome();
    void roundTrip_data();
    void roundTrip();
    void columnNamesAndTypes();
    void affectedRows();
    void backslashIsPlainText();
    void statementErrors_data();
    void statementErrors();
    void rollbackUndoesCommitKeeps();
    void closeCommitsActiveWork();
    void arrayExecution();
    void unpreparableStatementsRunAsText();
    void userAdministration();
    void droppedConnectionIsServerGone();
    void throughTheFacade();
};

void TestDbAccessMariaDb::initTestCase()
{
    // A QSKIP in initTestCase skips every test function of the class, so init and the tests need
    // no server check of their own.
    if (!ServerBackendChecks::haveServer())
        QSKIP("MariaDB test server not configured (source the test-servers env.sh)");
    auto db = openDb(serverParams(QString()));
    // Dropping first means a database left behind by an interrupted run cannot make CREATE
    // DATABASE fail.
    run(*db, QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase);
    // utf8mb4 lets four-byte characters such as the emoji in roundTrip fit in the text columns.
    run(*db, QStringLiteral("CREATE DATABASE ") + kDatabase + QStringLiteral(" CHARACTER SET utf8mb4"));
    db->close();
}

void TestDbAccessMariaDb::cleanupTestCase()
{
    if (!ServerBackendChecks::haveServer())
        return;
    auto db = openDb(serverParams(QString()));
    // Removes the account that userAdministration creates; IF EXISTS keeps this working when that
    // test never got that far.
    run(*db, QStringLiteral("DROP USER IF EXISTS 'zubtst_acc'@'127.0.0.1'"));
    run(*db, QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase);
}

void TestDbAccessMariaDb::init()
{
    // init runs before every test function, so each test starts with an empty t.
    auto db = openDb();
    run(*db, QStringLiteral("DROP TABLE IF EXISTS t"));
    // dt keeps three fractional digits for the milliseconds of the date-time row, and n is the
    // exact DECIMAL(12,0) column of the exact-number row.
    run(*db, QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(200), m LONGTEXT, b LONGBLOB, "
                            "i BIGINT, d DOUBLE, dt DATETIME(3), dd DATE, n DECIMAL(12,0))"));
    db->close();
}

void TestDbAccessMariaDb::connectOutcome_data()
{
    QTest::addColumn<QStringList>("changes"); // Name=Value lines applied to the good parameters
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("nativeCode");

    // Rows that should connect expect kind and native code 0.
    QTest::newRow("good") << QStringList() << true << 0 << 0;
    // An empty Database value must still connect, with no database selected.
    QTest::newRow("no database selected") << QStringList{QStringLiteral("Database=")} << true << 0 << 0;
    // Port is cleared and the port is written into Server as host/port instead; the connection
    // must still reach the same server.
    QTest::newRow("port in the server value")
        << QStringList{QStringLiteral("Port="),
                       QStringLiteral("Server=%1/%2").arg(env("ZUB_TEST_MARIADB_HOST"), env("ZUB_TEST_MARIADB_PORT"))}
        << true << 0 << 0;
    QTest::newRow("wrong password") << QStringList{QStringLiteral("Password=not-the-password")} << false
                                    << int(TDBErrorKind::ekUserPwdInvalid) << 1045;
    QTest::newRow("unknown user") << QStringList{QStringLiteral("User_Name=zubtst_nobody")} << false
                                  << int(TDBErrorKind::ekUserPwdInvalid) << 1045;
    QTest::newRow("unknown database") << QStringList{QStringLiteral("Database=zubtst_no_such_db")} << false
                                      << int(TDBErrorKind::ekObjNotExists) << 1049;
    // Nothing listens on port 1 of the loopback interface.
    QTest::newRow("server down") << QStringList{QStringLiteral("Port=1")} << false
                                 << int(TDBErrorKind::ekServerGone) << 2002;
}

void TestDbAccessMariaDb::connectOutcome()
{
    QFETCH(QStringList, changes);
    QFETCH(bool, succeeds);
    QFETCH(int, kind);
    QFETCH(int, nativeCode);

    // The last argument is the same text that the "wrong password" row sets.
    ServerBackendChecks::checkConnectOutcome(dtMySQL, serverParams(), changes, succeeds, kind, nativeCode,
                                             QStringLiteral("not-the-password"));
}

void TestDbAccessMariaDb::roundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");

    // Twenty thousand lines of non-ASCII text, so the Memo path has to carry a value far larger
    // than any VARCHAR.
    QString memo;
    for (int i = 0; i < 20000; ++i)
        memo += QStringLiteral("Zeile %1 – ünïcødé ✓\n").arg(i);
    // 300000 bytes that run through every byte value from 0 to 255 over and over.
    QByteArray blob;
    for (int i = 0; i < 300000; ++i)
        blob.append(char(i % 256));

    QTest::newRow("wide string") << "s" << int(TParamType::WideString) << QVariant(QStringLiteral("Grüße, 日本語, emoji 😀, 'quote'"));
    QTest::newRow("empty string") << "s" << int(TParamType::WideString) << QVariant(QString(""));
    QTest::newRow("memo") << "m" << int(TParamType::Memo) << QVariant(memo);
    QTest::newRow("blob") << "b" << int(TParamType::Blob) << QVariant(blob);
    // The explicit length 4 is needed because the one-argument QByteArray constructor would stop
    // at the leading zero byte.
    QTest::newRow("blob with zero bytes") << "b" << int(TParamType::Blob) << QVariant(QByteArray("\0\x01\xff\0", 4));
    // -9007199254740993 is one past -2^53, so it survives only if it travels as a 64-bit integer;
    // a trip through double would change its last digit.
    QTest::newRow("integer") << "i" << int(TParamType::Integer) << QVariant(qint64(-9007199254740993LL));
    QTest::newRow("auto integer") << "i" << int(TParamType::Auto) << QVariant(42);
    QTest::newRow("float") << "d" << int(TParamType::Float) << QVariant(3.25e-7);
    // A leap day with milliseconds; the 123 ms need dt's three fractional digits to come back
    // unchanged.
    QTest::newRow("date-time") << "dt" << int(TParamType::DateTime)
                               << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)));
    // A bare QDate sent with the DateTime type into the DATE column dd.
    QTest::newRow("date") << "dd" << int(TParamType::DateTime) << QVariant(QDate(1999, 12, 31));
    // Twelve digits exactly fill DECIMAL(12,0).
    QTest::newRow("exact number") << "n" << int(TParamType::Integer) << QVariant(qint64(123456789012));
    // The last two rows send an invalid QVariant, one into a text column and one into a blob
    // column.
    QTest::newRow("null text") << "s" << int(TParamType::WideString) << QVariant();
    QTest::newRow("null blob") << "b" << int(TParamType::Blob) << QVariant();
}

void TestDbAccessMariaDb::roundTrip()
{
    QFETCH(QString, column);
    QFETCH(int, type);
    QFETCH(QVariant, value);

    auto db = openDb();
    // Each row uses its own connection against the empty t left by init.
    ServerBackendChecks::checkRoundTrip(*db, column, TParamType(type), value);
}

void TestDbAccessMariaDb::columnNamesAndTypes()
{
    auto db = openDb();
    auto stmt = db->createStatement(nullptr);
    // One row of literals: an integer, a backquoted mixed-case alias, NULL, a decimal and a binary
    // cast.
    stmt->prepare(QStringLiteral("SELECT 7 AS seven, 'x' AS `Letter`, NULL AS nothing, 2.5 AS half, "
                                 "CAST(X'00FF' AS BINARY) AS bin"));
    stmt->execute({});
    QCOMPARE(stmt->columnCount(), 5);
    // The backquoted alias keeps its case exactly as written.
    QCOMPARE(stmt->columnName(1), QStringLiteral("Letter"));
    QVERIFY(stmt->fetch());
    QCOMPARE(stmt->value(0), QVariant(qint64(7)));
    QCOMPARE(stmt->value(1), QVariant(QStringLiteral("x")));
    QVERIFY(stmt->value(2).isNull());
    QCOMPARE(stmt->value(3).toDouble(), 2.5);
    // Length 2 is given because the data begins with a zero byte.
    QCOMPARE(stmt->value(4), QVariant(QByteArray("\x00\xff", 2)));
    // The result has one row, so a second fetch must return false.
    QVERIFY(!stmt->fetch());
}

void TestDbAccessMariaDb::affectedRows()
{
    auto db = openDb();
    qint64 n = 0;
    // The last argument of run receives the affected row count.
    run(*db, QStringLiteral("INSERT INTO t (id, i) VALUES (1, 5), (2, 5), (3, 6)"), {}, nullptr, &n);
    QCOMPARE(n, 3);
    // Ids 1 and 2 hold i = 5, so two rows are counted.
    run(*db, QStringLiteral("UPDATE t SET i = 7 WHERE i = ?"), {val(5)}, nullptr, &n);
    QCOMPARE(n, 2);
    // Rows that already hold the value count as well, as on the other engines.
    run(*db, QStringLiteral("UPDATE t SET i = 7 WHERE i = ?"), {val(7)}, nullptr, &n);
    // Ids 1 and 2 already hold 7 and nothing changes, yet the count is still the two matched rows.
    QCOMPARE(n, 2);
    run(*db, QStringLiteral("DELETE FROM t WHERE id > ?"), {val(10)}, nullptr, &n);
    // No id is above 10, so nothing is deleted and the count is 0.
    QCOMPARE(n, 0);
}

void TestDbAccessMariaDb::backslashIsPlainText()
{
    // Text is quoted by doubling single quotes only; a backslash before a
    // quote must not end the literal early (the session has no backslash escapes).
    auto db = openDb();
    // In SQL the text reads 'a\'' OR ''1''=''1'. With doubled quotes as the only escape, 'a\' is
    // followed by a doubled quote and the literal runs to the last quote, giving a\' OR '1'='1. If
    // \' were an escape, the literal would end earlier and the rest would become SQL.
    const auto rows = run(*db, QStringLiteral("SELECT 'a\\'' OR ''1''=''1' AS v"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("a\\' OR '1'='1"));
}

void TestDbAccessMariaDb::statementErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("nativeCode");

    // Native codes are the server's own numbers; kinds are the backend's mapping of them.
    QTest::newRow("unique key") << "INSERT INTO t (id) VALUES (1)" << int(TDBErrorKind::ekUKViolated) << 1062;
    QTest::newRow("missing table") << "SELECT * FROM no_such_table" << int(TDBErrorKind::ekObjNotExists) << 1146;
    QTest::newRow("missing column") << "SELECT no_such_column FROM t" << int(TDBErrorKind::ekObjNotExists) << 1054;
    // A misspelled keyword has no kind of its own and maps to ekOther.
    QTest::newRow("syntax") << "SELEC 1" << int(TDBErrorKind::ekOther) << 1064;
}

void TestDbAccessMariaDb::statementErrors()
{
    QFETCH(QString, sql);
    QFETCH(int, kind);
    QFETCH(int, nativeCode);

    auto db = openDb();
    ServerBackendChecks::checkStatementError(*db, dtMySQL, sql, kind, nativeCode);
}

void TestDbAccessMariaDb::rollbackUndoesCommitKeeps()
{
    auto db = openDb();
    auto tx = db->createTransaction({});
    auto other = db->createTransaction({}); // shares the connection's one transaction
    ServerBackendChecks::checkRollbackUndoes(*db, tx.get(), other.get());
    // A failed QCOMPARE inside the helper only returns from the helper, so this check stops the
    // test at that point.
    if (QTest::currentTestFailed())
        return;
    tx->commit();

    run(*db, QStringLiteral("INSERT INTO t (id) VALUES (2)"), {}, tx.get());
    // A second connection sees only committed data.
    auto reader = openDb();
    // Not visible to another connection before the commit ...
    QCOMPARE(run(*reader, QStringLiteral("SELECT COUNT(*) FROM t")).value(0).value(0).toLongLong(), 0);
    reader->close();
    tx->commit();
    reader = openDb();
    // ... and kept after it.
    QCOMPARE(run(*reader, QStringLiteral("SELECT id FROM t")).value(0).value(0).toLongLong(), 2);
}

void TestDbAccessMariaDb::closeCommitsActiveWork()
{
    auto db = openDb();
    auto tx = db->createTransaction({});
    run(*db, QStringLiteral("INSERT INTO t (id) VALUES (9)"), {}, tx.get());
    // The insert was never committed: the count of 1 on the new connection shows that close
    // committed it.
    db->close();
    QVERIFY(!db->isOpen());
    auto reader = openDb();
    QCOMPARE(run(*reader, QStringLiteral("SELECT COUNT(*) FROM t WHERE id = 9")).value(0).value(0).toLongLong(), 1);
}

void TestDbAccessMariaDb::arrayExecution()
{
    auto db = openDb();
    auto tx = db->createTransaction({});
    auto stmt = db->createStatement(tx.get());
    stmt->prepare(QStringLiteral("INSERT INTO t (id, s) VALUES (?, ?)"));
    QList<QList<BoundValue>> rows;
    for (int i = 0; i < 250; ++i)
        rows << QList<BoundValue>{val(i), val(QStringLiteral("row %1").arg(i), TParamType::WideString)};
    // executeBatch returns the total affected rows over all 250 parameter rows.
    QCOMPARE(stmt->executeBatch(rows), 250);
    tx->commit();
    const auto got = run(*db, QStringLiteral("SELECT COUNT(*), MAX(s) FROM t"));
    QCOMPARE(got[0][0].toLongLong(), 250);
    // MAX compares text, so "row 99" beats "row 249" because '9' sorts after '2' at the fifth
    // character.
    QCOMPARE(got[0][1].toString(), QStringLiteral("row 99"));
}

void TestDbAccessMariaDb::unpreparableStatementsRunAsText()
{
    // PREPARE/EXECUTE cannot themselves be prepared (error 1295): they run
    // over the text protocol, and the result of EXECUTE is read as rows.
    auto db = openDb();
    // The doubled quotes inside the outer literal leave 'ü' as a quoted string in the prepared
    // text.
    run(*db, QStringLiteral("PREPARE zubtst_ps FROM 'SELECT ? * 2 AS doubled, ''ü'' AS letter'"));
    // With 21 bound, the doubled column must read 42.
    run(*db, QStringLiteral("SET @zubtst_v = 21"));
    auto stmt = db->createStatement(nullptr);
    stmt->prepare(QStringLiteral("EXECUTE zubtst_ps USING @zubtst_v"));
    stmt->execute({});
    // usesTextProtocol is only on MySQLStatement, hence the cast from the generic statement.
    QVERIFY(dynamic_cast<MySQLStatement *>(stmt.get())->usesTextProtocol());
    QCOMPARE(stmt->columnCount(), 2);
    QCOMPARE(stmt->columnName(0), QStringLiteral("doubled"));
    QVERIFY(stmt->fetch());
    QCOMPARE(stmt->value(0).toLongLong(), 42);
    QCOMPARE(stmt->value(1), QVariant(QStringLiteral("ü")));
    QVERIFY(!stmt->fetch());
    stmt->close();
    // Parameters cannot travel with such a statement.
    try {
        // The same statement, now given a parameter, must throw ekInvalidParams; QFAIL is reached
        // only when nothing is thrown.
        stmt->execute({val(1)});
        QFAIL("parameters accepted");
    } catch (const DbException &e) {
        QCOMPARE(e.kind(), TDBErrorKind::ekInvalidParams);
    }
    // Frees the server-side statement that this session prepared at the start of the test.
    run(*db, QStringLiteral("DEALLOCATE PREPARE zubtst_ps"));
}

void TestDbAccessMariaDb::userAdministration()
{
    auto db = openDb();
    run(*db, QStringLiteral("DROP USER IF EXISTS 'zubtst_acc'@'127.0.0.1'"));
    // The password holds ';' and '}' so it must reach the server exactly as written through
    // ConnectionParams.
    run(*db, QStringLiteral("CREATE USER 'zubtst_acc'@'127.0.0.1' IDENTIFIED BY 'p;w}d'"));
    // Only SELECT is granted, so the INSERT below must be refused.
    run(*db, QStringLiteral("GRANT SELECT ON %1.* TO 'zubtst_acc'@'127.0.0.1'").arg(kDatabase));
    db->close();

    ConnectionParams params = serverParams();
    params.set(QStringLiteral("User_Name"), QStringLiteral("zubtst_acc"));
    params.set(QStringLiteral("Password"), QStringLiteral("p;w}d"));
    auto user = openDb(params);
    // Reading is allowed; t is empty after init, so the count is 0.
    QCOMPARE(run(*user, QStringLiteral("SELECT COUNT(*) FROM t")).value(0).value(0).toLongLong(), 0);
    try {
        run(*user, QStringLiteral("INSERT INTO t (id) VALUES (1)"));
        QFAIL("insert allowed");
    } catch (const DbException &e) {
        QCOMPARE(e.nativeCode(), 1142); // command denied to user
    }
}

void TestDbAccessMariaDb::droppedConnectionIsServerGone()
{
    auto victim = openDb();
    // The server's id for the victim session, which KILL CONNECTION needs.
    const qint64 id = run(*victim, QStringLiteral("SELECT CONNECTION_ID()")).value(0).value(0).toLongLong();
    auto killer = openDb();
    // The kill comes from a second connection, so the victim finds out only on its next statement.
    run(*killer, QStringLiteral("KILL CONNECTION %1").arg(id));
    try {
        run(*victim, QStringLiteral("SELECT 1"));
        QFAIL("statement ran on a killed connection");
    } catch (const DbException &e) {
        // The kind names are compared rather than the enum values, so a mismatch is reported by
        // name.
        QCOMPARE(DbTypes::errorKindName(e.kind()), DbTypes::errorKindName(TDBErrorKind::ekServerGone));
    }
    victim->close(); // never throws, even now
}

void TestDbAccessMariaDb::throughTheFacade()
{
    // The data module's path: parameter list, script with a DELIMITER block,
    // condition escapes, named parameters, reading by column name.
    DbConnection c;
    const ConnectionParams params = serverParams();
    // Copies each name/value pair into the facade's own parameter list.
    for (const auto &item : params.items())
        c.params().add(item.first, item.second);
    c.open();
    QCOMPARE(c.driverType(), dtMySQL);
    DbTransaction tx(&c);
    DbScript script(&c, &tx);
    // DELIMITER switches the terminator to //, so the semicolons in the trigger body do not split
    // it; the ';' inside 'one;two' lies in a literal and must not split either.
    script.setText(QStringLiteral("CREATE TABLE log (msg VARCHAR(100));\n"
                                  "DELIMITER //\n"
                                  "CREATE TRIGGER t_ai AFTER INSERT ON t FOR EACH ROW\n"
                                  "BEGIN\n"
                                  "  INSERT INTO log VALUES (CONCAT('added; ', NEW.s));\n"
                                  "END//\n"
                                  "DELIMITER ;\n"
                                  "INSERT INTO t (id, s) VALUES (1, 'one;two');\n"));
    script.execute();
    // Once the script has finished, it leaves no transaction active.
    QVERIFY(!tx.active());

    DbQuery q(&c, &tx);
    // Named :id, :s and :b parameters are filled by name below.
    q.setSQL(QStringLiteral("INSERT INTO t (id, s, b) VALUES (:id, :s, :b)"));
    q.paramByName(QStringLiteral("id")).setAsInteger(2);
    q.paramByName(QStringLiteral("s")).setAsWideString(QStringLiteral("zwei ✓"));
    // Length 2 is given because the data begins with a zero byte.
    q.paramByName(QStringLiteral("b")).setAsBlob(QByteArray("\x00\x01", 2));
    q.execSQL();
    // Only the insert into t is counted, not the trigger's insert into log.
    QCOMPARE(q.rowsAffected(), 1);
    tx.commit();

    // On MySQL only the {IF MySQL} part and the MySQL branch of iif are kept, so this becomes an
    // ORDER BY `msg` DESC with one LIMIT 1. log holds 'added; one;two' and 'added; zwei ✓', and
    // 'z' sorts after 'o', so the zwei row comes first.
    q.setSQL(QStringLiteral("SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} msg FROM log "
                            "ORDER BY {iif (MSSQL, \"msg\", MySQL, `msg`)} DESC {IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}"));
    q.open();
    QVERIFY(!q.eof());
    QCOMPARE(q.asString(QStringLiteral("msg")), QStringLiteral("added; zwei ✓"));
    q.next();
    // LIMIT 1 leaves a single row, so one next() reaches eof.
    QVERIFY(q.eof());
    q.close();
    tx.commit();
}

QTEST_GUILESS_MAIN(TestDbAccessMariaDb)
#include "tst_dbaccess_mariadb.moc"
