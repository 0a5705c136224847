// The console's application object: an exception that leaves a slot is
// caught at the event loop, kept as the last application error and
// reported; the program goes on.

#include "ConsoleApplication.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

class Thrower : public QObject
{
    Q_OBJECT
public:
    void fail() { throw std::runtime_error("the slot failed"); }
};

} // namespace

class TestConsoleApplication : public QObject
{
    Q_OBJECT
private slots:
    void exceptionInASlotIsKept();
};

void TestConsoleApplication::exceptionInASlotIsKept()
{
    ConsoleApplication *app = ConsoleApplication::instance();
    QVERIFY(app);
    QVERIFY(app->lastError().isEmpty());
    QSignalSpy reported(app, &ConsoleApplication::applicationError);

    Thrower thrower;
    QTimer::singleShot(0, &thrower, &Thrower::fail);
    QTRY_COMPARE(reported.size(), 1);
    QCOMPARE(reported.at(0).at(0).toString(), QStringLiteral("the slot failed"));
    QCOMPARE(app->lastError().text(), QStringLiteral("the slot failed"));

    // The event loop goes on delivering.
    bool delivered = false;
    QTimer::singleShot(0, &thrower, [&] { delivered = true; });
    QTRY_VERIFY(delivered);
}

int main(int argc, char *argv[])
{
    ConsoleApplication app(argc, argv);
    TestConsoleApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consoleapplication.moc"
