// Engine-independent parts of the access layer: condition escapes, named
// parameters, the script splitter, and the facade's behaviour over the
// recording backend.
#include "DbConnection.h"
#include "DbEventAlerter.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"
#include "RecordingBackend.h"
#include "SqlEscapes.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

// Checks the database access layer with no real server. Pure text helpers (condition blocks,
// named-to-positional parameters, script splitting) are tested through data-driven rows. The
// DbConnection, DbQuery, DbTransaction, DbScript and DbEventAlerter facade runs over a recording
// backend whose shared log keeps opens, statement texts with their bound rows, and a trace of
// commands. Each facade test builds a Recorded fixture, opens the connection, may prime the log
// with canned answers or failures, drives the facade, then compares the log and the facade state.
// The two Q_DECLARE_METATYPE lines let TDriverType and DbQuery::ErrorAction serve as QTest data
// columns.
Q_DECLARE_METATYPE(TDriverType)
Q_DECLARE_METATYPE(DbQuery::ErrorAction)

namespace {

// Holds one block per engine, and each engine keeps only its own block, so the expand rows differ
// only in which limit clause survives. For example, SQLite drops FIRST and TOP and keeps the
// trailing LIMIT 1, which leaves a double space after SELECT.
const QString kOneRow = QStringLiteral(
    "SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} masteruser FROM options {IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}");
// iif picks the value paired with the current engine's name. Firebird is not listed, so its row
// expects the whole iif to vanish, leaving "ORDER BY x ".
const QString kDesc = QStringLiteral("ORDER BY x {iif (MSSQL, \"desc\", SQLite, \"desc\", MySQL, `desc`)}");

// Fixture that pairs a connection with a recording log. The backend factory is built from the same
// shared log the test reads, so what the facade sends can be inspected, even after a close and
// reopen.
struct Recorded {
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    DbConnection connection;
    // Only DriverID is set. The default engine is SQL Server, so tests that pass no argument get
    // MSSQL behaviour, such as one transaction shared across DbTransaction objects.
    explicit Recorded(TDriverType type = dtMSSQL)
    {
        // DriverID is derived from the enum, so driverType() on the connection reports the same
        // engine back.
        connection.params().add(QStringLiteral("DriverID"), DbTypes::driverId(type));
        // Set before open(), so the backend created at open time is a recording one.
        connection.setBackendFactory(RecordingBackend::factory(log));
    }
};

} // namespace

class TestDbAccessCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each slot in declaration order, and a slot ending in _data supplies the rows for
    // the slot of the same name.
    void expand_data();
    void expand();
    void toPositional_data();
    void toPositional();
    void split_data();
    void split();

    void parametersCapturedInOrder();
    void statementSentAfterExpansion_data();
    void statementSentAfterExpansion();
    void typedParametersAndAffectedRows();
    void transactionsStartOnUseAndCloseCommits();
    void transactionSharing_data();
    void transactionSharing();
    void errorHook_data();
    void errorHook();
    void openFailureGoesThroughHook();
    void executeErrorHook_data();
    void executeErrorHook();
    void arrayExecutionInBatches_data();
    void arrayExecutionInBatches();
    void stringTrimming_data();
    void stringTrimming();
    void fetchAllReadsAhead();
    void unknownFieldThrows();
    void scriptRunsAndCommits();
    void firebirdCreateDatabaseGoesToBackend();
    void closeReleasesQueries();
    void objectsOutliveConnection();
    void queryOutlivesItsTransaction();
    void eventsArriveOnOwnerThread();
    void longWorkLimits_data();
    void longWorkLimits();
};

void TestDbAccessCore::expand_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<TDriverType>("type");
    QTest::addColumn<QString>("expected");

    // Expected texts keep the spaces around removed blocks; only the braces and what lies between
    // them go.
    QTest::newRow("blocks FB") << kOneRow << dtFirebird << "SELECT FIRST 1 masteruser FROM options ";
    QTest::newRow("blocks MSSQL") << kOneRow << dtMSSQL << "SELECT TOP 1 masteruser FROM options ";
    QTest::newRow("blocks SQLite") << kOneRow << dtSQLite << "SELECT  masteruser FROM options LIMIT 1";
    QTest::newRow("blocks MySQL") << kOneRow << dtMySQL << "SELECT  masteruser FROM options LIMIT 1";
    QTest::newRow("iif FB") << kDesc << dtFirebird << "ORDER BY x ";
    QTest::newRow("iif MSSQL") << kDesc << dtMSSQL << "ORDER BY x \"desc\"";
    QTest::newRow("iif SQLite") << kDesc << dtSQLite << "ORDER BY x \"desc\"";
    QTest::newRow("iif MySQL") << kDesc << dtMySQL << "ORDER BY x `desc`";
    // A block may cross line breaks and semicolons, and the kept text joins directly with what
    // follows {fi}.
    QTest::newRow("spans lines kept") << "A{IF FB}\nB;\nC{fi}D" << dtFirebird << "A\nB;\nCD";
    QTest::newRow("spans lines dropped") << "A{IF FB}\nB;\nC{fi}D" << dtMySQL << "AD";
    // An engine name the expander does not know matches no engine, so the block is dropped rather
    // than kept.
    QTest::newRow("unknown name") << "x{IF Oracle}y{fi}z" << dtFirebird << "xz";
    // No pair matches SQLite, so iif yields nothing and a and b join.
    QTest::newRow("iif unknown name") << "a{iif (Oracle, 1, DB2, 2)}b" << dtSQLite << "ab";
    // Keywords and engine names compare without case, so {if sqlite} and {FI} act like the
    // upper-case forms.
    QTest::newRow("names without case") << "{if sqlite}x{FI}" << dtSQLite << "x";
    // Commas inside parentheses belong to the value, so the MSSQL pair yields the whole ISNULL(a,
    // 0).
    QTest::newRow("iif value with comma") << "{iif (FB, COALESCE(a, 0), MSSQL, ISNULL(a, 0))}" << dtMSSQL
                                          << "ISNULL(a, 0)";
    // Nesting is counted: the inner {fi} closes only the inner block, so dropping the outer block
    // removes a, b and c together.
    QTest::newRow("nested") << "{IF FB}a{IF FB}b{fi}c{fi}d" << dtFirebird << "abcd";
    QTest::newRow("nested dropped") << "{IF FB}a{IF FB}b{fi}c{fi}d" << dtMSSQL << "d";
    // Inside a quoted literal, the braces are plain text and stay as written for every engine.
    QTest::newRow("inside literal") << "SELECT '{IF FB}x{fi}'" << dtMSSQL << "SELECT '{IF FB}x{fi}'";
    // Braces that hold neither IF nor iif, such as an ODBC function escape, pass through
    // untouched.
    QTest::newRow("other braces") << "SELECT {fn NOW()}" << dtMSSQL << "SELECT {fn NOW()}";
    // With no closing {fi}, the text comes back as is rather than being cut at the opening.
    QTest::newRow("unterminated") << "SELECT {IF FB}x" << dtFirebird << "SELECT {IF FB}x";
}

void TestDbAccessCore::expand()
{
    QFETCH(QString, sql);
    QFETCH(TDriverType, type);
    QFETCH(QString, expected);
    QCOMPARE(SqlEscapes::expand(sql, type), expected);
}

void TestDbAccessCore::toPositional_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("names");

    // Each named parameter becomes ?, and its name is listed in order of appearance with its case
    // kept, so binding by position lines up with the list.
    QTest::newRow("plain") << "UPDATE t SET a = :a WHERE id = :Id" << "UPDATE t SET a = ? WHERE id = ?"
                           << QStringList{"a", "Id"};
    // A repeated name takes a slot each time, which gives three placeholders for two distinct
    // names.
    QTest::newRow("repeated") << "VALUES (:a, :b, :a)" << "VALUES (?, ?, ?)" << QStringList{"a", "b", "a"};
    QTest::newRow("literal") << "WHERE s = ':x' AND y = :y" << "WHERE s = ':x' AND y = ?" << QStringList{"y"};
    // A doubled quote stays inside the literal, so :x there is not a parameter.
    QTest::newRow("doubled quote") << "WHERE s = 'it''s :x' AND y=:y" << "WHERE s = 'it''s :x' AND y=?"
                                   << QStringList{"y"};
    // Double quotes, backticks and square brackets all quote identifiers, and names inside them
    // are left alone.
    QTest::newRow("quoted identifiers") << "SELECT \":a\", `:b`, [:c] FROM t WHERE d=:d"
                                        << "SELECT \":a\", `:b`, [:c] FROM t WHERE d=?" << QStringList{"d"};
    // A line comment runs to the line break, after which :yes is recognised again.
    QTest::newRow("line comment") << "SELECT 1 -- :no\nFROM t WHERE a=:yes" << "SELECT 1 -- :no\nFROM t WHERE a=?"
                                  << QStringList{"yes"};
    QTest::newRow("block comment") << "SELECT /* :no */ :yes" << "SELECT /* :no */ ?" << QStringList{"yes"};
    // A double colon is a cast and not a parameter, while the underscore and digit belong to the
    // name b_1.
    QTest::newRow("cast") << "SELECT a::int, :b_1" << "SELECT a::int, ?" << QStringList{"b_1"};
    // := is an assignment, so there is no placeholder and the name list is empty.
    QTest::newRow("assignment") << "x := 1" << "x := 1" << QStringList{};
    // A colon followed by no name stays as written.
    QTest::newRow("bare colon") << "SELECT ':' || :p" << "SELECT ':' || ?" << QStringList{"p"};
}

void TestDbAccessCore::toPositional()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(QStringList, names);
    QStringList got;
    // The names come back through the out pointer, and both the rewritten text and the list are
    // compared.
    QCOMPARE(SqlEscapes::toPositional(sql, &got), expected);
    QCOMPARE(got, names);
}

void TestDbAccessCore::split_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<TDriverType>("type");
    QTest::addColumn<QStringList>("expected");

    // For SQL Server, GO alone on a line ends a batch, with case and surrounding spaces ignored.
    // The count after "go 2" does not repeat the batch here. Statements between GO lines stay
    // together with their semicolons, and the empty batch before the last GO vanishes, so three GO
    // lines give two entries.
    QTest::newRow("GO lines") << "CREATE TABLE a (x int)\nGO\nINSERT INTO a VALUES (1);\nINSERT INTO a VALUES (2)\n"
                                 "  go 2  \n\nGO\n"
                              << dtMSSQL
                              << QStringList{"CREATE TABLE a (x int)",
                                             "INSERT INTO a VALUES (1);\nINSERT INTO a VALUES (2)"};
    // GO does not split inside a block comment, inside a multi-line literal, or after a line
    // comment, and GOTO at the start of a line is not GO, so the second batch keeps both of its
    // lines.
    QTest::newRow("GO in comment and literal")
        << "/*\nGO\n*/\nSELECT 'a\nGO\nb'\nGO\nSELECT 2 -- GO\nGOTO x\n" << dtMSSQL
        << QStringList{"/*\nGO\n*/\nSELECT 'a\nGO\nb'", "SELECT 2 -- GO\nGOTO x"};
    // For SQLite, a semicolon ends a statement and is removed. A lone semicolon gives no empty
    // entry, and a semicolon inside a literal is kept.
    QTest::newRow("semicolons") << "CREATE TABLE a(x);\n\n;INSERT INTO a VALUES('a;b');" << dtSQLite
                                << QStringList{"CREATE TABLE a(x)", "INSERT INTO a VALUES('a;b')"};
    // Semicolons in comments do not split. A comment is attached to the statement that follows it,
    // and the final comment, with nothing after it, is dropped.
    QTest::newRow("comments keep separators") << "-- c;omment\nSELECT 1; /* x;y */ SELECT 2;\n-- end;\n"
                                              << dtFirebird
                                              << QStringList{"-- c;omment\nSELECT 1", "/* x;y */ SELECT 2"};
    // Both quote kinds shield semicolons, and the last statement needs no terminator.
    QTest::newRow("quoted") << "INSERT INTO t VALUES ('a'';b', \"c;d\");SELECT 1" << dtFirebird
                            << QStringList{"INSERT INTO t VALUES ('a'';b', \"c;d\")", "SELECT 1"};
    // SET TERM switches the terminator to ^ so that bodies can hold semicolons, then switches
    // back. The SET TERM lines themselves are not returned, and ^ inside a literal after the
    // switch back is ordinary text.
    QTest::newRow("SET TERM") << "CREATE TABLE t (id INTEGER);\n"
                                 "SET TERM ^ ;\n"
                                 "CREATE TRIGGER t_bi FOR t BEFORE INSERT AS\nBEGIN\n  NEW.id = 1;\nEND^\n"
                                 "CREATE PROCEDURE p AS BEGIN EXIT; END^\n"
                                 "SET TERM ; ^\n"
                                 "INSERT INTO t VALUES ('^');\n"
                              << dtFirebird
                              << QStringList{"CREATE TABLE t (id INTEGER)",
                                             "CREATE TRIGGER t_bi FOR t BEFORE INSERT AS\nBEGIN\n  NEW.id = 1;\nEND",
                                             "CREATE PROCEDURE p AS BEGIN EXIT; END", "INSERT INTO t VALUES ('^')"};
    // A terminator may be several characters long, and the switch back may put the old terminator
    // right before the new one with no space.
    QTest::newRow("SET TERM without blank") << "SET TERM !! ;\nEXECUTE BLOCK AS BEGIN x = 1; END!!\nSET TERM ;!!\n"
                                            << dtFirebird << QStringList{"EXECUTE BLOCK AS BEGIN x = 1; END"};
    // DELIMITER plays the role of SET TERM for MySQL, in either case. The literal 'a//b' does not
    // split, and backticks and doubled quotes keep their semicolons afterwards.
    QTest::newRow("DELIMITER") << "DELIMITER //\n"
                                  "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 'a//b'; END //\n"
                                  "delimiter ;\n"
                                  "SELECT `a;b` FROM t; SELECT 'it''s;';\n"
                               << dtMySQL
                               << QStringList{"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 'a//b'; END",
                                              "SELECT `a;b` FROM t", "SELECT 'it''s;'"};
    // For MySQL, # starts a comment, so its semicolon does not split.
    QTest::newRow("MySQL hash comment") << "# a;b\nSELECT 1;" << dtMySQL << QStringList{"# a;b\nSELECT 1"};
    // A SQLite trigger body between BEGIN and END keeps its inner semicolons; only the semicolon
    // after END splits.
    QTest::newRow("SQLite trigger") << "CREATE TRIGGER tr AFTER INSERT ON a BEGIN UPDATE a SET x = 1; "
                                       "DELETE FROM b; END;\nSELECT 1;"
                                    << dtSQLite
                                    << QStringList{"CREATE TRIGGER tr AFTER INSERT ON a BEGIN UPDATE a SET x = 1; "
                                                   "DELETE FROM b; END",
                                                   "SELECT 1"};
    // A leading byte order mark is removed, and CRLF line ends still let GO lines be recognised,
    // with no carriage returns left in the output.
    QTest::newRow("byte order mark, CRLF") << QString(QChar(0xFEFF)) + "SELECT 1\r\nGO\r\nSELECT 2\r\n" << dtMSSQL
                                           << QStringList{"SELECT 1", "SELECT 2"};
    // Whitespace, empty statements and a lone comment yield an empty list.
    QTest::newRow("blank") << " \n;\n ; -- nothing\n" << dtSQLite << QStringList{};
}

void TestDbAccessCore::split()
{
    QFETCH(QString, script);
    QFETCH(TDriverType, type);
    QFETCH(QStringList, expected);
    QCOMPARE(DbScript::split(script, type), expected);
}

void TestDbAccessCore::parametersCapturedInOrder()
{
    Recorded r;
    // The lines include a backslash in the server name and a password, to check that the backend
    // receives them exactly as written and in this order.
    const QStringList lines{"DriverID=MSSQL", "Server=srv\\SQLEXPRESS", "Database=zublicense", "Encrypt=no",
                            "User_Name=sa", "Password=secret", "LoginTimeout=3"};
    r.connection.params().clear();
    for (const QString &l : lines)
        r.connection.params().addLine(l);
    r.connection.open();
    QVERIFY(r.connection.connected());
    QCOMPARE(r.connection.driverType(), dtMSSQL);
    QCOMPARE(r.log->opens.size(), 1);
    // toLines returns the parameters as Name=Value lines in insertion order, so comparing them
    // with the input checks both order and spelling.
    QCOMPARE(r.log->opens[0].toLines(), lines);
    // toLogLines is the form meant for logging, and the password value must not appear in it.
    QVERIFY(!r.log->opens[0].toLogLines().join(u'\n').contains(QLatin1String("secret")));
    r.connection.close();
    QVERIFY(!r.connection.connected());
    // Closing the connection reaches the backend as a CLOSE entry at the end of the trace.
    QCOMPARE(r.log->trace.last(), QStringLiteral("CLOSE"));
}

void TestDbAccessCore::statementSentAfterExpansion_data()
{
    QTest::addColumn<TDriverType>("type");
    QTest::addColumn<QString>("sent");
    // Each row is the text the backend should receive, with blocks expanded and :id turned into ?.
    QTest::newRow("FB") << dtFirebird << "SELECT FIRST 1 masteruser FROM options WHERE id = ? ";
    QTest::newRow("MSSQL") << dtMSSQL << "SELECT TOP 1 masteruser FROM options WHERE id = ? ";
    QTest::newRow("SQLite") << dtSQLite << "SELECT  masteruser FROM options WHERE id = ? LIMIT 1";
    QTest::newRow("MySQL") << dtMySQL << "SELECT  masteruser FROM options WHERE id = ? LIMIT 1";
}

void TestDbAccessCore::statementSentAfterExpansion()
{
    QFETCH(TDriverType, type);
    QFETCH(QString, sent);
    Recorded r(type);
    r.connection.open();
    DbTransaction tx(&r.connection);
    DbQuery q(&r.connection, &tx);
    // Primes the log to answer the statement naming options with one row. The column name is in
    // mixed case so the lookups below can check that field names ignore case.
    r.log->answer(QStringLiteral("options"), {QStringLiteral("MasterUser")}, {{QStringLiteral("admin")}});
    q.setSQL(QStringLiteral("SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} masteruser FROM options WHERE id = :id "
                            "{IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}"));
    // Parameter lookup ignores case, so :id is set through ID.
    q.paramByName(QStringLiteral("ID")).setAsInteger(5);
    // expandedSQL shows the text to be sent before anything runs.
    QCOMPARE(q.expandedSQL(), sent);
    q.open();
    QCOMPARE(r.log->statementTexts(), QStringList{sent});
    // The single bound row holds one Integer carrying qint64 5, so setAsInteger stores a 64-bit
    // value.
    QCOMPARE(r.log->statements[0].rows, (QList<QList<BoundValue>>{{BoundValue{TParamType::Integer, qint64(5)}}}));
    QVERIFY(q.active());
    QVERIFY(!q.eof());
    QCOMPARE(q.asString(QStringLiteral("masterUSER")), QStringLiteral("admin"));
    QCOMPARE(q.fieldIndex(QStringLiteral("MASTERUSER")), 0);
    q.next();
    QVERIFY(q.eof());
    QVERIFY(tx.active()); // started on first use
}

void TestDbAccessCore::typedParametersAndAffectedRows()
{
    Recorded r;
    r.connection.open();
    DbTransaction tx(&r.connection);
    DbQuery q(&r.connection, &tx);
    r.log->answerRowsAffected(QStringLiteral("UPDATE"), 3);
    // z is never set, so it is bound as Auto with an invalid QVariant; id, set through setValue,
    // is bound as Auto with 7.
    q.setSQL(QStringLiteral("UPDATE t SET n = :n, m = :m, b = :b, z = :z WHERE id = :id"));
    q.paramByName(QStringLiteral("n")).setAsWideString(QStringLiteral("äöü"));
    q.paramByName(QStringLiteral("m")).setAsMemo(QStringLiteral("long"));
    q.paramByName(QStringLiteral("b")).setAsBlob(QByteArray("\0\1", 2));
    q.paramByName(QStringLiteral("id")).setValue(7);
    q.execSQL();
    QCOMPARE(q.rowsAffected(), 3);
    // Values follow the order in which names appear in the text. Each typed setter fixes its type
    // (WideString, Memo, Blob), while setValue leaves the type Auto.
    const QList<BoundValue> expected{{TParamType::WideString, QStringLiteral("äöü")},
                                     {TParamType::Memo, QStringLiteral("long")},
                                     {TParamType::Blob, QByteArray("\0\1", 2)},
                                     {TParamType::Auto, QVariant()},
                                     {TParamType::Auto, 7}};
    QCOMPARE(r.log->statements.last().rows.first(), expected);

    // A new text keeps the values of the parameters it still names.
    q.setSQL(QStringLiteral("DELETE FROM t WHERE id = :id"));
    // n, m, b and z are dropped, which leaves a single parameter.
    QCOMPARE(q.params().size(), 1);
    q.execSQL();
    QCOMPARE(r.log->statements.last().rows.first(), (QList<BoundValue>{{TParamType::Auto, 7}}));
}

void TestDbAccessCore::transactionsStartOnUseAndCloseCommits()
{
    Recorded r(dtFirebird);
    r.connection.open();
    DbTransaction tx(&r.connection);
    // Transaction params go to the backend when the transaction starts; the trace shows nowait as
    // START NOWAIT.
    tx.params() << QStringLiteral("nowait");
    DbQuery q(&r.connection, &tx);
    // Creating the transaction starts nothing; the first statement does.
    QVERIFY(!tx.active());
    q.setSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    q.execSQL();
    QVERIFY(tx.active());
    QCOMPARE(r.log->trace.filter(QStringLiteral("START")), QStringList{"START NOWAIT"});
    tx.commit();
    QVERIFY(!tx.active());
    QCOMPARE(r.log->commits, 1);
    // Running again after commit restarts the transaction, and close() commits it, so the last two
    // trace entries are COMMIT then CLOSE and the commit count reaches 2.
    q.execSQL();
    r.connection.close();
    const QStringList tail = r.log->trace.mid(r.log->trace.size() - 2);
    QCOMPARE(tail, (QStringList{"COMMIT", "CLOSE"}));
    QCOMPARE(r.log->commits, 2);
}

void TestDbAccessCore::transactionSharing_data()
{
    QTest::addColumn<TDriverType>("type");
    QTest::addColumn<bool>("shared");
    // Two transactions on one connection are separate on Firebird, but on SQL Server and MySQL
    // they are one shared transaction.
    QTest::newRow("FB parallel") << dtFirebird << false;
    QTest::newRow("MSSQL shared") << dtMSSQL << true;
    QTest::newRow("MySQL shared") << dtMySQL << true;
}

void TestDbAccessCore::transactionSharing()
{
    QFETCH(TDriverType, type);
    QFETCH(bool, shared);
    Recorded r(type);
    r.connection.open();
    DbTransaction tx(&r.connection);
    DbTransaction tx2(&r.connection);
    DbQuery q(&r.connection, &tx);
    q.setSQL(QStringLiteral("UPDATE t SET a = 1"));
    q.execSQL();
    // When the transaction is shared, starting tx through the query also makes tx2 active.
    QCOMPARE(tx2.active(), shared);
    // When shared, committing tx2 ends tx too and logs one commit. On Firebird tx2 never started,
    // so nothing is committed and tx stays active.
    tx2.commit();
    QCOMPARE(tx.active(), !shared);
    QCOMPARE(r.log->commits, shared ? 1 : 0);
}

void TestDbAccessCore::errorHook_data()
{
    QTest::addColumn<bool>("swallow");
    QTest::newRow("swallowed") << true;
    QTest::newRow("propagated") << false;
}

void TestDbAccessCore::errorHook()
{
    QFETCH(bool, swallow);
    Recorded r;
    r.connection.open();
    QList<int> seen;
    // The connection hook sees the error first. Returning true swallows it, so open() returns
    // normally; returning false lets it propagate.
    r.connection.setErrorHook([&](const DbException &e) {
        seen << e.nativeCode();
        return swallow;
    });
    DbTransaction tx(&r.connection);
    DbQuery q(&r.connection, &tx);
    // The next statement fails with this exception instead of being answered.
    r.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("Invalid object name 'x'"),
                                         TDBErrorKind::ekObjNotExists, 208));
    q.setSQL(QStringLiteral("SELECT * FROM x"));
    bool thrown = false;
    try {
        q.open();
    } catch (const DbException &e) {
        thrown = true;
        QCOMPARE(e.nativeCode(), 208);
        QCOMPARE(e.kind(), TDBErrorKind::ekObjNotExists);
    }
    QCOMPARE(thrown, !swallow);
    QCOMPARE(seen, QList<int>{208});
    // The query is left closed whether or not the error was swallowed.
    QVERIFY(!q.active());
}

void TestDbAccessCore::openFailureGoesThroughHook()
{
    Recorded r;
    // The failure applies to one open only, so a later open goes through.
    r.log->failNextOpen(DbException(dtMSSQL, QStringLiteral("Login failed"), TDBErrorKind::ekUserPwdInvalid, 18456));
    int seen = 0;
    r.connection.setErrorHook([&](const DbException &e) {
        seen = e.nativeCode();
        return false;
    });
    // The hook returns false, so the login error still reaches the caller after the hook has seen
    // code 18456.
    QVERIFY_THROWS_EXCEPTION(DbException, r.connection.open());
    QCOMPARE(seen, 18456);
    QVERIFY(!r.connection.connected());
    r.connection.open(); // the next attempt works
    QVERIFY(r.connection.connected());
}

void TestDbAccessCore::executeErrorHook_data()
{
    QTest::addColumn<DbQuery::ErrorAction>("action");
    QTest::addColumn<bool>("connectionSwallows");
    QTest::addColumn<bool>("thrown");
    // The query's execute hook decides first. Raise passes the error to the connection hook, which
    // may still swallow it. With Fail the connection hook is still called, but the exception is
    // thrown whatever it returns.
    QTest::newRow("raise, swallowed") << DbQuery::ErrorAction::Raise << true << false;
    QTest::newRow("raise, propagated") << DbQuery::ErrorAction::Raise << false << true;
    QTest::newRow("fail, swallow refused") << DbQuery::ErrorAction::Fail << true << true;
    QTest::newRow("fail") << DbQuery::ErrorAction::Fail << false << true;
}

void TestDbAccessCore::executeErrorHook()
{
    QFETCH(DbQuery::ErrorAction, action);
    QFETCH(bool, connectionSwallows);
    QFETCH(bool, thrown);
    Recorded r(dtSQLite);
    r.connection.open();
    QStringList order;
    r.connection.setErrorHook([&](const DbException &) {
        order << QStringLiteral("connection");
        return connectionSwallows;
    });
    DbQuery q(&r.connection, nullptr);
    q.setExecuteErrorHook([&](const DbException &e) {
        order << QStringLiteral("execute %1").arg(e.extendedCode());
        return action;
    });
    // The native code is 10 and the extended code 266; the order entry "execute 266" shows that
    // the execute hook sees the extended code.
    r.log->failNextStatement(DbException(dtSQLite, QStringLiteral("disk I/O error"), TDBErrorKind::ekOther, 10, 266));
    q.setSQL(QStringLiteral("DELETE FROM t"));
    bool gotException = false;
    try {
        q.execSQL();
    } catch (const DbException &) {
        gotException = true;
    }
    QCOMPARE(gotException, thrown);
    // Both hooks run in every row, the query's hook first.
    QCOMPARE(order, (QStringList{"execute 266", "connection"}));
    QCOMPARE(r.log->statements.size(), 1); // nothing retried
}

void TestDbAccessCore::arrayExecutionInBatches_data()
{
    QTest::addColumn<int>("batchSize");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QList<int>>("batches");
    // batchSize becomes arrayDmlSize, times is the number of array rows, and offset is the first
    // row sent. For example, 2500 rows in batches of 1000 give 1000, 1000, 500, and rows 2 to 4 in
    // batches of 2 give 2 then 1.
    QTest::newRow("three batches") << 1000 << 2500 << 0 << QList<int>{1000, 1000, 500};
    QTest::newRow("one batch") << 10000 << 2500 << 0 << QList<int>{2500};
    QTest::newRow("offset") << 2 << 5 << 2 << QList<int>{2, 1};
    // An offset equal to times leaves no rows, so no statement is recorded.
    QTest::newRow("nothing") << 10 << 3 << 3 << QList<int>{};
}

void TestDbAccessCore::arrayExecutionInBatches()
{
    QFETCH(int, batchSize);
    QFETCH(int, times);
    QFETCH(int, offset);
    QFETCH(QList<int>, batches);
    Recorded r(dtFirebird);
    r.connection.open();
    DbTransaction tx(&r.connection);
    DbQuery q(&r.connection, &tx);
    FetchOptions o;
    o.arrayDmlSize = batchSize;
    q.setFetchOptions(o);
    r.log->answerRowsAffected(QStringLiteral("INSERT"), 1);
    q.setSQL(QStringLiteral("INSERT INTO t (a, b) VALUES (:a, :b)"));
    // Set before the values, so every row of b is bound as WideString; the loop below checks this
    // per batch.
    q.paramByName(QStringLiteral("b")).setDataType(TParamType::WideString);
    for (int i = 0; i < times; ++i) {
        // setArrayValue fills row i: a gets i and b gets its text, so the first a of each batch
        // shows where that batch starts.
        q.paramByName(QStringLiteral("a")).setArrayValue(i, i);
        q.paramByName(QStringLiteral("b")).setArrayValue(i, QString::number(i));
    }
    // Sends rows offset through times-1 in batches of at most arrayDmlSize, with each batch
    // recorded as one statement.
    q.execute(times, offset);
    QList<int> sizes;
    QList<int> firstValues;
    for (const auto &s : std::as_const(r.log->statements)) {
        sizes << int(s.rows.size());
        firstValues << s.rows.first().first().value.toInt();
        QCOMPARE(s.rows.first()[1].type, TParamType::WideString);
    }
    QCOMPARE(sizes, batches);
    if (!batches.isEmpty()) {
        QCOMPARE(firstValues.first(), offset);
        // The last row sent is times-1, so no row is lost at the end of the final batch.
        QCOMPARE(r.log->statements.last().rows.last()[1].value.toString(), QString::number(times - 1));
    }
    // The total expected is one affected row per row sent, summed over batches, and 0 when nothing
    // is sent.
    QCOMPARE(q.rowsAffected(), qint64(times - offset));
}

void TestDbAccessCore::stringTrimming_data()
{
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("expected");
    // With trimStrings on, the trailing blanks of "ab  " are removed on read; off, the value comes
    // back as stored.
    QTest::newRow("off") << false << "ab  ";
    QTest::newRow("on") << true << "ab";
}

void TestDbAccessCore::stringTrimming()
{
    QFETCH(bool, trim);
    QFETCH(QString, expected);
    Recorded r;
    r.connection.open();
    DbQuery q(&r.connection, nullptr);
    FetchOptions o;
    o.trimStrings = trim;
    q.setFetchOptions(o);
    r.log->answer(QStringLiteral("SELECT"), {QStringLiteral("s")}, {{QStringLiteral("ab  ")}});
    q.setSQL(QStringLiteral("SELECT s FROM t"));
    q.open();
    QCOMPARE(q.asString(QStringLiteral("s")), expected);
}

void TestDbAccessCore::fetchAllReadsAhead()
{
    Recorded r;
    r.connection.open();
    DbQuery q(&r.connection, nullptr);
    FetchOptions o;
    o.fetchAll = true;
    q.setFetchOptions(o);
    r.log->answer(QStringLiteral("SELECT"), {QStringLiteral("n"), QStringLiteral("d")},
                  {{qint64(1), QStringLiteral("2024-05-06 07:08:09")}, {qint64(2), QVariant()}});
    q.setSQL(QStringLiteral("SELECT n, d FROM t"));
    q.open();
    QList<qint64> seen;
    // Field lookup ignores case, and eof becomes true only after next() moves past the last row.
    for (; !q.eof(); q.next())
        seen << q.asInteger(QStringLiteral("N"));
    QCOMPARE(seen, (QList<qint64>{1, 2}));
    // A second open() starts again at the first row.
    q.open();
    // The stored text is converted to a QDateTime by asDateTime.
    QCOMPARE(q.asDateTime(QStringLiteral("d")), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    q.next();
    QVERIFY(q.isNull(QStringLiteral("d")));
    // A NULL field reads as an empty string.
    QCOMPARE(q.asString(QStringLiteral("d")), QString());
}

void TestDbAccessCore::unknownFieldThrows()
{
    Recorded r;
    r.connection.open();
    DbQuery q(&r.connection, nullptr);
    r.log->answer(QStringLiteral("SELECT"), {QStringLiteral("a")}, {{1}});
    q.setSQL(QStringLiteral("SELECT a FROM t"));
    q.open();
    // A missing column gives -1 from fieldIndex, while fieldByName throws.
    QCOMPARE(q.fieldIndex(QStringLiteral("b")), -1);
    QVERIFY_THROWS_EXCEPTION(DbException, q.fieldByName(QStringLiteral("b")));
}

void TestDbAccessCore::scriptRunsAndCommits()
{
    Recorded r;
    r.connection.open();
    DbTransaction tx(&r.connection);
    DbScript script(&r.connection, &tx);
    // The {IF FB} text inside the comment reaches the backend unchanged on MSSQL, as part of the
    // second statement.
    script.setText(QStringLiteral("CREATE TABLE a (x int)\nGO\n-- {IF FB}kept as written{fi}\nINSERT INTO a VALUES (1)\nGO\n"));
    script.execute();
    QCOMPARE(r.log->statementTexts(),
             (QStringList{"CREATE TABLE a (x int)", "-- {IF FB}kept as written{fi}\nINSERT INTO a VALUES (1)"}));
    // execute() commits at the end, leaving the transaction inactive.
    QCOMPARE(r.log->trace.last(), QStringLiteral("COMMIT"));
    QVERIFY(!tx.active());

    // The first failing statement raises; the rest is not sent.
    r.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("boom"), TDBErrorKind::ekOther, 102), "bad");
    script.setText(QStringLiteral("SELECT bad\nGO\nSELECT good\nGO\n"));
    QVERIFY_THROWS_EXCEPTION(DbException, script.execute());
    // SELECT good is never recorded, so the last text is the failing one.
    QCOMPARE(r.log->statementTexts().last(), QStringLiteral("SELECT bad"));
}

void TestDbAccessCore::firebirdCreateDatabaseGoesToBackend()
{
    // The connection is not opened first; the script itself opens it.
    Recorded r(dtFirebird);
    DbTransaction tx(&r.connection);
    DbScript script(&r.connection, &tx);
    script.setText(QStringLiteral("CREATE DATABASE 'x.fdb' PAGE_SIZE 8192;\nCREATE TABLE t (a INTEGER);\n"));
    // CREATE DATABASE goes to the backend as a script command (a SCRIPT trace entry), not as a
    // statement. Afterwards the connection is open, so CREATE TABLE runs as an ordinary statement
    // and is committed once.
    script.execute();
    QVERIFY(r.connection.connected());
    QCOMPARE(r.log->trace.filter(QStringLiteral("SCRIPT")), QStringList{"SCRIPT CREATE DATABASE 'x.fdb' PAGE_SIZE 8192"});
    QCOMPARE(r.log->statementTexts(), QStringList{"CREATE TABLE t (a INTEGER)"});
    QCOMPARE(r.log->commits, 1);
}

void TestDbAccessCore::closeReleasesQueries()
{
    Recorded r;
    r.connection.open();
    DbQuery q(&r.connection, nullptr);
    r.log->answer(QStringLiteral("SELECT"), {QStringLiteral("a")}, {{1}, {2}});
    q.setSQL(QStringLiteral("SELECT a FROM t"));
    q.open();
    QVERIFY(q.active());
    // Closing the connection deactivates its open queries, and reopening the query fails until the
    // connection is reopened; after that, it reads from the first row again.
    r.connection.close();
    QVERIFY(!q.active());
    QVERIFY_THROWS_EXCEPTION(DbException, q.open());
    r.connection.open();
    q.open();
    QCOMPARE(q.asInteger(QStringLiteral("a")), 1);
}

void TestDbAccessCore::queryOutlivesItsTransaction()
{
    Recorded r;
    r.connection.open();
    auto tx = std::make_unique<DbTransaction>(&r.connection);
    DbQuery q(&r.connection, tx.get());
    r.log->answer(QStringLiteral("SELECT"), {QStringLiteral("a")}, {{1}});
    q.setSQL(QStringLiteral("SELECT a FROM t"));
    q.open();
    // Destroying the transaction detaches it from the query: transaction() becomes null and the
    // query is closed.
    tx.reset();
    QCOMPARE(q.transaction(), nullptr);
    QVERIFY(!q.active());
    q.open(); // on the connection's default transaction
    QCOMPARE(q.asInteger(QStringLiteral("a")), 1);
}

void TestDbAccessCore::objectsOutliveConnection()
{
    auto log = std::make_shared<RecordingLog>();
    // Created on the heap so it can be deleted while the transaction and query on the stack still
    // exist.
    auto *connection = new DbConnection;
    connection->params().add(QStringLiteral("DriverID"), QStringLiteral("MSSQL"));
    connection->setBackendFactory(RecordingBackend::factory(log));
    connection->open();
    DbTransaction tx(connection);
    DbQuery q(connection, &tx);
    q.setSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    q.execSQL();
    delete connection; // commits, closes, and leaves the query and transaction detached
    QCOMPARE(log->trace.mid(log->trace.size() - 2), (QStringList{"COMMIT", "CLOSE"}));
    QVERIFY(!tx.active());
    // With no connection left, execSQL throws.
    QVERIFY_THROWS_EXCEPTION(DbException, q.execSQL());
}

void TestDbAccessCore::eventsArriveOnOwnerThread()
{
    Recorded r(dtFirebird);
    r.connection.open();
    DbEventAlerter alerter(&r.connection);
    // Names are registered with the backend when the alerter becomes active, and logged as EVENTS
    // followed by the names.
    alerter.names() << QStringLiteral("UPDATE1");
    QThread *receivedOn = nullptr;
    connect(&alerter, &DbEventAlerter::alert, this, [&] { receivedOn = QThread::currentThread(); });
    QSignalSpy spy(&alerter, &DbEventAlerter::alert);
    alerter.setActive(true);
    QVERIFY(alerter.active());
    QVERIFY(r.log->trace.contains(QStringLiteral("EVENTS UPDATE1")));
    auto *backend = static_cast<RecordingBackend *>(r.connection.backend());
    // The event is posted from another thread, but the handler must run on the test's thread;
    // spy.wait() runs the event loop until the queued alert arrives.
    std::thread poster([backend] { backend->postEvent(QStringLiteral("UPDATE1")); });
    poster.join();
    QVERIFY(spy.wait());
    QCOMPARE(spy.takeFirst().at(0).toString(), QStringLiteral("UPDATE1"));
    QCOMPARE(receivedOn, QThread::currentThread());
    // Deactivating unregisters the events, logged as UNEVENTS.
    alerter.setActive(false);
    QVERIFY(r.log->trace.contains(QStringLiteral("UNEVENTS")));
}

void TestDbAccessCore::longWorkLimits_data()
{
    QTest::addColumn<QStringList>("params"); // extra "Name=Value" lines
    QTest::addColumn<int>("replyLimit");
    QTest::addColumn<int>("stallLimit");
    // With no ReplyTimeout or StallTimeout lines the limits are 20 and 600 seconds; the lines
    // override both.
    QTest::newRow("defaults") << QStringList() << 20 << 600;
    QTest::newRow("from the parameters") << QStringList{QStringLiteral("ReplyTimeout=5"), QStringLiteral("StallTimeout=90")}
                                         << 5 << 90;
}

void TestDbAccessCore::longWorkLimits()
{
    QFETCH(QStringList, params);
    QFETCH(int, replyLimit);
    QFETCH(int, stallLimit);
    Recorded r;
    for (const QString &line : params)
        r.connection.params().addLine(line);
    r.connection.open();
    QCOMPARE(r.connection.replyLimitSeconds(), replyLimit);
    // Cleared so the trace below holds only limit changes and the reconnect.
    r.log->trace.clear();
    {
        // LongWork raises the reply limit to the stall limit while it lives and restores it when
        // destroyed; each change reaches an open backend as REPLYLIMIT.
        const DbConnection::LongWork work(&r.connection);
        QCOMPARE(r.connection.replyLimitSeconds(), stallLimit);
        {
            // Nested: the larger limit counts, the outer one holds again after.
            const DbConnection::LongWork longer(&r.connection, stallLimit * 2);
            QCOMPARE(r.connection.replyLimitSeconds(), stallLimit * 2);
        }
        QCOMPARE(r.connection.replyLimitSeconds(), stallLimit);
        // A reconnect inside the work hands the new backend the long limit.
        r.connection.close();
        r.connection.open();
    }
    QCOMPARE(r.connection.replyLimitSeconds(), replyLimit);
    const QString stall = QStringLiteral("REPLYLIMIT %1").arg(stallLimit);
    // Expected order: the limit on entering the work, the nested limit, its restore, the reconnect
    // with the stall limit reapplied just after OPEN, and the normal limit on leaving.
    QCOMPARE(r.log->trace, (QStringList{stall, QStringLiteral("REPLYLIMIT %1").arg(stallLimit * 2), stall,
                                        QStringLiteral("CLOSE"), QStringLiteral("OPEN"), stall,
                                        QStringLiteral("REPLYLIMIT %1").arg(replyLimit)}));
    // Without a connection the limits are only remembered.
    r.connection.close();
    r.log->trace.clear();
    {
        // An explicit seconds argument is used in place of the stall limit.
        const DbConnection::LongWork work(&r.connection, 30);
        QCOMPARE(r.connection.replyLimitSeconds(), 30);
    }
    QVERIFY(r.log->trace.isEmpty());
}

// Runs the tests with a non-GUI application object, whose event loop spy.wait() relies on in the
// events test.
QTEST_GUILESS_MAIN(TestDbAccessCore)
#include "tst_dbaccess_core.moc"
