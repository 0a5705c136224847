// The single-instance guard: a later start hands over to the running
// console, even when several consoles start at the same moment.
#include "SingleInstance.h"

#include <QByteArray>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A socket file as a console leaves it when it is killed: bound, never
// listened on, not removed.
bool leaveDeadSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof addr.sun_path))
        return false;
    memcpy(addr.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

bool answers(const QString &path)
{
    QLocalSocket s;
    s.connectToServer(path);
    return s.waitForConnected(2000);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void laterStartHandsOver();
    void noSecondWhileFirstStarts();
    void simultaneousStartsLeaveOne();

private:
    QTemporaryDir m_runtime; // the user's runtime folder of these tests
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QCOMPARE(SingleInstance::socketPath("zubvantry"), m_runtime.filePath("zubvantry"));
}

void TestSingleInstance::laterStartHandsOver()
{
    const QString name = QStringLiteral("handover");
    const QString path = SingleInstance::socketPath(name);
    // An earlier console was killed and left its socket behind.
    QVERIFY(leaveDeadSocket(path));

    auto first = std::make_unique<SingleInstance>(name);
    QVERIFY(first->claim());
    QSignalSpy raised(first.get(), &SingleInstance::raiseRequested);

    SingleInstance second(name);
    QVERIFY(!second.claim());
    QVERIFY(!second.listen()); // nor can it take the name by listening
    QVERIFY(raised.count() == 1 || raised.wait(5000));
    QCOMPARE(raised.count(), 1);
    QVERIFY(answers(path)); // the running console keeps its socket

    // Once the first has ended, the next start runs.
    first.reset();
    SingleInstance third(name);
    QVERIFY(third.claim());
    QVERIFY(answers(path));
}

void TestSingleInstance::noSecondWhileFirstStarts()
{
    // A console that has taken the lock but does not listen yet (it started
    // a moment earlier): a second start neither runs nor takes the socket.
    const QString name = QStringLiteral("starting");
    const int first = ::open(QFile::encodeName(SingleInstance::lockPath(name)).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(first >= 0);
    QCOMPARE(::flock(first, LOCK_EX | LOCK_NB), 0);

    SingleInstance second(name);
    QVERIFY(!second.claim(300));
    QVERIFY(!QFile::exists(SingleInstance::socketPath(name)));

    // The first ended before it listened: the next attempt runs.
    ::close(first);
    QVERIFY(second.claim());
    QVERIFY(answers(SingleInstance::socketPath(name)));
}

void TestSingleInstance::simultaneousStartsLeaveOne()
{
    // Consoles started together: exactly one runs, every other one hands
    // over to it.
    constexpr int Starts = 6;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < Starts; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QFileInfo(QStringLiteral(SINGLEINSTANCE_HELPER)).absoluteFilePath(),
                 {QStringLiteral("together"), QString::number(Starts - 1)});
        QVERIFY2(p->waitForStarted(), qPrintable(p->errorString()));
        starts.push_back(std::move(p));
    }
    for (auto &p : starts) {
        p->write("go\n");
        QVERIFY(p->waitForBytesWritten());
    }

    int running = 0, handedOver = 0;
    QByteArray runningLine;
    for (auto &p : starts) {
        QVERIFY(p->waitForFinished(90000));
        const QByteArray out = p->readAllStandardOutput().trimmed();
        if (out.startsWith("running")) {
            ++running;
            runningLine = out;
        } else if (out == "handed over") {
            ++handedOver;
        } else {
            QFAIL(qPrintable("unexpected output: " + out + p->readAllStandardError()));
        }
    }
    QCOMPARE(running, 1);
    QCOMPARE(handedOver, Starts - 1);
    QCOMPARE(runningLine, QByteArray("running raised=") + QByteArray::number(Starts - 1));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
