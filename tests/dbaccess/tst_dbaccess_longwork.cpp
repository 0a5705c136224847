// Long work on a connection (DbConnection::LongWork): a call that waits
// longer than the reply limit of ordinary calls goes through while the
// server answers within the stall limit, a server that goes silent is still
// given up (ekServerGone) after the stall limit, and once the work is over
// the short limit holds again.
//
// The server is made silent by a TCP forwarder between the connection and
// the test server that stops relaying for a while (the kernel still
// acknowledges, as with a frozen server or a stalled link); the test servers
// themselves are never stopped.

#include "../core/TcpGate.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "ServerBackendChecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

namespace {

using ServerBackendChecks::env;

// How long the forwarder holds the answer back in the calls that must
// outlast the short limit.
constexpr int HoldMs = 2500;
constexpr int ShortLimit = 1;

} // namespace

class TestDbAccessLongWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void longWorkOutlastsTheReplyLimit_data();
    void longWorkOutlastsTheReplyLimit();
    void silentServerEndsLongWork_data();
    void silentServerEndsLongWork();

private:
    void addRows();
    // A connection through the forwarder with the short reply limit.
    std::unique_ptr<DbConnection> connectThroughGate(TDriverType type);
    // Runs the engine's one-row query; the error when it fails.
    std::optional<DbException> select1(DbConnection &db);

    QString m_fbFile;
    std::unique_ptr<TcpGate> m_gate;
    quint16 m_gatePort = 0;
};

void TestDbAccessLongWork::initTestCase()
{
    m_fbFile = ServerBackendChecks::createFirebirdFile(QStringLiteral("zubtst_longwork.fdb"));
    if (!env("ZUB_TEST_FB_HOST").isEmpty() && !env("ZUB_TEST_FB_DATA").isEmpty())
        QVERIFY2(!m_fbFile.isEmpty(), "the Firebird test file could not be made");
}

void TestDbAccessLongWork::cleanupTestCase()
{
    if (!m_fbFile.isEmpty())
        QFile::remove(m_fbFile);
}

void TestDbAccessLongWork::init()
{
    QFETCH(int, driverType);
    const quint16 target = TDriverType(driverType) == dtFirebird ? 3050 : quint16(env("ZUB_TEST_MARIADB_PORT").toUInt());
    m_gate = std::make_unique<TcpGate>(target);
    m_gatePort = m_gate->open();
    QVERIFY(m_gatePort != 0);
}

void TestDbAccessLongWork::cleanup()
{
    m_gate.reset();
}

void TestDbAccessLongWork::addRows()
{
    QTest::addColumn<int>("driverType");
    QTest::newRow("MariaDB") << int(dtMySQL);
    QTest::newRow("Firebird over TCP") << int(dtFirebird);
}

std::unique_ptr<DbConnection> TestDbAccessLongWork::connectThroughGate(TDriverType type)
{
    auto db = std::make_unique<DbConnection>();
    ConnectionParams &p = db->params();
    if (type == dtFirebird) {
        if (m_fbFile.isEmpty())
            return nullptr;
        p = ConnectionParams{{QStringLiteral("DriverID"), QStringLiteral("FB")},
                             {QStringLiteral("Server"), QStringLiteral("127.0.0.1/%1").arg(m_gatePort)},
                             {QStringLiteral("Database"), m_fbFile},
                             {QStringLiteral("User_Name"), env("ZUB_TEST_FB_USER")},
                             {QStringLiteral("Password"), env("ZUB_TEST_FB_PASSWORD")}};
    } else {
        if (!ServerBackendChecks::haveServer())
            return nullptr;
        p = ServerBackendChecks::serverParams(QStringLiteral("MySQL"), QString());
        p.set(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        p.set(QStringLiteral("Port"), QString::number(m_gatePort));
    }
    p.set(QStringLiteral("ReplyTimeout"), QString::number(ShortLimit));
    db->open();
    return db;
}

std::optional<DbException> TestDbAccessLongWork::select1(DbConnection &db)
{
    DbQuery q(&db, nullptr);
    q.setSQL(db.driverType() == dtFirebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE") : QStringLiteral("SELECT 1"));
    try {
        q.open();
        const qint64 one = q.field(0).toLongLong();
        q.close();
        if (one != 1)
            return DbException(db.driverType(), QStringLiteral("unexpected answer"));
    } catch (const DbException &e) {
        return e;
    }
    return std::nullopt;
}

void TestDbAccessLongWork::longWorkOutlastsTheReplyLimit_data()
{
    addRows();
}

void TestDbAccessLongWork::longWorkOutlastsTheReplyLimit()
{
    QFETCH(int, driverType);
    auto db = connectThroughGate(TDriverType(driverType));
    if (!db)
        QSKIP("the test server's variables are not set");
    QVERIFY(!select1(*db).has_value());
    QCOMPARE(db->replyLimitSeconds(), ShortLimit);

    {
        const DbConnection::LongWork work(db.get(), 30);
        QCOMPARE(db->replyLimitSeconds(), 30);
        // The answer comes after more than twice the short limit.
        m_gate->pause();
        m_gate->resumeAfter(HoldMs);
        const std::optional<DbException> error = select1(*db);
        QVERIFY2(!error.has_value(), qPrintable(error ? error->message() : QString()));
    }

    // Ordinary calls have the short limit again: the same wait ends the call.
    QCOMPARE(db->replyLimitSeconds(), ShortLimit);
    m_gate->pause();
    m_gate->resumeAfter(HoldMs);
    const std::optional<DbException> error = select1(*db);
    QVERIFY2(error.has_value(), "a call outlasted the reply limit after the long work ended");
    QCOMPARE(DbTypes::errorKindName(error->kind()), DbTypes::errorKindName(TDBErrorKind::ekServerGone));
}

void TestDbAccessLongWork::silentServerEndsLongWork_data()
{
    addRows();
}

void TestDbAccessLongWork::silentServerEndsLongWork()
{
    QFETCH(int, driverType);
    auto db = connectThroughGate(TDriverType(driverType));
    if (!db)
        QSKIP("the test server's variables are not set");
    QVERIFY(!select1(*db).has_value());

    const DbConnection::LongWork work(db.get(), 2);
    // A reconnect inside the long work keeps its limit.
    db->close();
    db->open();
    QCOMPARE(db->replyLimitSeconds(), 2);
    m_gate->pause();
    const std::optional<DbException> error = select1(*db);
    QVERIFY2(error.has_value(), "a call on a silent server did not end");
    QCOMPARE(DbTypes::errorKindName(error->kind()), DbTypes::errorKindName(TDBErrorKind::ekServerGone));
}

QTEST_GUILESS_MAIN(TestDbAccessLongWork)
#include "tst_dbaccess_longwork.moc"
