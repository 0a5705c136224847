// The Firebird backend against the real engine: the test server (ZUB_TEST_FB_*
// variables, files under $ZUB_TEST_FB_DATA) and the embedded engine (a path
// without server part, opened in-process).

#include "DbBackend.h"
#include "DbConnection.h"
#include "DbEventAlerter.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"
#include "FirebirdBackend.h"
#include "FirebirdUserAdmin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <mutex>
#include <optional>

namespace {

// An unset variable gives an empty string, which every caller here takes to mean "not configured".
QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// Server cases need only the host and the data folder. User and password may be unset, and
// openFailures then supplies a user and password of its own.
bool haveServer()
{
    return !env("ZUB_TEST_FB_HOST").isEmpty() && !env("ZUB_TEST_FB_DATA").isEmpty();
}

// Calls fn and returns the DbException it throws, or nullopt when fn returns normally. Other
// exception types pass on to the test framework. Callers test the optional as a boolean (did it
// fail) and read kind, nativeCode and message from it.
template <typename F>
std::optional<DbException> failure(F fn)
{
    try {
        fn();
    } catch (const DbException &e) {
        return e;
    }
    return std::nullopt;
}

// Prepares and runs one statement in transaction t and ignores any result set. When affected is
// given, it receives rowsAffected after the execute. The statement object is destroyed on return,
// so nothing stays open on t.
void exec(DbBackend *b, BackendTransaction *t, const QString &sql, const QList<BoundValue> &values = {},
          qint64 *affected = nullptr)
{
    auto s = b->createStatement(t);
    s->prepare(sql);
    s->execute(values);
    if (affected)
        *affected = s->rowsAffected();
}

// Collects the whole result set, one QVariantList of columnCount values per successful fetch. No
// rows gives an empty list. Callers use value(0).value(0), which then yields a null QVariant
// instead of going out of range.
QList<QVariantList> rows(DbBackend *b, BackendTransaction *t, const QString &sql, const QList<BoundValue> &values = {})
{
    auto s = b->createStatement(t);
    s->prepare(sql);
    s->execute(values);
    QList<QVariantList> out;
    while (s->fetch()) {
        QVariantList r;
        for (int i = 0; i < s->columnCount(); ++i)
            r.append(s->value(i));
        out.append(r);
    }
    return out;
}

// Auto leaves the parameter type to the backend. The round trip passes WideString, Memo, Blob or
// DateTime explicitly where the target column needs one.
BoundValue bv(const QVariant &v, TParamType type = TParamType::Auto)
{
    return BoundValue{type, v};
}

} // namespace

// Tests run against two databases built once in initTestCase: a file in m_tmp opened in-process,
// and, when haveServer, a per-process file on the test server. Data-driven cases take their rows
// from locations() and skip the server row when it is not configured, so the embedded row always
// runs.
class TestDbAccessFirebird : public QObject
{
    Q_OBJECT

private:
    // Holds the embedded database and the script database. Both go away with the folder when the
    // test object is destroyed.
    QTemporaryDir m_tmp;
    // Named with the process id, so concurrent runs do not share a file. Stays empty without a
    // server, and cleanupTestCase relies on that to skip the removal.
    QString m_serverFile; // on the server
    QString m_embeddedFile;

    // Parameters for a location: "server" (TCP to the test server) or "embedded".
    ConnectionParams params(const QString &where, const QString &file = QString()) const
    {
        ConnectionParams p;
        p.add(QStringLiteral("DriverID"), QStringLiteral("FB"));
        if (where == QLatin1String("server")) {
            p.add(QStringLiteral("Server"), env("ZUB_TEST_FB_HOST"));
            p.add(QStringLiteral("Database"), file.isEmpty() ? m_serverFile : file);
            p.add(QStringLiteral("User_Name"), env("ZUB_TEST_FB_USER"));
            p.add(QStringLiteral("Password"), env("ZUB_TEST_FB_PASSWORD"));
            // Passed only for the server location, so only the TCP connections get a login
            // timeout.
            p.add(QStringLiteral("LoginTimeout"), QStringLiteral("3"));
        } else {
            // The embedded location gives no user name or password. It asks for operating-system
            // authentication instead.
            p.add(QStringLiteral("Database"), file.isEmpty() ? m_embeddedFile : file);
            p.add(QStringLiteral("OSAuthent"), QStringLiteral("Yes"));
        }
        return p;
    }

    // Items from extra are added after the location's own items; role() uses this to add RoleName.
    // A failed open throws out of this function and fails the calling test.
    std::unique_ptr<DbBackend> connect(const QString &where, const ConnectionParams &extra = {})
    {
        auto b = DbBackend::create(dtFirebird);
        ConnectionParams p = params(where);
        for (const auto &item : extra.items())
            p.add(item.first, item.second);
        b->open(p);
        return b;
    }

    // Gives each location-driven test one row per location, so the test output names the engine
    // that failed.
    void locations()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("server") << QStringLiteral("server");
        QTest::newRow("embedded") << QStringLiteral("embedded");
    }

    // Only server rows can skip. The message says how to start the servers.
    void skipWithoutServer(const QString &where)
    {
        if (where == QLatin1String("server") && !haveServer())
            QSKIP("ZUB_TEST_FB_* not set (scripts/test-servers.sh start)");
    }

    // executeScriptCommand runs the CREATE DATABASE and leaves the backend open on the new file,
    // which the isOpen check confirms. The schema every later test uses is then built on that same
    // connection.
    void createDatabase(const QString &where, const QString &file)
    {
        auto b = DbBackend::create(dtFirebird);
        ConnectionParams p = params(where, file);
        // Single quotes in the path are doubled for the SQL literal: /d/o'neil.fdb becomes
        // '/d/o''neil.fdb'.
        const QString stmt = QStringLiteral("CREATE DATABASE '%1' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8")
                                 .arg(QString(file).replace(QLatin1String("'"), QLatin1String("''")));
        QVERIFY(b->executeScriptCommand(stmt, p));
        QVERIFY(b->isOpen());
        auto t = b->createTransaction({});
        exec(b.get(), t.get(),
             QStringLiteral("CREATE TABLE items (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(100), "
                            "memo BLOB SUB_TYPE TEXT, data BLOB SUB_TYPE BINARY, amount NUMERIC(10,2), "
                            "big BIGINT, ratio DOUBLE PRECISION, stamp TIMESTAMP, due DATE, flag BOOLEAN, "
                            "code CHAR(3))"));
        // parts.item_id references items, which the foreign-key row of statementErrors depends on.
        exec(b.get(), t.get(),
             QStringLiteral("CREATE TABLE parts (id INTEGER NOT NULL PRIMARY KEY, "
                            "item_id INTEGER REFERENCES items(id))"));
        // role() connects with RoleName ZUBUSER, so this role must exist and, on the server, be
        // granted to the test user.
        exec(b.get(), t.get(), QStringLiteral("CREATE ROLE ZUBUSER"));
        t->commit();
        // The GRANT runs on t after its commit, so a committed transaction object takes the next
        // statement in a new transaction. The grant is made only on the server, the one location
        // where role() connects.
        if (where == QLatin1String("server")) {
            exec(b.get(), t.get(), QStringLiteral("GRANT ZUBUSER TO %1").arg(env("ZUB_TEST_FB_USER")));
            t->commit();
        }
        b->close();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // m_tmp must be valid before any file path inside it is built.
        QVERIFY(m_tmp.isValid());
        m_embeddedFile = m_tmp.filePath(QStringLiteral("embedded.fdb"));
        createDatabase(QStringLiteral("embedded"), m_embeddedFile);
        QVERIFY(QFile::exists(m_embeddedFile));
        // Without a server, m_serverFile stays empty and no server database is made.
        if (haveServer()) {
            // ZUB_TEST_FB_DATA serves both as the server's path for the file and as a folder this
            // process can reach directly, as the local QFile::remove shows.
            m_serverFile = QDir(env("ZUB_TEST_FB_DATA"))
                               .filePath(QStringLiteral("tst_dbaccess_fb_%1.fdb").arg(QCoreApplication::applicationPid()));
            // A file left by an earlier run with the same process id is removed, so CREATE
            // DATABASE starts with no file.
            QFile::remove(m_serverFile);
            createDatabase(QStringLiteral("server"), m_serverFile);
        }
    }

    // The embedded file goes with m_tmp; only the server file needs an explicit removal.
    void cleanupTestCase()
    {
        if (!m_serverFile.isEmpty())
            QFile::remove(m_serverFile);
    }

    // A 0 page size or an empty string means the clause was absent. The rows cover these cases:
    // 'it''s' unquotes to it's; keywords in any case; an optional '=' after page_size; a trailing
    // semicolon; comments before the statement; CREATE SCHEMA as the same statement; and a quoted
    // path spread over several lines. Statements that merely contain the words return false.
    void parseCreateDatabase_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("isCreate");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QString>("charset");
        QTest::newRow("plain") << "CREATE DATABASE '/d/x.fdb'" << true << "/d/x.fdb" << "" << "" << 0 << "";
        QTest::newRow("full") << "create database 'srv:/d/x.fdb' user 'SYSDBA' password 'it''s' page_size = 16384 "
                                 "default character set UTF8;"
                              << true << "srv:/d/x.fdb" << "SYSDBA" << "it's" << 16384 << "UTF8";
        QTest::newRow("after comments") << "-- the file\n/* x */ CREATE DATABASE '/d/x.fdb'" << true << "/d/x.fdb" << ""
                                        << "" << 0 << "";
        QTest::newRow("schema, lines") << "CREATE SCHEMA\n  '/d/o''neil.fdb'\n  PAGE_SIZE 4096" << true
                                       << "/d/o'neil.fdb" << "" << "" << 4096 << "";
        QTest::newRow("other statement") << "CREATE TABLE x (a INTEGER)" << false << "" << "" << "" << 0 << "";
        QTest::newRow("select") << "SELECT 'CREATE DATABASE' FROM RDB$DATABASE" << false << "" << "" << "" << 0 << "";
    }

    // When the function returns false, cd is not checked, since a non-create statement fills no
    // fields.
    void parseCreateDatabase()
    {
        QFETCH(QString, statement);
        QFETCH(bool, isCreate);
        FirebirdBackend::CreateDatabase cd;
        QCOMPARE(FirebirdBackend::parseCreateDatabase(statement, &cd), isCreate);
        if (!isCreate)
            return;
        QTEST(cd.path, "path");
        QTEST(cd.user, "user");
        QTEST(cd.password, "password");
        QTEST(cd.pageSize, "pageSize");
        QTEST(cd.charset, "charset");
    }

    // These statements begin like CREATE DATABASE but are malformed. Unlike the rows in
    // parseCreateDatabase_data that return false, they throw ekInvalidParams.
    void parseCreateDatabaseRejectsBrokenStatements_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("unquoted path") << "CREATE DATABASE /d/x.fdb";
        QTest::newRow("open quote") << "CREATE DATABASE '/d/x.fdb";
        QTest::newRow("page size word") << "CREATE DATABASE '/d/x.fdb' PAGE_SIZE big";
        QTest::newRow("unknown clause") << "CREATE DATABASE '/d/x.fdb' FROBNICATE";
    }

    void parseCreateDatabaseRejectsBrokenStatements()
    {
        QFETCH(QString, statement);
        FirebirdBackend::CreateDatabase cd;
        const auto e = failure([&] { FirebirdBackend::parseCreateDatabase(statement, &cd); });
        QVERIFY(e);
        QCOMPARE(e->kind(), TDBErrorKind::ekInvalidParams);
    }

    // server: empty keeps the configured host, "-" clears it so the embedded engine is used,
    // anything else replaces it. In file, @data and @tmp are expanded in openFailures. An empty
    // file selects m_serverFile, which only the wrong-password row uses.
    void openFailures_data()
    {
        QTest::addColumn<bool>("needsServer");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("file");     // empty: the test database
        QTest::addColumn<QString>("password"); // empty: the right one
        QTest::addColumn<TDBErrorKind>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("wrong password") << true << "" << "" << "wrong-Pa55" << TDBErrorKind::ekUserPwdInvalid
                                        << 335544472;
        QTest::newRow("missing file on server") << true << "" << "@data/missing.fdb" << ""
                                                << TDBErrorKind::ekOther << 335544344;
        QTest::newRow("missing file embedded") << false << "-" << "@tmp/missing.fdb" << ""
                                               << TDBErrorKind::ekOther << 335544344;
        QTest::newRow("server down") << false << "127.0.0.1/3999" << "/tmp/any.fdb" << ""
                                     << TDBErrorKind::ekServerGone << 335544721;
    }

    void openFailures()
    {
        QFETCH(bool, needsServer);
        QFETCH(QString, server);
        QFETCH(QString, file);
        QFETCH(QString, password);
        // The embedded-missing-file and server-down rows run even without a server, because they
        // never contact the configured one.
        if (needsServer && !haveServer())
            QSKIP("ZUB_TEST_FB_* not set");
        // A file that is missing in a folder that exists.
        file.replace(QLatin1String("@data"), env("ZUB_TEST_FB_DATA")).replace(QLatin1String("@tmp"), m_tmp.path());
        // The server parameters are the starting point for every row and are then edited. This
        // keeps LoginTimeout for the server-down row, which gives an explicit host and port.
        ConnectionParams p = params(QStringLiteral("server"), file);
        if (!server.isEmpty())
            p.set(QStringLiteral("Server"), server == QLatin1String("-") ? QString() : server);
        // When the configured user is not used or not set, a fixed user name and password go in,
        // so every row opens with some credentials.
        if (server == QLatin1String("-") || env("ZUB_TEST_FB_USER").isEmpty()) {
            p.set(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
            p.set(QStringLiteral("Password"), QStringLiteral("whatever"));
        }
        if (!password.isEmpty())
            p.set(QStringLiteral("Password"), password);
        auto b = DbBackend::create(dtFirebird);
        const auto e = failure([&] { b->open(p); });
        QVERIFY(e);
        QTEST(e->kind(), "kind");
        QTEST(e->nativeCode(), "code");
        QVERIFY(!e->message().isEmpty());
        // The message must not contain the password that was sent, for example wrong-Pa55 in the
        // first row.
        QVERIFY(!e->message().contains(p.value(QStringLiteral("Password"))));
        // A failed open leaves the backend closed.
        QVERIFY(!b->isOpen());
    }

    void roundTrip_data() { locations(); }
    void roundTrip()
    {
        QFETCH(QString, where);
        skipWithoutServer(where);
        auto b = connect(where);
        auto t = b->createTransaction({});

        // The text includes Greek, Japanese and a character outside the Basic Multilingual Plane,
        // so UTF-8 and surrogate pairs both travel through VARCHAR.
        const QString unicode = QStringLiteral("Grüße, Ωμέγα, 日本語 \U0001F600");
        QString memo;
        // About 20000 lines of non-ASCII text, far more than a VARCHAR holds, so the text blob
        // path is used.
        for (int i = 0; i < 20000; ++i)
            memo += QStringLiteral("Zeile %1 äöü ✓\n").arg(i);
        QByteArray binary;
        // 100000 bytes cycling through all 256 values, including zero bytes, check that the binary
        // blob is not treated as text.
        for (int i = 0; i < 100000; ++i)
            binary.append(char(i % 256));
        // A leap day with milliseconds checks the date arithmetic and the sub-second part of
        // TIMESTAMP.
        const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58, 123));

        qint64 affected = -1;
        // 9007199254740993 is 2^53 + 1, which a double cannot represent, so an exact read-back
        // shows that BIGINT travels as an integer.
        exec(b.get(), t.get(),
             QStringLiteral("INSERT INTO items (id, name, memo, data, amount, big, ratio, stamp, due, flag, code) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {bv(1), bv(unicode, TParamType::WideString), bv(memo, TParamType::Memo), bv(binary, TParamType::Blob),
              bv(12.34), bv(Q_INT64_C(9007199254740993)), bv(0.125), bv(stamp, TParamType::DateTime),
              bv(QDate(1999, 12, 31)), bv(true), bv(QStringLiteral("ä"))},
             &affected);
        QCOMPARE(affected, 1);
        // A null QVariant binds SQL NULL for a text column and for both blob kinds.
        exec(b.get(), t.get(), QStringLiteral("INSERT INTO items (id, name, memo, data) VALUES (?, ?, ?, ?)"),
             {bv(2), bv(QVariant()), bv(QVariant()), bv(QVariant())});
        // Row 3 uses literal values with no parameters. Together with rows 1 and 2 it gives the
        // three rows that the UPDATE count expects.
        exec(b.get(), t.get(), QStringLiteral("INSERT INTO items (id, name) VALUES (3, 'x')"));

        const auto r = rows(b.get(), t.get(),
                            QStringLiteral("SELECT id, name, memo, data, amount, big, ratio, stamp, due, flag, code "
                                           "FROM items WHERE id = ?"),
                            {bv(1)});
        QCOMPARE(r.size(), 1);
        const QVariantList &row = r.first();
        // INTEGER reads back as qint64, not int. The BOOLEAN column below does the same and comes
        // back as qint64(1).
        QCOMPARE(row.at(0), QVariant(qint64(1)));
        QCOMPARE(row.at(1).toString(), unicode);
        QCOMPARE(row.at(2).toString(), memo);
        QCOMPARE(row.at(3).toByteArray(), binary);
        // The type is checked separately because toByteArray would also succeed on a string.
        QCOMPARE(row.at(3).metaType().id(), QMetaType::QByteArray);
        QCOMPARE(row.at(4).toDouble(), 12.34);
        QCOMPARE(row.at(5).toLongLong(), Q_INT64_C(9007199254740993));
        QCOMPARE(row.at(6).toDouble(), 0.125);
        QCOMPARE(row.at(7).toDateTime(), stamp);
        QCOMPARE(row.at(8).toDate(), QDate(1999, 12, 31));
        QCOMPARE(row.at(9), QVariant(qint64(1)));
        QCOMPARE(row.at(10).toString(), QStringLiteral("ä  ")); // CHAR(3) keeps its padding

        const auto nulls = rows(b.get(), t.get(), QStringLiteral("SELECT name, memo, data, amount FROM items WHERE id = 2"));
        QCOMPARE(nulls.size(), 1);
        // Row 2 never set amount, so all four columns, the blobs included, must read as null.
        for (const QVariant &v : nulls.first())
            QVERIFY(v.isNull());

        // Affected rows of an UPDATE over several rows; of a DELETE of none.
        exec(b.get(), t.get(), QStringLiteral("UPDATE items SET big = 7"), {}, &affected);
        QCOMPARE(affected, 3);
        exec(b.get(), t.get(), QStringLiteral("DELETE FROM items WHERE id < ?"), {bv(0)}, &affected);
        QCOMPARE(affected, 0);

        // Column names are the aliases; a NUMERIC column with scale reads as double.
        auto s = b->createStatement(t.get());
        s->prepare(QStringLiteral("SELECT COUNT(*) AS n, SUM(amount) FROM items"));
        s->execute({});
        QCOMPARE(s->columnCount(), 2);
        // The unquoted alias n comes back in the engine's upper case.
        QCOMPARE(s->columnName(0), QStringLiteral("N"));
        QVERIFY(s->fetch());
        // COUNT(*) reads as qint64 3. SUM over NUMERIC(10,2) reads as a double.
        QCOMPARE(s->value(0), QVariant(qint64(3)));
        QCOMPARE(s->value(1).metaType().id(), QMetaType::Double);
        QVERIFY(!s->fetch());
        // The statement is released before the rollback. The rollback keeps ids 1 to 3 out of the
        // database, so the next location or run can insert them again.
        s.reset();
        t->rollback();
    }

    void closeCommitsActiveWork_data() { locations(); }
    void closeCommitsActiveWork()
    {
        QFETCH(QString, where);
        skipWithoutServer(where);
        {
            auto b = connect(where);
            auto t = b->createTransaction({});
            exec(b.get(), t.get(), QStringLiteral("INSERT INTO items (id, name) VALUES (100, 'kept')"));
            QVERIFY(t->isActive());
            // Closing with t active ends t. The new connection below still finds row 100, which
            // shows the end was a commit, not a rollback.
            b->close();
            QVERIFY(!t->isActive());
        }
        auto b = connect(where);
        auto t = b->createTransaction({});
        QCOMPARE(rows(b.get(), t.get(), QStringLiteral("SELECT name FROM items WHERE id = 100")).size(), 1);
        // The row is removed and committed, so a rerun can insert id 100 again.
        exec(b.get(), t.get(), QStringLiteral("DELETE FROM items WHERE id = 100"));
        t->commit();
    }

    // A commit ends the cursors of its transaction: reading on fails cleanly,
    // and the statement runs again in the next transaction.
    void cursorEndsWithItsTransaction()
    {
        // Only the embedded engine is used here, so the case runs without a server.
        auto b = connect(QStringLiteral("embedded"));
        auto t = b->createTransaction({});
        auto s = b->createStatement(t.get());
        s->prepare(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS"));
        s->execute({});
        QVERIFY(s->fetch());
        t->commit();
        // Fetching past the commit must throw a DbException rather than crash or return stale
        // rows.
        QVERIFY(failure([&] { s->fetch(); }));
        // After close, the same prepared statement runs again in a new transaction on t, which
        // isActive then confirms.
        s->close();
        s->execute({});
        QVERIFY(s->fetch());
        QVERIFY(t->isActive());
        b->close(); // with the cursor open
        // fetch is called directly, not through failure, so after the backend closes it must
        // return false without throwing.
        QVERIFY(!s->fetch());

        // A statement whose transaction object is gone fails instead of reaching it.
        b->open(params(QStringLiteral("embedded")));
        auto t2 = b->createTransaction({});
        auto s2 = b->createStatement(t2.get());
        s2->prepare(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        // s2 still refers to the destroyed t2, so the execute must throw.
        t2.reset();
        QVERIFY(failure([&] { s2->execute({}); }));
    }

    void statementErrors_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<TDBErrorKind>("kind");
        QTest::addColumn<int>("code");
        // addRow formats each name with %s, giving rows such as "server unique" and "embedded
        // syntax".
        for (const char *w : {"server", "embedded"}) {
            const QString where = QLatin1String(w);
            // Collides with the row 500 that statementErrors inserts before running sql.
            QTest::addRow("%s unique", w) << where << "INSERT INTO items (id) VALUES (500)"
                                          << TDBErrorKind::ekUKViolated << 335544665;
            QTest::addRow("%s foreign key", w) << where << "INSERT INTO parts (id, item_id) VALUES (1, 999)"
                                               << TDBErrorKind::ekFKViolated << 335544466;
            QTest::addRow("%s missing table", w) << where << "SELECT * FROM no_such_table"
                                                 << TDBErrorKind::ekObjNotExists << 335544569;
            QTest::addRow("%s missing column", w) << where << "SELECT no_such_column FROM items"
                                                  << TDBErrorKind::ekObjNotExists << 335544569;
            // A syntax error and a missing object share the same native code but differ in kind.
            QTest::addRow("%s syntax", w) << where << "SELEKT 1" << TDBErrorKind::ekOther << 335544569;
        }
    }

    void statementErrors()
    {
        QFETCH(QString, where);
        QFETCH(QString, sql);
        skipWithoutServer(where);
        auto b = connect(where);
        auto t = b->createTransaction({}); // rolled back when dropped
        // Seeding row 500 in the same transaction gives the unique row its collision. Since it is
        // never committed, no row starts with 500 already present.
        exec(b.get(), t.get(), QStringLiteral("INSERT INTO items (id) VALUES (500)"));
        const auto e = failure([&] { exec(b.get(), t.get(), sql); });
        QVERIFY(e);
        QTEST(e->kind(), "kind");
        QTEST(e->nativeCode(), "code");
        // Every error row must also carry an SQLSTATE.
        QVERIFY(!e->sqlState().isEmpty());
    }

    void nowaitLockConflict_data() { locations(); }
    void nowaitLockConflict()
    {
        QFETCH(QString, where);
        skipWithoutServer(where);
        auto b = connect(where);
        {
            auto setup = b->createTransaction({});
            exec(b.get(), setup.get(), QStringLiteral("INSERT INTO items (id, name) VALUES (600, 'a')"));
            setup->commit();
        }
        TransactionOptions nowait;
        nowait.noWait = true;
        auto t1 = b->createTransaction(nowait);
        auto t2 = b->createTransaction(nowait);
        // Both transactions start before either one updates anything.
        t1->start();
        t2->start();
        exec(b.get(), t1.get(), QStringLiteral("UPDATE items SET name = 'b' WHERE id = 600"));
        // t2 updates the row that t1 changed but has not committed. With noWait it must fail at
        // once instead of waiting for t1.
        const auto e = failure([&] { exec(b.get(), t2.get(), QStringLiteral("UPDATE items SET name = 'c' WHERE id = 600")); });
        QVERIFY(e);
        QCOMPARE(e->kind(), TDBErrorKind::ekRecordLocked);
        QCOMPARE(e->nativeCode(), 335544336); // deadlock, then update conflict, then the other transaction
        // Both roll back, and row 600 is then deleted in a new transaction so reruns can insert
        // it.
        t2->rollback();
        t1->rollback();
        auto t = b->createTransaction({});
        exec(b.get(), t.get(), QStringLiteral("DELETE FROM items WHERE id = 600"));
        t->commit();
    }

    void role_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("granted role") << "ZUBUSER";
    }

    void role()
    {
        QFETCH(QString, role);
        if (!haveServer())
            QSKIP("ZUB_TEST_FB_* not set");
        ConnectionParams extra;
        extra.add(QStringLiteral("RoleName"), role);
        auto b = connect(QStringLiteral("server"), extra);
        auto t = b->createTransaction({});
        const auto r = rows(b.get(), t.get(), QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE"));
        // Trimmed so any trailing blanks in the returned value do not affect the comparison.
        QCOMPARE(r.value(0).value(0).toString().trimmed(), role);
    }

    void droppedConnectionIsServerGone()
    {
        if (!haveServer())
            QSKIP("ZUB_TEST_FB_* not set");
        auto victim = connect(QStringLiteral("server"));
        auto vt = victim->createTransaction({});
        // Reads the victim's own attachment id. vt is committed and then used again below, in a
        // new transaction.
        const qint64 id = rows(victim.get(), vt.get(), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"))
                              .value(0)
                              .value(0)
                              .toLongLong();
        vt->commit();
        auto admin = connect(QStringLiteral("server"));
        auto at = admin->createTransaction({});
        // Deleting the victim's row from MON$ATTACHMENTS through a second connection ends the
        // victim's attachment on the server.
        exec(admin.get(), at.get(), QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?"), {bv(id)});
        at->commit();
        // The victim's next statement must report ekServerGone.
        const auto e = failure([&] { rows(victim.get(), vt.get(), QStringLiteral("SELECT 1 FROM RDB$DATABASE")); });
        QVERIFY(e);
        QCOMPARE(e->kind(), TDBErrorKind::ekServerGone);
        victim->close(); // must not throw or crash
        QVERIFY(!victim->isOpen());
    }

    void userAdministration()
    {
        if (!haveServer())
            QSKIP("ZUB_TEST_FB_* not set");
        auto admin = connect(QStringLiteral("server"));
        FirebirdUserAdmin users(admin.get());
        const QString name = QStringLiteral("zub_tst_user");
        // A user left by an earlier run is removed first, so setUser below creates a new one.
        if (users.userExists(name))
            users.deleteUser(name);
        // The guard deletes the user on every exit, including an early return from a failed
        // QVERIFY. Its errors are swallowed because the user is often already gone by then.
        auto cleanup = qScopeGuard([&] {
            try {
                users.deleteUser(name);
            } catch (const DbException &) {
            }
        });

        // Opens a new connection as the test user and returns nullopt on success or the
        // DbException on failure.
        auto loginAs = [&](const QString &password) {
            ConnectionParams p = params(QStringLiteral("server"));
            p.set(QStringLiteral("User_Name"), name);
            p.set(QStringLiteral("Password"), password);
            auto b = DbBackend::create(dtFirebird);
            return failure([&] { b->open(p); });
        };

        // A password containing a single quote checks how setUser quotes the password.
        users.setUser(name, QStringLiteral("first'pw"), false);
        // users() lists the name in upper case.
        QVERIFY(users.users().contains(name.toUpper()));
        QVERIFY(users.userExists(name));
        QVERIFY(!loginAs(QStringLiteral("first'pw")));

        // An existing user gets the new password instead of an error.
        users.setUser(name, QStringLiteral("second"), true);
        const auto old = loginAs(QStringLiteral("first'pw"));
        QVERIFY(old);
        QCOMPARE(old->kind(), TDBErrorKind::ekUserPwdInvalid);
        QVERIFY(!loginAs(QStringLiteral("second")));

        users.deleteUser(name);
        QVERIFY(!users.userExists(name));
        // The result is dereferenced without a check, so this line expects the login to fail.
        QCOMPARE(loginAs(QStringLiteral("second"))->kind(), TDBErrorKind::ekUserPwdInvalid);
    }

    void userNamesAreQuoted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        // The name is upper-cased and wrapped in double quotes, with quotes inside it doubled: a"b
        // becomes "A""B". The third row shows that an inserted PASSWORD clause stays inside the
        // identifier.
        QTest::newRow("plain") << "joe" << "\"JOE\"";
        QTest::newRow("quote inside") << "a\"b" << "\"A\"\"B\"";
        QTest::newRow("statement inside") << "x\" PASSWORD 'y" << "\"X\"\" PASSWORD 'Y\"";
    }

    void userNamesAreQuoted()
    {
        QFETCH(QString, name);
        QTEST(FirebirdUserAdmin::quotedUserName(name), "quoted");
    }

    // Through the engine-independent classes: a script creates the database
    // (CREATE DATABASE, SET TERM block with a trigger that posts UPDATE1), a
    // second connection inserts a row through a query with named parameters,
    // and the alert arrives on the thread that owns the alerter.
    void scriptAndAlerterThroughConnection_data() { locations(); }
    void scriptAndAlerterThroughConnection()
    {
        QFETCH(QString, where);
        skipWithoutServer(where);
        // A separate file keeps the script's CREATE DATABASE and its data table away from the
        // shared test database.
        const QString file = where == QLatin1String("server")
                                 ? QDir(env("ZUB_TEST_FB_DATA")).filePath(QStringLiteral("tst_dbaccess_fb_script_%1.fdb")
                                                                              .arg(QCoreApplication::applicationPid()))
                                 : m_tmp.filePath(QStringLiteral("script.fdb"));
        QFile::remove(file);
        // Declared before owner and other, so it is destroyed after them and removes the file only
        // once both connections are gone.
        auto removeFile = qScopeGuard([&] { QFile::remove(file); });

        DbConnection owner;
        // owner is not opened here. The script's CREATE DATABASE connects it, which
        // owner.connected() confirms below.
        owner.params() = params(where, file);
        {
            DbTransaction tx(&owner);
            DbScript script(&owner, &tx);
            // 'a;b' checks that a semicolon inside a string literal does not split the statement.
            // SET TERM switches the terminator to ^ so the semicolon in the trigger body stays
            // part of CREATE TRIGGER.
            script.setText(QStringLiteral("/* registry */\n"
                                          "CREATE DATABASE '%1' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
                                          "CREATE TABLE data (id INTEGER NOT NULL PRIMARY KEY, txt VARCHAR(20));\n"
                                          "COMMIT;\n"
                                          "SET TERM ^ ;\n"
                                          "CREATE TRIGGER data_ai FOR data AFTER INSERT AS\n"
                                          "BEGIN\n"
                                          "  POST_EVENT 'UPDATE1';\n"
                                          "END^\n"
                                          "SET TERM ; ^\n"
                                          "INSERT INTO data VALUES (1, 'a;b');\n")
                               .arg(file));
            // tx and script are destroyed at the end of the block. owner stays connected.
            script.execute();
        }
        QVERIFY(owner.connected());

        DbEventAlerter alerter(&owner);
        // Interest in UPDATE1 is registered before other inserts, so the trigger's post has a
        // listener.
        alerter.names() = QStringList{QStringLiteral("UPDATE1")};
        alerter.setActive(true);
        QSignalSpy spy(&alerter, &DbEventAlerter::alert);
        QThread *alertThread = nullptr;
        QObject::connect(&alerter, &DbEventAlerter::alert, this, [&] { alertThread = QThread::currentThread(); });

        DbConnection other;
        other.params() = params(where, file);
        other.open();
        {
            DbTransaction tx(&other);
            // This insert does not wait on locks, so any conflict with owner's work fails at once
            // instead of blocking the test.
            tx.params() << QStringLiteral("nowait");
            DbQuery q(&other, &tx);
            q.setSQL(QStringLiteral("INSERT INTO data (id, txt) VALUES (:id, :txt)"));
            // The named parameters :id and :txt are bound by name before execSQL.
            q.paramByName(QStringLiteral("id")).setAsInteger(2);
            q.paramByName(QStringLiteral("txt")).setAsWideString(QStringLiteral("zwei"));
            q.execSQL();
            QCOMPARE(q.rowsAffected(), 1);
            tx.commit();
        }
        // Up to ten seconds while the event loop runs, since the alert comes as a queued signal.
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 10000);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("UPDATE1"));
        // The slot must run on the test thread, which owns alerter, whatever thread receives the
        // event from the engine.
        QCOMPARE(alertThread, QThread::currentThread());

        DbTransaction tx(&owner);
        DbQuery q(&owner, &tx);
        q.setSQL(QStringLiteral("SELECT txt FROM data ORDER BY id"));
        q.open();
        // Field names match regardless of case: TXT and txt both find the column.
        QCOMPARE(q.asString(QStringLiteral("TXT")), QStringLiteral("a;b"));
        q.next();
        QCOMPARE(q.asString(QStringLiteral("txt")), QStringLiteral("zwei"));
        q.close();
        tx.commit();
        other.close();
        owner.close();
        QVERIFY(!owner.connected());
    }

    void events_data() { locations(); }
    void events()
    {
        QFETCH(QString, where);
        skipWithoutServer(where);
        auto listener = connect(where);
        QVERIFY(listener->supportsEvents());
        std::mutex mutex;
        QStringList received;
        // The callback can run on a thread other than the test's, so received is only touched
        // under mutex. OTHER is registered but never posted, and it must not show up in received.
        listener->registerEvents({QStringLiteral("OTHER"), QStringLiteral("UPDATE1")}, [&](const QString &name) {
            std::lock_guard<std::mutex> lock(mutex);
            received.append(name);
        });
        auto count = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return received.size();
        };

        auto poster = connect(where);
        // Each post commits its own transaction, since a posted event is delivered when that
        // transaction commits.
        auto post = [&] {
            auto t = poster->createTransaction({});
            exec(poster.get(), t.get(), QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE1'; END"));
            t->commit();
        };
        post();
        QTRY_COMPARE_WITH_TIMEOUT(count(), 1, 10000);
        post(); // the interest was queued again after the first delivery
        QTRY_COMPARE_WITH_TIMEOUT(count(), 2, 10000);
        {
            std::lock_guard<std::mutex> lock(mutex);
            QCOMPARE(received, QStringList({QStringLiteral("UPDATE1"), QStringLiteral("UPDATE1")}));
        }
        // The post after unregistering must not reach received. The count at the end confirms it
        // is still 2.
        listener->unregisterEvents();
        post();
        // Registering again leaves an interest queued, which close must then cancel.
        listener->registerEvents({QStringLiteral("UPDATE1")}, [](const QString &) {});
        listener->close(); // with a queued interest: no crash, no hang
        QCOMPARE(count(), 2);
    }
};

// Supplies the QCoreApplication and its event loop, which QTRY_COMPARE_WITH_TIMEOUT runs while the
// alert and event tests wait.
QTEST_GUILESS_MAIN(TestDbAccessFirebird)
#include "tst_dbaccess_firebird.moc"
