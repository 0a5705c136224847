// Database calls made on the window's thread run on the gate's worker while
// the window keeps answering; a server that stops answering is noticed by
// the silence watch and the waiting call ends as a lost connection. Against
// the real MariaDB test server, reached directly or through a TCP forwarder
// that can go silent.

#include "../dbaccess/ServerBackendChecks.h"
#include "BusyWaiter.h"
#include "DbBackend.h"
#include "DbCallGate.h"
#include "DbException.h"
#include "GatedBackend.h"
#include "ServerSilenceWatch.h"
#include "TcpGate.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using ServerBackendChecks::run;
using ServerBackendChecks::serverParams;

class TestDbCallGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void windowKeepsAnswering();
    void inputDuringWaitIsDropped();
    void errorsAndNestedCalls();
    void silentServerEndsWaitingCalls();
    void slowServerIsLeftAlone();

private:
    std::unique_ptr<DbBackend> open(quint16 port = 0, int replySeconds = 60);

    BusyWaiter *m_waiter = nullptr;
};

std::unique_ptr<DbBackend> TestDbCallGate::open(quint16 port, int replySeconds)
{
    ConnectionParams p = serverParams(QStringLiteral("MySQL"), QStringLiteral("mysql"),
                                      {QStringLiteral("ReplyTimeout=%1").arg(replySeconds)});
    if (port) {
        p.set(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        p.set(QStringLiteral("Port"), QString::number(port));
    }
    auto db = DbBackend::create(dtMySQL);
    db->open(p);
    return db;
}

void TestDbCallGate::initTestCase()
{
    if (!ServerBackendChecks::haveServer())
        QSKIP("no MariaDB test server");
    GatedBackend::setEnabled(true);
    m_waiter = new BusyWaiter(this);
    m_waiter->install();
}

void TestDbCallGate::cleanup()
{
    ServerSilenceWatch::instance().setProbe({});
    ServerSilenceWatch::instance().setTimes(ServerSilenceWatch::ProbeAfterMs, ServerSilenceWatch::SilentForMs);
}

// A slow statement on the main thread: the event loop runs on (timers
// fire, the busy cursor appears), and the answer arrives as before.
void TestDbCallGate::windowKeepsAnswering()
{
    auto db = open();
    QVERIFY(dynamic_cast<GatedBackend *>(db.get()));
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(20);
    bool waitingSeen = false;
    bool cursorSeen = false;
    QTimer::singleShot(400, this, [&] {
        waitingSeen = DbCallGate::waiting();
        cursorSeen = QApplication::overrideCursor() != nullptr;
    });
    const auto rows = run(*db, QStringLiteral("SELECT SLEEP(0.8), 42"));
    timer.stop();
    QCOMPARE(rows.value(0).value(1).toInt(), 42);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(waitingSeen);
    QVERIFY(cursorSeen);
    QVERIFY(!DbCallGate::waiting());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// A click made while the window waits is dropped, not replayed afterwards.
void TestDbCallGate::inputDuringWaitIsDropped()
{
    auto db = open();
    QPushButton button(QStringLiteral("Block"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTimer::singleShot(200, &button, [&] { QTest::mouseClick(&button, Qt::LeftButton); });
    QTimer::singleShot(300, &button, [&] { QTest::keyClick(&button, Qt::Key_Space); });
    run(*db, QStringLiteral("SELECT SLEEP(0.6)"));
    QTest::qWait(100);
    QCOMPARE(clicked.count(), 0);
    // Afterwards the button answers again.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

// Errors reach the caller as they are; a call made by a timer while the
// window waits (another connection) queues behind and answers right.
void TestDbCallGate::errorsAndNestedCalls()
{
    auto db = open();
    try {
        run(*db, QStringLiteral("SELEC 1"));
        QFAIL("no error");
    } catch (const DbException &e) {
        QCOMPARE(e.backend(), dtMySQL);
        QVERIFY(e.nativeCode() == 1064);
    }
    auto second = open();
    QVariant nested;
    QTimer::singleShot(150, this, [&] { nested = run(*second, QStringLiteral("SELECT 7")).value(0).value(0); });
    const auto rows = run(*db, QStringLiteral("SELECT SLEEP(0.5), 1"));
    QCOMPARE(rows.value(0).value(1).toInt(), 1);
    QCOMPARE(nested.toInt(), 7);
}

// A server that stops answering (the forwarder relays nothing, and a new
// connection gets no greeting): the watch probes, finds it silent and ends
// the waiting calls, on the window's thread and on a worker alike, long
// before their own reply limit (600 s; the suite's time-out is far less).
void TestDbCallGate::silentServerEndsWaitingCalls()
{
    ServerSilenceWatch::instance().setTimes(300, 5000);
    TcpGate gate(quint16(qEnvironmentVariableIntValue("ZUB_TEST_MARIADB_PORT")));
    const quint16 port = gate.open();
    auto db = open(port, 600);
    auto other = open(port, 600);
    QCOMPARE(run(*db, QStringLiteral("SELECT 1")).value(0).value(0).toInt(), 1);
    gate.pause();

    std::optional<TDBErrorKind> workerError;
    QThread *worker = QThread::create([&] {
        try {
            run(*other, QStringLiteral("SELECT 2"));
        } catch (const DbException &e) {
            workerError = e.kind();
        }
    });
    worker->start();
    std::optional<TDBErrorKind> mainError;
    try {
        run(*db, QStringLiteral("SELECT 3"));
    } catch (const DbException &e) {
        mainError = e.kind();
    }
    QVERIFY(worker->wait(30000));
    delete worker;
    QVERIFY(mainError.has_value());
    QCOMPARE(int(*mainError), int(TDBErrorKind::ekServerGone));
    QVERIFY(workerError.has_value());
    QCOMPARE(int(*workerError), int(TDBErrorKind::ekServerGone));
}

// A server that answers the probe is only slow: its call goes on.
void TestDbCallGate::slowServerIsLeftAlone()
{
    ServerSilenceWatch::instance().setTimes(200, 5000);
    std::atomic<int> probes{0};
    ServerSilenceWatch::instance().setProbe([&probes](TDriverType type, const ConnectionParams &params) {
        ++probes;
        return ServerSilenceWatch::probeServer(type, params);
    });
    auto db = open();
    const auto rows = run(*db, QStringLiteral("SELECT SLEEP(1.2), 5"));
    QCOMPARE(rows.value(0).value(1).toInt(), 5);
    QCOMPARE(probes.load(), 1);
}

QTEST_MAIN(TestDbCallGate)
#include "tst_dbcallgate.moc"
