// The real console, connected to its embedded default (the in-process
// Firebird engine), ended by SIGTERM as a session logout ends it: many times
// over, at different moments after the connection, and never with a crash.
// The client library shuts its engine down on a thread of its own when it
// sees the signal; the console must end in order all the same.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// Whether the process holds the client registry database open.
bool holdsRegistry(qint64 pid)
{
    QDirIterator it(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext())
        if (QFileInfo(it.next()).symLinkTarget().endsWith(QLatin1String("/zublicense.fdb")))
            return true;
    return false;
}

} // namespace

class TestConsoleExit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sigtermWhileConnected();

private:
    // Starts the console and waits until it is connected; false when it
    // ended first or did not connect in time.
    bool startConnected(QProcess &console, int timeoutMs);

    QTemporaryDir m_profile;
    QProcessEnvironment m_env;
};

void TestConsoleExit::initTestCase()
{
    QVERIFY(m_profile.isValid());
    // A fresh profile, nothing of the test's environment: the embedded
    // default lives under its data folder.
    const QString home = m_profile.filePath("home");
    for (const char *folder : {"home", "home/.config", "home/.local/share", "home/.cache", "etc/xdg", "run", "tmp"})
        QVERIFY(QDir().mkpath(m_profile.filePath(folder)));
    QVERIFY(::chmod(QFile::encodeName(m_profile.filePath("run")).constData(), 0700) == 0);
    m_env.insert("PATH", "/usr/bin:/bin");
    m_env.insert("HOME", home);
    m_env.insert("XDG_CONFIG_HOME", m_profile.filePath("home/.config"));
    m_env.insert("XDG_CONFIG_DIRS", m_profile.filePath("etc/xdg"));
    m_env.insert("XDG_DATA_HOME", m_profile.filePath("home/.local/share"));
    m_env.insert("XDG_CACHE_HOME", m_profile.filePath("home/.cache"));
    m_env.insert("XDG_RUNTIME_DIR", m_profile.filePath("run"));
    m_env.insert("TMPDIR", m_profile.filePath("tmp"));
    m_env.insert("QT_QPA_PLATFORM", "offscreen");
    m_env.insert("LANG", "C.UTF-8");

    // The first start creates the embedded databases.
    QProcess console;
    QVERIFY2(startConnected(console, 240000), "the console did not connect to its embedded default");
    console.terminate();
    QVERIFY(console.waitForFinished(60000));
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
}

bool TestConsoleExit::startConnected(QProcess &console, int timeoutMs)
{
    console.setProcessEnvironment(m_env);
    console.setWorkingDirectory(m_profile.filePath("home"));
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(QFileInfo(ZUB_CONSOLE_BIN).absoluteFilePath(), {});
    if (!console.waitForStarted())
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && console.state() == QProcess::Running) {
        if (holdsRegistry(console.processId()))
            return true;
        console.waitForFinished(20);
    }
    return false;
}

void TestConsoleExit::sigtermWhileConnected()
{
    const int rounds = 30;
    QStringList crashes;
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < rounds; ++i) {
        QProcess console;
        auto stop = qScopeGuard([&console] {
            if (console.state() != QProcess::NotRunning) {
                console.kill();
                console.waitForFinished();
            }
        });
        QVERIFY2(startConnected(console, 60000), qPrintable(QStringLiteral("round %1: not connected").arg(i)));
        // At once, or while the console's first work after connecting runs.
        const int delay = int(rng->bounded(i % 3 == 0 ? 1 : 600));
        if (delay > 0)
            console.waitForFinished(delay);
        QCOMPARE(console.state(), QProcess::Running);
        ::kill(pid_t(console.processId()), SIGTERM);
        QVERIFY2(console.waitForFinished(60000), qPrintable(QStringLiteral("round %1: did not end").arg(i)));
        if (console.exitStatus() != QProcess::NormalExit || console.exitCode() != 0)
            crashes << QStringLiteral("round %1 (after %2 ms): %3")
                           .arg(i)
                           .arg(delay)
                           .arg(console.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                            : QStringLiteral("exit code %1").arg(console.exitCode()));
    }
    QVERIFY2(crashes.isEmpty(), qPrintable(crashes.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TestConsoleExit)
#include "tst_consoleexit.moc"
