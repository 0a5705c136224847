// The set-up run on its worker (SetupRunner) against the recording
// connection: the data module is made on the worker, every console hook and
// report reaches the main thread in the order the run made them, a second
// start while a run works is refused, a new run after a reported error is
// not ended by the old run's end, a runner destroyed while its run waits
// for the window ends without touching the console, and one destroyed
// right after the last line leaves the run's settings in place.

#include "AnyDBDataU.h"
#include "FTLanguage.h"
#include "RecordingBackend.h"
#include "RecordingReporter.h"
#include "SetupDefaults.h"
#include "SetupRunner.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

SetupChoices remoteChoices()
{
    SetupChoices c;
    c.server = TSetupServer::RemoteMSSQL;
    c.sysUser = QStringLiteral("boss");
    c.sysPassword = QStringLiteral("bpw");
    c.phrasesLocation = QStringLiteral("dbsrv:zubphrases");
    c.registryLocation = QStringLiteral("dbsrv:zublicense");
    return c;
}

// What the console saw, and on which thread.
struct Seen {
    QStringList calls;
    bool offMainThread = false;
    QThread *moduleThread = nullptr;
};

SetupRun::Console consoleFor(Seen &seen)
{
    const auto note = [&seen](const QString &call) {
        seen.calls << call;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            seen.offMainThread = true;
    };
    SetupRun::Console c;
    c.disconnect = [note] { note(QStringLiteral("disconnect")); };
    c.applySettings = [note](const SetupSettings &s) { note(QStringLiteral("apply ") + s.registryLocation); };
    c.restoreSettings = [note] { note(QStringLiteral("restore")); };
    c.connect = [note](const QString &location, const QString &, const QString &) {
        note(QStringLiteral("connect ") + location);
        return true;
    };
    c.showDatabaseError = [note](TDBErrorKind, int, const QString &) { note(QStringLiteral("error box")); };
    return c;
}

} // namespace

class TestSetupRunner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void runsOnItsWorker();
    void secondStartWhileRunning();
    void tryAgainAfterAnError();
    void destroyedWhileTheRunWaits();
    void destroyedRightAfterItsLastLine();

private:
    // A runner whose data module records into log, noting its thread.
    void useRecording(SetupRunner &runner, const std::shared_ptr<RecordingLog> &log, Seen &seen)
    {
        runner.setDataModuleFactory([log, &seen] {
            seen.moduleThread = QThread::currentThread();
            auto dm = std::make_unique<TAnyDBData>();
            dm->setBackendFactory(RecordingBackend::factory(log));
            return dm;
        });
    }
};

void TestSetupRunner::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestSetupRunner::runsOnItsWorker()
{
    RecordingReporter reporter;
    Seen seen;
    auto log = std::make_shared<RecordingLog>();
    SetupRunner runner(&reporter);
    runner.setConsole(consoleFor(seen));
    useRecording(runner, log, seen);
    QSignalSpy finished(&runner, &SetupRunner::finished);
    QVERIFY(runner.start(remoteChoices()));
    QVERIFY(runner.running());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!runner.running());

    QVERIFY(seen.moduleThread);
    QVERIFY(seen.moduleThread != QThread::currentThread());
    QVERIFY(!seen.offMainThread);
    QCOMPARE(seen.calls, (QStringList{QStringLiteral("disconnect"), QStringLiteral("apply dbsrv:zublicense"),
                                      QStringLiteral("connect dbsrv:zublicense")}));
    QCOMPARE(reporter.steps(), (QStringList{QStringLiteral("1"), QStringLiteral("1 done"), QStringLiteral("2"),
                                            QStringLiteral("2 done"), QStringLiteral("4"), QStringLiteral("4 done"),
                                            QStringLiteral("100")}));
    QVERIFY(log->statementTexts().contains(QStringLiteral("CREATE DATABASE [zublicense];")));
}

void TestSetupRunner::secondStartWhileRunning()
{
    RecordingReporter reporter;
    Seen seen;
    auto log = std::make_shared<RecordingLog>();
    SetupRunner runner(&reporter);
    runner.setConsole(consoleFor(seen));
    useRecording(runner, log, seen);
    QSignalSpy finished(&runner, &SetupRunner::finished);
    QVERIFY(runner.start(remoteChoices()));
    QVERIFY(!runner.start(remoteChoices()));
    QTRY_COMPARE(finished.size(), 1);
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(seen.calls.count(QStringLiteral("disconnect")), 1);
}

// "Try again" may come as soon as the error box closed, before the failed
// run has left its thread: the new run starts, and only its own end ends it.
void TestSetupRunner::tryAgainAfterAnError()
{
    RecordingReporter reporter;
    Seen seen;
    auto log = std::make_shared<RecordingLog>();
    log->failNextStatement(DbException(dtMSSQL, QStringLiteral("Login failed for user 'boss'."),
                                       TDBErrorKind::ekUserPwdInvalid, 18456),
                           QStringLiteral("WHERE name = 'zubclient_WordlarkSQL'"));
    SetupRunner runner(&reporter);
    runner.setConsole(consoleFor(seen));
    useRecording(runner, log, seen);
    QSignalSpy finished(&runner, &SetupRunner::finished);
    QVERIFY(runner.start(remoteChoices()));
    // One pass at a time: the failed run's end, posted after its error, has
    // not been handled when the error is seen.
    QElapsedTimer waited;
    waited.start();
    while (reporter.lastError().isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents();
    QVERIFY(reporter.lastError().contains(QStringLiteral("Login failed for user 'boss'.")));
    QCOMPARE(finished.size(), 0);
    QVERIFY(runner.start(remoteChoices()));
    QTRY_COMPARE(finished.size(), 1);
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(reporter.steps().last(), QStringLiteral("100"));
    QCOMPARE(seen.calls.count(QStringLiteral("disconnect")), 2);
    QCOMPARE(seen.calls.count(QStringLiteral("connect dbsrv:zublicense")), 1);
}

// The window goes while the run waits for it: nothing more of the run
// reaches the console, and the runner's end does not wait for ever.
void TestSetupRunner::destroyedWhileTheRunWaits()
{
    RecordingReporter reporter;
    Seen seen;
    auto log = std::make_shared<RecordingLog>();
    auto runner = std::make_unique<SetupRunner>(&reporter);
    runner->setConsole(consoleFor(seen));
    useRecording(*runner, log, seen);
    QVERIFY(runner->start(remoteChoices()));
    // Its first step waits for the console (disconnect), which this thread
    // does not give it before the runner goes.
    QTest::qSleep(100);
    runner.reset();
    QCoreApplication::processEvents();
    QVERIFY(seen.calls.isEmpty());
    QVERIFY(reporter.reports.isEmpty());
}

// The wizard may close as soon as the last line shows, before the run has
// left its thread: the console keeps the run's settings.
void TestSetupRunner::destroyedRightAfterItsLastLine()
{
    RecordingReporter reporter;
    Seen seen;
    auto log = std::make_shared<RecordingLog>();
    auto runner = std::make_unique<SetupRunner>(&reporter);
    runner->setConsole(consoleFor(seen));
    useRecording(*runner, log, seen);
    QVERIFY(runner->start(remoteChoices()));
    QElapsedTimer waited;
    waited.start();
    while (!reporter.steps().contains(QStringLiteral("100")) && waited.elapsed() < 10000)
        QCoreApplication::processEvents();
    QVERIFY(reporter.steps().contains(QStringLiteral("100")));
    runner.reset();
    QVERIFY2(!seen.calls.contains(QStringLiteral("restore")), qPrintable(seen.calls.join(u',')));
}

QTEST_GUILESS_MAIN(TestSetupRunner)
#include "tst_setuprunner.moc"
