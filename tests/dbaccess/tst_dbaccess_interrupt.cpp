// DbConnection::interrupt(): another thread ends the call that a connection
// is waiting in, so that a thread waiting for a server that stopped
// answering gets back at once instead of after the reply time-out.
//
// The servers that stop are a MariaDB server of the suite's own
// (PrivateMariaDb) and the Firebird test server (its process stopped with
// SIGSTOP for a moment, as tst_dbaccess_frozen does; the suite holds the
// Firebird server's turn). The reply time-out is set far beyond the suite's
// patience, so a call that ends was ended by interrupt(), which the
// connection's state tells as well.

#include "DbConnection.h"
#include "DbQuery.h"
#include "FrozenProcess.h"
#include "PrivateMariaDb.h"
#include "ServerBackendChecks.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

using ServerBackendChecks::env;

// Far longer than any wait of the suite: a call that ends did not reach it.
constexpr int kLongReply = 600;
// How long the suite waits for a call to end after it was interrupted.
constexpr int kPatienceMs = 20000;

// Runs one call on a thread of its own, as a data module's worker does.
class Worker
{
public:
    explicit Worker(std::function<void()> call)
    {
        m_thread = std::thread([this, call = std::move(call)] {
            try {
                call();
            } catch (const DbException &e) {
                m_error = e;
            }
            m_ended.store(true);
        });
    }
    ~Worker() { m_thread.join(); }
    bool waitEnded(int ms) { return QTest::qWaitFor([this] { return m_ended.load(); }, ms); }
    bool ended() const { return m_ended.load(); }
    // Valid once ended.
    const std::optional<DbException> &error() const { return m_error; }

private:
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    std::optional<DbException> m_error;
};

QString kindName(TDBErrorKind kind)
{
    return DbTypes::errorKindName(kind);
}

// The first value of a statement's first row.
QVariant firstValue(DbConnection &c, const QString &sql)
{
    DbQuery q(&c, nullptr);
    q.setSQL(sql);
    q.open();
    return q.field(0);
}

QString selectOne(TDriverType type)
{
    return type == dtFirebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE") : QStringLiteral("SELECT 1");
}

} // namespace

class TestDbAccessInterrupt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void frozenServerCallEndsAtInterrupt_data();
    void frozenServerCallEndsAtInterrupt();
    void idleConnection_data();
    void idleConnection();
    void runningStatementInProcess_data();
    void runningStatementInProcess();
    void odbcStatementCancelled();
    void odbcCancelOnStoppedServerDoesNotHoldTheCaller();
    void interruptRacingWithCalls_data();
    void interruptRacingWithCalls();
    void mariaDbReplyBound();
    void mariaDbHandshakeBoundWithoutLoginTimeout();

private:
    // Parameters of a location: "mariadb", "odbc" (MariaDB's ODBC driver
    // to the private server), "firebird" (the Firebird test server),
    // "firebird-embedded", "sqlite"; false when it is not available here.
    bool paramsFor(const QString &where, ConnectionParams *out, QString *why);
    pid_t pidOf(const QString &where) const;

    PrivateMariaDb m_mariaDb;
    QString m_mariaDbProblem;
    QString m_fbFile;
    QTemporaryDir m_tmp;
    QString m_embeddedFile;
};

void TestDbAccessInterrupt::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    if (!m_mariaDb.start(&m_mariaDbProblem))
        qWarning("private MariaDB server: %s", qPrintable(m_mariaDbProblem));
    if (!env("ZUB_TEST_FB_HOST").isEmpty() && !env("ZUB_TEST_FB_DATA").isEmpty()) {
        try {
            m_fbFile = ServerBackendChecks::createFirebirdFile(QStringLiteral("zubtst_interrupt.fdb"));
        } catch (const DbException &e) {
            QFAIL(qPrintable(QStringLiteral("the Firebird test server: %1").arg(e.message())));
        }
        QVERIFY2(!m_fbFile.isEmpty(), "the Firebird test file could not be made");
    }
    m_embeddedFile = m_tmp.filePath(QStringLiteral("embedded.fdb"));
    auto fb = DbBackend::create(dtFirebird);
    QVERIFY(fb->executeScriptCommand(QStringLiteral("CREATE DATABASE '%1'").arg(m_embeddedFile), ConnectionParams()));
    fb->close();
}

void TestDbAccessInterrupt::cleanupTestCase()
{
    m_mariaDb.stop();
    if (!m_fbFile.isEmpty())
        QFile::remove(m_fbFile);
}

bool TestDbAccessInterrupt::paramsFor(const QString &where, ConnectionParams *out, QString *why)
{
    ConnectionParams p;
    if (where == QLatin1String("mariadb") || where == QLatin1String("odbc")) {
        if (!m_mariaDbProblem.isEmpty()) {
            *why = m_mariaDbProblem;
            return false;
        }
        p = where == QLatin1String("mariadb")
                ? m_mariaDb.params(QStringLiteral("MySQL"))
                : m_mariaDb.params(QStringLiteral("MSSQL"), {QStringLiteral("ODBCDriver=MariaDB Unicode")});
        p.add(QStringLiteral("LoginTimeout"), QStringLiteral("5"));
    } else if (where == QLatin1String("firebird")) {
        if (m_fbFile.isEmpty()) {
            *why = QStringLiteral("ZUB_TEST_FB_* not set");
            return false;
        }
        p = ConnectionParams{{QStringLiteral("DriverID"), QStringLiteral("FB")},
                             {QStringLiteral("Server"), env("ZUB_TEST_FB_HOST")},
                             {QStringLiteral("Database"), m_fbFile},
                             {QStringLiteral("User_Name"), env("ZUB_TEST_FB_USER")},
                             {QStringLiteral("Password"), env("ZUB_TEST_FB_PASSWORD")},
                             {QStringLiteral("LoginTimeout"), QStringLiteral("5")}};
    } else if (where == QLatin1String("firebird-embedded")) {
        p = ConnectionParams{{QStringLiteral("DriverID"), QStringLiteral("FB")},
                             {QStringLiteral("Database"), m_embeddedFile}};
    } else {
        p = ConnectionParams{{QStringLiteral("DriverID"), QStringLiteral("SQLite")},
                             {QStringLiteral("Database"), m_tmp.filePath(QStringLiteral("interrupt.sqlite"))}};
    }
    p.add(QStringLiteral("ReplyTimeout"), QString::number(kLongReply));
    *out = p;
    return true;
}

pid_t TestDbAccessInterrupt::pidOf(const QString &where) const
{
    return where == QLatin1String("firebird") ? testServerPid(QStringLiteral("firebird")) : m_mariaDb.pid();
}

void TestDbAccessInterrupt::frozenServerCallEndsAtInterrupt_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("MariaDB") << "mariadb";
    QTest::newRow("Firebird over TCP") << "firebird";
}

void TestDbAccessInterrupt::frozenServerCallEndsAtInterrupt()
{
    QFETCH(QString, where);
    ConnectionParams params;
    QString why;
    if (!paramsFor(where, &params, &why))
        QSKIP(qPrintable(why));
    const pid_t pid = pidOf(where);
    if (pid <= 0)
        QSKIP("the server's process is not known");

    DbConnection c;
    c.params() = params;
    c.open();
    const QString sql = selectOne(c.driverType());
    QCOMPARE(firstValue(c, sql).toInt(), 1);

    {
        // Declared first, so that the server is resumed before a thread
        // that still waits is joined.
        std::optional<Worker> worker;
        std::optional<Worker> next;
        std::optional<Freeze> freeze;
        freeze.emplace(pid);
        QVERIFY(freeze->stopped());
        worker.emplace([&] { firstValue(c, sql); });
        // Into its wait (an interrupt that comes first ends the call just
        // the same, when it starts).
        QTest::qWait(300);
        QVERIFY2(!worker->ended(), "the call ended while the server was stopped");
        c.interrupt();
        QVERIFY2(worker->waitEnded(kPatienceMs), "the call did not end at interrupt()");
        QVERIFY2(worker->error().has_value(), "the call succeeded against a stopped server");
        QCOMPARE(kindName(worker->error()->kind()), kindName(TDBErrorKind::ekServerGone));
        QVERIFY(c.interrupted());
        QVERIFY(!c.connected());

        // Given up: the next call fails at once, the server still stopped.
        next.emplace([&] { firstValue(c, sql); });
        QVERIFY2(next->waitEnded(kPatienceMs), "a call on the given-up connection waited for the server");
        QVERIFY(next->error().has_value());
        QCOMPARE(kindName(next->error()->kind()), kindName(TDBErrorKind::ekServerGone));
    }

    // Server back: open() connects again.
    c.open();
    QVERIFY(c.connected());
    QVERIFY(!c.interrupted());
    QCOMPARE(firstValue(c, sql).toInt(), 1);
    c.close();
}

void TestDbAccessInterrupt::idleConnection_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("MariaDB") << "mariadb" << true;
    QTest::newRow("ODBC") << "odbc" << true;
    QTest::newRow("Firebird over TCP") << "firebird" << true;
    QTest::newRow("Firebird embedded") << "firebird-embedded" << false;
    QTest::newRow("SQLite") << "sqlite" << false;
}

void TestDbAccessInterrupt::idleConnection()
{
    QFETCH(QString, where);
    QFETCH(bool, givenUp);
    ConnectionParams params;
    QString why;
    if (!paramsFor(where, &params, &why))
        QSKIP(qPrintable(why));

    DbConnection c;
    c.interrupt(); // closed: nothing to do
    QVERIFY(!c.interrupted());
    c.params() = params;
    c.open();
    const QString sql = selectOne(c.driverType());
    QCOMPARE(firstValue(c, sql).toInt(), 1);

    c.interrupt();
    QCOMPARE(c.interrupted(), givenUp);
    QCOMPARE(c.connected(), !givenUp);
    if (givenUp) {
        // A server that answers is of no help: the connection was given up.
        try {
            firstValue(c, sql);
            QFAIL("a call on the given-up connection succeeded");
        } catch (const DbException &e) {
            QCOMPARE(kindName(e.kind()), kindName(TDBErrorKind::ekServerGone));
        }
        c.open();
        QVERIFY(c.connected());
    }
    // In this process nothing was running: the next statement is not hit.
    QCOMPARE(firstValue(c, sql).toInt(), 1);
    c.close();
    c.interrupt();
    QVERIFY(!c.interrupted());
}

void TestDbAccessInterrupt::runningStatementInProcess_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("sql");
    QTest::newRow("SQLite") << "sqlite"
                            << "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000000000) "
                               "SELECT count(*) FROM c";
    QTest::newRow("Firebird embedded")
        << "firebird-embedded"
        << "EXECUTE BLOCK RETURNS (N BIGINT) AS BEGIN N = 0; WHILE (N < 100000000000) DO N = N + 1; SUSPEND; END";
}

void TestDbAccessInterrupt::runningStatementInProcess()
{
    QFETCH(QString, where);
    QFETCH(QString, sql);
    ConnectionParams params;
    QString why;
    QVERIFY(paramsFor(where, &params, &why));

    DbConnection c;
    c.params() = params;
    c.open();
    Worker worker([&] { firstValue(c, sql); });
    // An interrupt that comes before the statement runs is no-op here, so
    // it is repeated until the statement ends.
    for (int i = 0; i < 100 && !worker.ended(); ++i) {
        QTest::qWait(100);
        c.interrupt();
    }
    QVERIFY2(worker.waitEnded(kPatienceMs), "the statement did not end at interrupt()");
    QVERIFY2(worker.error().has_value(), "the statement ran to its end");
    QCOMPARE(kindName(worker.error()->kind()), kindName(TDBErrorKind::ekCmdAborted));
    // No connection to lose: it goes on working.
    QVERIFY(!c.interrupted());
    QVERIFY(c.connected());
    QCOMPARE(firstValue(c, selectOne(c.driverType())).toInt(), 1);
    c.close();
}

void TestDbAccessInterrupt::odbcStatementCancelled()
{
    // SQL Server cannot run here; MariaDB's ODBC driver cancels a running
    // statement as ODBC says (SQLCancel from another thread), through a
    // second connection to its server.
    ConnectionParams params;
    QString why;
    if (!paramsFor(QStringLiteral("odbc"), &params, &why))
        QSKIP(qPrintable(why));
    DbConnection c;
    c.params() = params;
    c.open();
    Worker worker([&] { firstValue(c, QStringLiteral("SELECT SLEEP(120)")); });
    QTest::qWait(500);
    c.interrupt();
    QVERIFY2(worker.waitEnded(kPatienceMs), "the statement did not end at interrupt()");
    QVERIFY(worker.error().has_value());
    QCOMPARE(kindName(worker.error()->kind()), kindName(TDBErrorKind::ekServerGone));
    QVERIFY(c.interrupted());
    QVERIFY(!c.connected());
    c.open();
    QCOMPARE(firstValue(c, QStringLiteral("SELECT 1")).toInt(), 1);
    c.close();
}

void TestDbAccessInterrupt::odbcCancelOnStoppedServerDoesNotHoldTheCaller()
{
    // MariaDB's driver cancels through a second connection, which the
    // stopped server holds: interrupt() returns all the same, and the call
    // fails as given up once it returns (here: when the server resumes).
    ConnectionParams params;
    QString why;
    if (!paramsFor(QStringLiteral("odbc"), &params, &why))
        QSKIP(qPrintable(why));
    DbConnection c;
    c.params() = params;
    c.open();
    {
        std::optional<Worker> worker; // joined after the server is resumed
        std::optional<Freeze> freeze;
        freeze.emplace(m_mariaDb.pid());
        QVERIFY(freeze->stopped());
        worker.emplace([&] { firstValue(c, QStringLiteral("SELECT 1")); });
        QTest::qWait(300);
        c.interrupt(); // returns while the server is still stopped
        QVERIFY(c.interrupted());
        QVERIFY(!c.connected());
        QVERIFY(!worker->ended());
        freeze.reset();
        QVERIFY2(worker->waitEnded(kPatienceMs), "the call did not end after the server resumed");
        QVERIFY(worker->error().has_value());
        QCOMPARE(kindName(worker->error()->kind()), kindName(TDBErrorKind::ekServerGone));
    }
    c.open();
    QCOMPARE(firstValue(c, QStringLiteral("SELECT 1")).toInt(), 1);
    c.close();
}

void TestDbAccessInterrupt::interruptRacingWithCalls_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("MariaDB") << "mariadb";
    QTest::newRow("ODBC") << "odbc";
    QTest::newRow("Firebird over TCP") << "firebird";
}

void TestDbAccessInterrupt::interruptRacingWithCalls()
{
    // interrupt() lands anywhere: in a call, between calls, in a close or an
    // open. Whatever it hits, the outcome is a working call or a given-up
    // connection, never a crash or a call that waits.
    QFETCH(QString, where);
    ConnectionParams params;
    QString why;
    if (!paramsFor(where, &params, &why))
        QSKIP(qPrintable(why));
    DbConnection c;
    c.params() = params;
    const QString sql = selectOne(c.driverType());
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::atomic<int> calls{0};
    std::atomic<int> unexpected{0};
    Worker worker([&] {
        while (!stop.load()) {
            ++attempts;
            try {
                if (!c.connected())
                    c.open();
                DbQuery q(&c, nullptr);
                q.setSQL(sql);
                q.open();
                ++calls;
            } catch (const DbException &e) {
                if (e.kind() != TDBErrorKind::ekServerGone)
                    ++unexpected;
            }
        }
    });
    // Destroyed before the worker is joined, whichever check returns.
    const auto stopWorker = qScopeGuard([&] { stop.store(true); });
    // Once per attempt, at a moment that moves through the attempt.
    for (int i = 0; i < 100 && !worker.ended(); ++i) {
        const int seen = attempts.load();
        QVERIFY2(QTest::qWaitFor([&] { return attempts.load() > seen; }, kPatienceMs), "a call waited after an interrupt");
        QThread::usleep(unsigned((i * 377) % 3000));
        c.interrupt();
    }
    // The interrupts stop: the connection is opened again and works.
    const int before = calls.load();
    const bool working = QTest::qWaitFor([&] { return calls.load() > before; }, kPatienceMs);
    stop.store(true);
    QVERIFY2(worker.waitEnded(kPatienceMs), "a call waited after an interrupt");
    QCOMPARE(unexpected.load(), 0);
    QVERIFY2(working, "no call succeeded once the interrupts stopped");
    c.close();
}

void TestDbAccessInterrupt::mariaDbReplyBound()
{
    // Without interrupt(), the reply time-out alone ends a call on a silent
    // server: the client library's read time-out is one wait, no retries.
    ConnectionParams params;
    QString why;
    if (!paramsFor(QStringLiteral("mariadb"), &params, &why))
        QSKIP(qPrintable(why));
    params.add(QStringLiteral("ReplyTimeout"), QStringLiteral("2"));
    DbConnection c;
    c.params() = params;
    c.open();
    std::optional<Worker> worker; // joined after the server is resumed
    Freeze freeze(m_mariaDb.pid());
    QVERIFY(freeze.stopped());
    worker.emplace([&] { firstValue(c, QStringLiteral("SELECT 1")); });
    QVERIFY2(worker->waitEnded(kPatienceMs), "the reply time-out did not end the call");
    QVERIFY(worker->error().has_value());
    QCOMPARE(kindName(worker->error()->kind()), kindName(TDBErrorKind::ekServerGone));
    QVERIFY(!c.interrupted());
    c.close();
}

void TestDbAccessInterrupt::mariaDbHandshakeBoundWithoutLoginTimeout()
{
    // A stopped server still accepts the TCP connection; without a login
    // time-out the handshake is bounded by the reply time-out.
    ConnectionParams params;
    QString why;
    if (!paramsFor(QStringLiteral("mariadb"), &params, &why))
        QSKIP(qPrintable(why));
    params.remove(QStringLiteral("LoginTimeout"));
    params.add(QStringLiteral("ReplyTimeout"), QStringLiteral("2"));
    DbConnection c;
    c.params() = params;
    std::optional<Worker> worker; // joined after the server is resumed
    Freeze freeze(m_mariaDb.pid());
    QVERIFY(freeze.stopped());
    worker.emplace([&] { c.open(); });
    QVERIFY2(worker->waitEnded(kPatienceMs), "connecting to a stopped server did not end");
    QVERIFY(worker->error().has_value());
    QCOMPARE(kindName(worker->error()->kind()), kindName(TDBErrorKind::ekServerGone));
    QVERIFY(!c.connected());
}

QTEST_GUILESS_MAIN(TestDbAccessInterrupt)
#include "tst_dbaccess_interrupt.moc"
