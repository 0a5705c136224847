// The SQLite backend on real SQLCipher files, through the access layer's
// connection, query, transaction and script classes.
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Registers the error-kind enum with Qt's meta-type system, so that errorKinds_data can use it as
// a QTest column and errorKinds can read it back with QFETCH.
Q_DECLARE_METATYPE(TDBErrorKind)

namespace {

// The engine settings every connection gets, as name=value pairs separated by semicolons.
// openSettingsApplied reads them back: cache_size 20000, temp_store 1 for FILE, and page_size
// 4096.
const QString kAdvanced = QStringLiteral("page_size=4096;cache_size=20000;soft_heap_limit=1073741824;temp_store=FILE");

// A connection configured like the console's phrases file.
std::unique_ptr<DbConnection> connectionFor(const QString &path, const QString &password = QString(),
                                            const QString &openMode = QStringLiteral("CreateUTF8"),
                                            const QStringList &extra = {})
{
    // The caller owns the returned connection. It is not yet open, so each test calls open()
    // itself, which lets a test catch an error from open().
    auto c = std::make_unique<DbConnection>();
    ConnectionParams &p = c->params();
    p.add(QStringLiteral("DriverID"), QStringLiteral("SQLite"));
    p.add(QStringLiteral("Database"), path);
    p.add(QStringLiteral("OpenMode"), openMode);
    p.add(QStringLiteral("LoginPrompt"), QStringLiteral("False"));
    p.add(QStringLiteral("SQLiteAdvanced"), kAdvanced);
    // With an empty password neither Encrypt nor Password is set, and the file is a plain, unkeyed
    // SQLite file. openSettingsApplied depends on this for its page_size check.
    if (!password.isEmpty()) {
        p.add(QStringLiteral("Encrypt"), QStringLiteral("aes-ecb-256"));
        p.add(QStringLiteral("Password"), password);
    }
    // Each extra entry is one whole "Name=Value" line, for example "LockingMode=EXCLUSIVE" or
    // "BusyTimeout=0". It is added after the defaults above.
    for (const QString &l : extra)
        p.addLine(l);
    return c;
}

// The first value of a query. A read transaction that the query started is
// ended again, so that it holds no lock on the file.
QVariant scalar(DbConnection *c, const QString &sql)
{
    // A transaction object stands for the connection's single transaction, as transactions()
    // shows. If the caller already has one running, wasActive is true and the caller's transaction
    // is left alone. Committing it here would end the caller's work too.
    DbTransaction t(c);
    const bool wasActive = t.active();
    DbQuery q(c, &t);
    q.setSQL(sql);
    q.open();
    // An empty result gives a null QVariant instead of an error, so callers can test isNull().
    const QVariant v = q.eof() ? QVariant() : q.field(0);
    q.close();
    if (!wasActive)
        t.commit();
    return v;
}

// Runs a statement that returns no rows inside tx. If tx is not active, the statement starts it,
// and the transaction stays open until the caller commits or rolls back.
void exec(DbConnection *c, DbTransaction *tx, const QString &sql)
{
    DbQuery q(c, tx);
    q.setSQL(sql);
    q.execSQL();
}

// Returns the DbException that fn throws. If nothing is thrown, it returns a marker with kind
// ekOther and native code -1, so a test expecting a real error fails on its comparisons instead of
// passing silently. Exceptions of other types are not caught.
DbException errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbException &e) {
        return e;
    }
    return DbException(dtSQLite, QStringLiteral("no error"), TDBErrorKind::ekOther, -1);
}

} // namespace

// Each test builds its own files inside the temporary directory. Many tests reuse a file name, for
// example u.db in both unicodeText and untypedValueStorage.
class TestDbAccessSqlite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before every test function and before every data row. Each row therefore
    // starts with an empty directory, so CREATE TABLE never meets a table left by an earlier row.
    void init();

    void keyedFileNeedsKey_data();
    void keyedFileNeedsKey();
    void keyedFileReadByEngineClient();
    void openSettingsApplied();
    void readOnlyRefusesWrites();
    void exclusiveLockKeepsOthersOut();
    void blobRoundTrip_data();
    void blobRoundTrip();
    void unicodeText_data();
    void unicodeText();
    void dateTimeRoundTrip();
    void arrayExecution();
    void affectedRows();
    void errorKinds_data();
    void errorKinds();
    void userFunction();
    void untypedValueStorage_data();
    void untypedValueStorage();
    void transactions();
    void closeCommits();
    void scriptRun();
    void referencesEnforced();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Replacing the pointer in init destroys the previous QTemporaryDir, which by default deletes
    // that directory and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDbAccessSqlite::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDbAccessSqlite::keyedFileNeedsKey_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("readable");
    // The same key that wrote the file, so this is the only row that may read it.
    QTest::newRow("right key") << "?t3st{fileKey}#3" << true;
    QTest::newRow("no key") << "" << false;
    QTest::newRow("wrong key") << "?t3st{fileKey}#4" << false;
    // A key containing a single quote must reach the engine as just a wrong key. The test expects
    // the same "not a database" code 26, not a SQL syntax error.
    QTest::newRow("quote in key") << "it's" << false;
}

void TestDbAccessSqlite::keyedFileNeedsKey()
{
    QFETCH(QString, password);
    QFETCH(bool, readable);
    const QString file = path(QStringLiteral("phrases.db"));
    {
        // Writes the keyed file with the right key in an inner block. The connection is destroyed
        // there, so the raw-byte checks and the reopen below see the finished file.
        auto c = connectionFor(file, QStringLiteral("?t3st{fileKey}#3"));
        c->open();
        DbTransaction tx(c.get());
        exec(c.get(), &tx, QStringLiteral("CREATE TABLE data (id INTEGER PRIMARY KEY, txt TEXT)"));
        exec(c.get(), &tx, QStringLiteral("INSERT INTO data (txt) VALUES ('secret words')"));
        tx.commit();
    }
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // An unencrypted SQLite file begins with the text "SQLite format 3". With the key applied,
    // neither that header nor the stored text may appear in the raw bytes.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("secret words"));

    auto c = connectionFor(file, password);
    if (readable) {
        c->open();
        QCOMPARE(scalar(c.get(), QStringLiteral("SELECT txt FROM data")).toString(), QStringLiteral("secret words"));
        return;
    }
    // Every unreadable row must fail already in open(). The failure must be reported as an invalid
    // user or password, not as a general error.
    const DbException e = errorOf([&] { c->open(); });
    QCOMPARE(e.nativeCode(), 26); // SQLITE_NOTADB
    QCOMPARE(e.extendedCode(), 26);
    QCOMPARE(e.kind(), TDBErrorKind::ekUserPwdInvalid);
    // The error text must not echo the key that was tried.
    QVERIFY(!e.message().contains(password.isEmpty() ? QStringLiteral("\x01") : password));
    // After a failed open the connection must not report itself as connected.
    QVERIFY(!c->connected());
}

void TestDbAccessSqlite::keyedFileReadByEngineClient()
{
    const QString client = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (client.isEmpty())
        QSKIP("the sqlcipher command-line client is not installed");
    const QString file = path(QStringLiteral("p.db"));
    {
        auto c = connectionFor(file, QStringLiteral("?t3st{fileKey}#3"));
        c->open();
        DbTransaction tx(c.get());
        exec(c.get(), &tx, QStringLiteral("CREATE TABLE data (txt TEXT)"));
        // Nothing commits here explicitly. The client below can only read the row because leaving
        // the block commits the open transaction.
        exec(c.get(), &tx, QStringLiteral("INSERT INTO data VALUES ('Grüße')"));
    }
    // The key alone opens the file in the engine's own client.
    QProcess p;
    p.start(client, {file});
    QVERIFY(p.waitForStarted());
    p.write("PRAGMA key = '?t3st{fileKey}#3';\nSELECT txt FROM data;\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished());
    // The non-ASCII text must come back unchanged through the file and the client's UTF-8 output.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("Grüße"));
}

void TestDbAccessSqlite::openSettingsApplied()
{
    auto c = connectionFor(path(QStringLiteral("s.db")), QString(), QStringLiteral("CreateUTF8"),
                           {QStringLiteral("LockingMode=EXCLUSIVE")});
    c->open();
    // CreateUTF8 decides the text encoding of the new file.
    QCOMPARE(scalar(c.get(), QStringLiteral("PRAGMA encoding")).toString(), QStringLiteral("UTF-8"));
    QCOMPARE(scalar(c.get(), QStringLiteral("PRAGMA locking_mode")).toString(), QStringLiteral("exclusive"));
    QCOMPARE(scalar(c.get(), QStringLiteral("PRAGMA cache_size")).toInt(), 20000);
    QCOMPARE(scalar(c.get(), QStringLiteral("PRAGMA temp_store")).toInt(), 1); // FILE
    DbTransaction tx(c.get());
    exec(c.get(), &tx, QStringLiteral("CREATE TABLE t (a INTEGER)"));
    // The page size is read back only after the first table is committed and the file has really
    // been written.
    tx.commit();
    QCOMPARE(scalar(c.get(), QStringLiteral("PRAGMA page_size")).toInt(), 4096); // files without a key only
}

void TestDbAccessSqlite::readOnlyRefusesWrites()
{
    const QString file = path(QStringLiteral("ro.db"));
    {
        auto c = connectionFor(file, QStringLiteral("pw"));
        c->open();
        DbTransaction tx(c.get());
        exec(c.get(), &tx, QStringLiteral("CREATE TABLE t (a INTEGER)"));
        exec(c.get(), &tx, QStringLiteral("INSERT INTO t VALUES (1)"));
    } // the close commits
    // Reopens the file written in the block above with the same key, this time read-only.
    auto c = connectionFor(file, QStringLiteral("pw"), QStringLiteral("ReadOnly"));
    c->open();
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    DbTransaction tx(c.get());
    // Reading works, but any write on the read-only connection must fail with SQLITE_READONLY.
    const DbException e = errorOf([&] { exec(c.get(), &tx, QStringLiteral("INSERT INTO t VALUES (2)")); });
    QCOMPARE(e.nativeCode(), 8); // SQLITE_READONLY

    // A missing file is not created in read-only mode.
    auto missing = connectionFor(path(QStringLiteral("none.db")), QString(), QStringLiteral("ReadOnly"));
    QCOMPARE(errorOf([&] { missing->open(); }).nativeCode(), 14); // SQLITE_CANTOPEN
    QVERIFY(!QFile::exists(path(QStringLiteral("none.db"))));
}

void TestDbAccessSqlite::exclusiveLockKeepsOthersOut()
{
    const QString file = path(QStringLiteral("x.db"));
    // In exclusive locking mode, a connection keeps its file lock once it has written.
    auto first = connectionFor(file, QString(), QStringLiteral("CreateUTF8"), {QStringLiteral("LockingMode=EXCLUSIVE")});
    first->open();
    DbTransaction tx(first.get());
    exec(first.get(), &tx, QStringLiteral("CREATE TABLE t (a INTEGER)"));
    tx.commit(); // the exclusive lock stays after the first write
    // BusyTimeout=0 makes the second connection fail at once instead of waiting for the lock.
    auto second = connectionFor(file, QString(), QStringLiteral("CreateUTF8"), {QStringLiteral("BusyTimeout=0")});
    // Depending on when the lock is hit, the failure can come from open() or from the first read,
    // so both are inside errorOf.
    const DbException e = errorOf([&] {
        second->open();
        scalar(second.get(), QStringLiteral("SELECT count(*) FROM t"));
    });
    QCOMPARE(e.nativeCode(), 5); // SQLITE_BUSY
    // A busy file is reported as ekRecordLocked, so callers can treat it as a lock conflict.
    QCOMPARE(e.kind(), TDBErrorKind::ekRecordLocked);
}

void TestDbAccessSqlite::blobRoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    // All 256 byte values, including zero bytes, which would cut short a value handled as a C
    // string.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // Three megabytes covers many 4096-byte pages, so the blob spans overflow pages.
    QByteArray big(3 * 1024 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 3);
    QTest::newRow("every byte") << all;
    QTest::newRow("3 MB") << big;
    // An empty but non-null array must still be stored as a blob of length 0, not as NULL.
    QTest::newRow("empty") << QByteArray("");
}

void TestDbAccessSqlite::blobRoundTrip()
{
    QFETCH(QByteArray, data);
    auto c = connectionFor(path(QStringLiteral("b.db")), QStringLiteral("k"));
    c->open();
    DbTransaction tx(c.get());
    exec(c.get(), &tx, QStringLiteral("CREATE TABLE b (id INTEGER, data BLOB)"));
    DbQuery q(c.get(), &tx);
    q.setSQL(QStringLiteral("INSERT INTO b (id, data) VALUES (1, :data)"));
    // Bound explicitly as a blob. The typeof check below proves it was not stored as text.
    q.paramByName(QStringLiteral("data")).setAsBlob(data);
    q.execSQL();
    tx.commit();
    // The same query object is reused with new SQL after the commit.
    q.setSQL(QStringLiteral("SELECT data, typeof(data) AS t, length(data) AS n FROM b"));
    q.open();
    QCOMPARE(q.asString(QStringLiteral("t")), QStringLiteral("blob"));
    QCOMPARE(q.asInteger(QStringLiteral("n")), data.size());
    // Looked up as "DATA" although it was selected as "data". The test relies on field lookup by
    // name ignoring case.
    QCOMPARE(q.asBlob(QStringLiteral("DATA")), data);
}

void TestDbAccessSqlite::unicodeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("memo");
    QTest::newRow("umlauts") << QStringLiteral("Grüße aus Köln") << false;
    QTest::newRow("cjk and emoji memo") << QStringLiteral("漢字かな 😀 \u00e9") << true;
    QTest::newRow("quotes") << QStringLiteral("it's \"so\" ; --") << false;
    // An empty, non-null string must be stored as '' and not as NULL, which the nullflag column
    // checks.
    QTest::newRow("empty, not null") << QString(QLatin1String("")) << false;
    // 100000 copies of one symbol, bound as a memo, to test long text.
    QTest::newRow("long memo") << QString(100000, QChar(0x263A)) << true;
}

void TestDbAccessSqlite::unicodeText()
{
    QFETCH(QString, text);
    QFETCH(bool, memo);
    auto c = connectionFor(path(QStringLiteral("u.db")));
    c->open();
    DbTransaction tx(c.get());
    exec(c.get(), &tx, QStringLiteral("CREATE TABLE u (s TEXT)"));
    DbQuery q(c.get(), &tx);
    q.setSQL(QStringLiteral("INSERT INTO u VALUES (:s)"));
    if (memo)
        q.paramByName(QStringLiteral("s")).setAsMemo(text);
    else
        q.paramByName(QStringLiteral("s")).setAsWideString(text);
    q.execSQL();
    q.setSQL(QStringLiteral("SELECT s, length(s) AS n, s IS NULL AS nullflag FROM u"));
    q.open();
    QCOMPARE(q.asString(QStringLiteral("s")), text);
    // For the CJK and emoji row there are 8 characters. QString counts 9 units because the emoji
    // takes a surrogate pair, so the expected count uses toUcs4().
    QCOMPARE(q.asInteger(QStringLiteral("n")), text.toUcs4().size()); // stored as characters, not bytes
    QCOMPARE(q.asInteger(QStringLiteral("nullflag")), 0);
}

void TestDbAccessSqlite::dateTimeRoundTrip()
{
    auto c = connectionFor(path(QStringLiteral("d.db")));
    c->open();
    DbTransaction tx(c.get());
    exec(c.get(), &tx, QStringLiteral("CREATE TABLE d (t DATETIME)"));
    // The 250 milliseconds must survive the round trip as well.
    const QDateTime when(QDate(2026, 12, 13), QTime(18, 30, 5, 250));
    DbQuery q(c.get(), &tx);
    q.setSQL(QStringLiteral("INSERT INTO d VALUES (:t)"));
    q.paramByName(QStringLiteral("t")).setAsDateTime(when);
    q.execSQL();
    q.setSQL(QStringLiteral("SELECT t, date(t) AS day FROM d"));
    q.open();
    QCOMPARE(q.asDateTime(QStringLiteral("t")), when);
    // SQLite's date() can only parse the value if the layer stored it in a form the engine
    // understands.
    QCOMPARE(q.asString(QStringLiteral("day")), QStringLiteral("2026-12-13"));
}

void TestDbAccessSqlite::arrayExecution()
{
    auto c = connectionFor(path(QStringLiteral("a.db")), QStringLiteral("k"));
    c->open();
    DbTransaction tx(c.get());
    exec(c.get(), &tx, QStringLiteral("CREATE TABLE a (n INTEGER, s TEXT)"));
    DbQuery q(c.get(), &tx);
    FetchOptions o;
    o.arrayDmlSize = 1000;
    // The fetch options must be set before the array values are filled in.
    q.setFetchOptions(o);
    q.setSQL(QStringLiteral("INSERT INTO a (n, s) VALUES (:n, :s)"));
    // The text parameter's type is fixed before the array values are set.
    q.paramByName(QStringLiteral("s")).setDataType(TParamType::WideString);
    const int rows = 2500;
    for (int i = 0; i < rows; ++i) {
        q.paramByName(QStringLiteral("n")).setArrayValue(i, i);
        q.paramByName(QStringLiteral("s")).setArrayValue(i, QStringLiteral("r%1").arg(i));
    }
    // Execution starts at array index 100, so 2500 - 100 = 2400 rows are inserted. The lowest n
    // stored is therefore 100, and the last row, index 2499, is present.
    q.execute(rows, 100);
    QCOMPARE(q.rowsAffected(), qint64(rows - 100));
    tx.commit();
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT count(*) FROM a")).toInt(), rows - 100);
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT min(n) FROM a")).toInt(), 100);
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT s FROM a WHERE n = 2499")).toString(), QStringLiteral("r2499"));
}

void TestDbAccessSqlite::affectedRows()
{
    auto c = connectionFor(path(QStringLiteral("r.db")));
    c->open();
    DbTransaction tx(c.get());
    exec(c.get(), &tx, QStringLiteral("CREATE TABLE r (n INTEGER)"));
    // The recursive CTE inserts the numbers 1 to 20, one row each.
    exec(c.get(), &tx, QStringLiteral("INSERT INTO r WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                      "WHERE x < 20) SELECT x FROM c"));
    DbQuery q(c.get(), &tx);
    q.setSQL(QStringLiteral("UPDATE r SET n = n * 10 WHERE n <= :limit"));
    q.paramByName(QStringLiteral("limit")).setAsInteger(7);
    q.execSQL();
    // Rows 1 to 7 match and become 10, 20, ..., 70, so the count is 7.
    QCOMPARE(q.rowsAffected(), 7);
    q.setSQL(QStringLiteral("CREATE INDEX r_n ON r (n)")); // no stale count after DDL
    q.execSQL();
    QCOMPARE(q.rowsAffected(), 0);
    q.setSQL(QStringLiteral("DELETE FROM r WHERE n > 20"));
    q.execSQL();
    // After the update, only 30, 40, 50, 60 and 70 are above 20, since 8 to 20 are not. That gives
    // 5 rows.
    QCOMPARE(q.rowsAffected(), 5);
}

void TestDbAccessSqlite::errorKinds_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<TDBErrorKind>("kind");
    QTest::addColumn<int>("native");
    QTest::addColumn<int>("extended");
    // Id 1 already exists. The native code is SQLite's constraint code 19, and 1555 is its
    // extended primary-key code.
    QTest::newRow("primary key") << "INSERT INTO p VALUES (1, 'x', NULL)" << TDBErrorKind::ekUKViolated << 19 << 1555;
    // A new id but a duplicate 'a' in the UNIQUE column, so the extended code is SQLite's
    // unique-constraint code 2067.
    QTest::newRow("unique") << "INSERT INTO p VALUES (2, 'a', NULL)" << TDBErrorKind::ekUKViolated << 19 << 2067;
    // Parent 99 does not exist, so the extended code is SQLite's foreign-key code 787. This only
    // fails because errorKinds switches foreign keys on.
    QTest::newRow("foreign key") << "INSERT INTO p VALUES (3, 'y', 99)" << TDBErrorKind::ekFKViolated << 19 << 787;
    QTest::newRow("no table") << "SELECT * FROM nothere" << TDBErrorKind::ekObjNotExists << 1 << 1;
    QTest::newRow("no column") << "SELECT nocol FROM p" << TDBErrorKind::ekObjNotExists << 1 << 1;
    // A syntax error only has the generic SQLite error code 1, so it maps to ekOther.
    QTest::newRow("syntax") << "SELEKT 1" << TDBErrorKind::ekOther << 1 << 1;
}

void TestDbAccessSqlite::errorKinds()
{
    QFETCH(QString, sql);
    QFETCH(TDBErrorKind, kind);
    QFETCH(int, native);
    QFETCH(int, extended);
    auto c = connectionFor(path(QStringLiteral("e.db")), QString(), QStringLiteral("CreateUTF8"),
                           {QStringLiteral("SQLiteAdvanced=foreign_keys=ON")});
    c->open();
    DbTransaction tx(c.get());
    exec(c.get(), &tx, QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY, u TEXT UNIQUE, parent INTEGER "
                                      "REFERENCES p (id))"));
    exec(c.get(), &tx, QStringLiteral("INSERT INTO p VALUES (1, 'a', NULL)"));
    int hooked = 0;
    // The hook must run exactly once for each failure. With the hook returning false, the
    // exception still reaches the caller, and errorOf receives it.
    c->setErrorHook([&](const DbException &) {
        ++hooked;
        return false;
    });
    const DbException e = errorOf([&] { exec(c.get(), &tx, sql); });
    QCOMPARE(e.kind(), kind);
    QCOMPARE(e.nativeCode(), native);
    QCOMPARE(e.extendedCode(), extended);
    QCOMPARE(e.backend(), dtSQLite);
    QCOMPARE(hooked, 1);
}

void TestDbAccessSqlite::userFunction()
{
    auto c = connectionFor(path(QStringLiteral("f.db")));
    c->open();
    // Registered in upper case but called in lower case below, because SQLite function names
    // ignore case.
    c->registerFunction(QStringLiteral("REVERSE_TXT"), [](const QVariant &v) -> QVariant {
        // NULL in gives NULL out, so the query's result is a null QVariant.
        if (v.isNull())
            return QVariant();
        QString s = v.toString();
        std::reverse(s.begin(), s.end());
        return s;
    });
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT reverse_txt('abc')")).toString(), QStringLiteral("cba"));
    QVERIFY(scalar(c.get(), QStringLiteral("SELECT reverse_txt(NULL)")).isNull());
    c->registerFunction(QStringLiteral("FAILS"), [](const QVariant &) -> QVariant {
        throw std::runtime_error("conversion failed");
    });
    // A C++ exception thrown inside the function must come back out of the query as a DbException
    // that carries the original text.
    QVERIFY(errorOf([&] { scalar(c.get(), QStringLiteral("SELECT fails(1)")); }).message().contains("conversion failed"));
    c->unregisterFunction(QStringLiteral("REVERSE_TXT"));
    const DbException e = errorOf([&] { scalar(c.get(), QStringLiteral("SELECT reverse_txt('abc')")); });
    // After unregistering, the engine reports an unknown function, which the layer classifies as a
    // missing object.
    QCOMPARE(e.kind(), TDBErrorKind::ekObjNotExists);
}

void TestDbAccessSqlite::untypedValueStorage_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("storage"); // typeof() of the value as parameter and as function result

    QTest::newRow("int") << QVariant(42) << "integer";
    QTest::newRow("bool") << QVariant(true) << "integer";
    QTest::newRow("64-bit") << QVariant(qint64(1) << 40) << "integer";
    // An unsigned short is stored as an integer, like the signed types.
    QTest::newRow("unsigned short") << QVariant::fromValue(ushort(7)) << "integer";
    QTest::newRow("double") << QVariant(2.5) << "real";
    QTest::newRow("float") << QVariant(1.5f) << "real";
    QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02", 2)) << "blob";
    QTest::newRow("string") << QVariant(QStringLiteral("abc")) << "text";
    // Dates and times have no storage class of their own in SQLite, so they are stored as text.
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << "text";
    QTest::newRow("time") << QVariant(QTime(12, 34, 56)) << "text";
    // Unlike the other engines, SQLite keeps a char as its text.
    QTest::newRow("char") << QVariant::fromValue(char('A')) << "text";
    // An unsigned char is kept as its text as well, like char above.
    QTest::newRow("unsigned char") << QVariant::fromValue(uchar('B')) << "text";
}

void TestDbAccessSqlite::untypedValueStorage()
{
    QFETCH(QVariant, value);
    QFETCH(QString, storage);

    auto c = connectionFor(path(QStringLiteral("u.db")));
    c->open();
    DbTransaction t(c.get());
    DbQuery q(c.get(), &t);
    // typeof(:v) shows which storage class the layer chose when binding an untyped QVariant.
    q.setSQL(QStringLiteral("SELECT typeof(:v)"));
    q.paramByName(QStringLiteral("v")).setValue(value);
    q.open();
    QCOMPARE(q.field(0).toString(), storage);
    q.close();
    t.commit();

    // The lambda holds its own copy of the row's value and returns it for any argument. This
    // checks that function results follow the same mapping as parameters.
    c->registerFunction(QStringLiteral("THE_VALUE"), [value](const QVariant &) { return value; });
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT typeof(the_value(1))")).toString(), storage);
}

void TestDbAccessSqlite::transactions()
{
    const QString file = path(QStringLiteral("t.db"));
    auto c = connectionFor(file);
    c->open();
    DbTransaction tx(c.get());
    // Two objects on one connection share its single transaction, so whatever one does, the other
    // sees.
    DbTransaction tx2(c.get());
    exec(c.get(), &tx, QStringLiteral("CREATE TABLE t (a INTEGER)"));
    tx.commit();
    auto other = connectionFor(file);
    other->open();

    // Executing through an inactive transaction starts it implicitly.
    exec(c.get(), &tx, QStringLiteral("INSERT INTO t VALUES (1)"));
    QVERIFY(tx.active());
    QVERIFY(tx2.active()); // one transaction per connection
    // The second connection does not see the uncommitted row.
    QCOMPARE(scalar(other.get(), QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    tx.commit();
    QVERIFY(!tx2.active());
    QCOMPARE(scalar(other.get(), QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);

    exec(c.get(), &tx, QStringLiteral("INSERT INTO t VALUES (2)"));
    // Rolling back discards row 2, so one row remains.
    tx.rollback();
    QVERIFY(!tx.active());
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);

    // Explicit start, and a commit while a reader is still open.
    tx.startTransaction();
    QVERIFY(tx.active());
    DbQuery reader(c.get(), &tx);
    reader.setSQL(QStringLiteral("SELECT a FROM t"));
    reader.open();
    exec(c.get(), &tx, QStringLiteral("INSERT INTO t VALUES (3)"));
    // Committing must succeed while a reader opened in the same transaction is still open. The
    // other connection then sees rows 1 and 3.
    tx.commit();
    QCOMPARE(scalar(other.get(), QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
}

void TestDbAccessSqlite::closeCommits()
{
    const QString file = path(QStringLiteral("c.db"));
    {
        auto c = connectionFor(file, QStringLiteral("k"));
        c->open();
        DbTransaction tx(c.get());
        exec(c.get(), &tx, QStringLiteral("CREATE TABLE t (a INTEGER)"));
        exec(c.get(), &tx, QStringLiteral("INSERT INTO t VALUES (1)"));
        DbQuery open(c.get(), &tx);
        open.setSQL(QStringLiteral("SELECT a FROM t"));
        open.open();
        // Closing with an uncommitted insert and an open query commits the insert and deactivates
        // both. The reopen below counts that row.
        c->close();
        QVERIFY(!tx.active());
        QVERIFY(!open.active());
    }
    auto c = connectionFor(file, QStringLiteral("k"));
    c->open();
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
}

void TestDbAccessSqlite::scriptRun()
{
    auto c = connectionFor(path(QStringLiteral("sc.db")), QStringLiteral("k"));
    c->open();
    DbTransaction tx(c.get());
    DbScript script(c.get(), &tx);
    // Semicolons appear inside the trigger body, a block comment and string literals, and there is
    // a doubled quote. Splitting at every semicolon would break these statements; the counts below
    // confirm the script was split correctly.
    script.setText(QStringLiteral(
        "-- statistics schema\n"
        "CREATE TABLE stats (id INTEGER PRIMARY KEY, note TEXT);\n"
        "CREATE TABLE log (msg TEXT);\n"
        "CREATE TRIGGER stats_ai AFTER INSERT ON stats BEGIN\n"
        "  INSERT INTO log VALUES ('added; ' || NEW.note);\n"
        "END;\n"
        "/* a comment; with a separator */\n"
        "INSERT INTO stats (note) VALUES ('one;two');\n"
        "INSERT INTO stats (note) VALUES ('it''s');\n"));
    script.execute();
    QVERIFY(!tx.active()); // committed at the end
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT count(*) FROM stats")).toInt(), 2);
    QCOMPARE(scalar(c.get(), QStringLiteral("SELECT msg FROM log ORDER BY rowid")).toString(),
             QStringLiteral("added; one;two"));

    // The first statement is valid and the second names a missing table. The failure must surface
    // as a DbException of kind ekObjNotExists.
    script.setText(QStringLiteral("INSERT INTO stats (note) VALUES ('x');\nINSERT INTO nothere VALUES (1);\n"));
    const DbException e = errorOf([&] { script.execute(); });
    QCOMPARE(e.kind(), TDBErrorKind::ekObjNotExists);
}

// Every connection enforces the declared references, keyed or not: a
// deletion takes its ON DELETE CASCADE rows along, a row that refers to
// nothing is refused. Switching them off takes effect even through a query
// with a transaction, which SQLite would otherwise ignore the pragma in.
void TestDbAccessSqlite::referencesEnforced()
{
    // Runs once for a plain file and once for a keyed file, named fk.db and fkk.db.
    for (const QString &key : {QString(), QStringLiteral("k")}) {
        auto c = connectionFor(path(QStringLiteral("fk%1.db").arg(key)), key);
        c->open();
        // Foreign keys are on without any extra connection line, unlike the explicit setting in
        // errorKinds.
        QCOMPARE(scalar(c.get(), QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        DbTransaction tx(c.get());
        exec(c.get(), &tx, QStringLiteral("CREATE TABLE entry (hid INTEGER PRIMARY KEY)"));
        exec(c.get(), &tx, QStringLiteral("CREATE TABLE text (hid INTEGER REFERENCES entry (hid) ON DELETE CASCADE)"));
        exec(c.get(), &tx, QStringLiteral("INSERT INTO entry VALUES (1)"));
        exec(c.get(), &tx, QStringLiteral("INSERT INTO text VALUES (1)"));
        exec(c.get(), &tx, QStringLiteral("DELETE FROM entry"));
        tx.commit();
        QCOMPARE(scalar(c.get(), QStringLiteral("SELECT count(*) FROM text")).toInt(), 0);
        QCOMPARE(errorOf([&] { exec(c.get(), &tx, QStringLiteral("INSERT INTO text VALUES (2)")); }).kind(),
                 TDBErrorKind::ekFKViolated);
        tx.rollback();

        exec(c.get(), &tx, QStringLiteral("PRAGMA foreign_keys = OFF"));
        QVERIFY(!tx.active());
        exec(c.get(), &tx, QStringLiteral("INSERT INTO text VALUES (2)"));
        tx.commit();
        QCOMPARE(scalar(c.get(), QStringLiteral("SELECT count(*) FROM text")).toInt(), 1);
    }
}

// The test runs with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestDbAccessSqlite)
#include "tst_dbaccess_sqlite.moc"
