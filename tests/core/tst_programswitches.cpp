// --help and --version of the console: recognised among the switches, and
// answered by the real program without a display (no window system, no
// offscreen platform) before anything else starts.
#include "CommandLine.h"
#include "ProgramInfo.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the real console binary as a child process and checks switch parsing directly.
class TestProgramSwitches : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void infoRequest_data();
    void infoRequest();
    void answeredWithoutDisplay_data();
    void answeredWithoutDisplay();
};

void TestProgramSwitches::infoRequest_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("expected");
    // Enum values are stored as int, so the data column needs no registered enum type.
    const int none = int(CommandLine::InfoRequest::None);
    const int help = int(CommandLine::InfoRequest::Help);
    const int version = int(CommandLine::InfoRequest::Version);
    QTest::newRow("nothing") << QStringList{} << none;
    QTest::newRow("other switches") << QStringList{"-debug", "-lang=7"} << none;
    QTest::newRow("--help") << QStringList{"--help"} << help;
    QTest::newRow("-h") << QStringList{"-h"} << help;
    QTest::newRow("-?") << QStringList{"-?"} << help;
    // Matching ignores case, the first recognised switch decides, and only exact words count:
    // prefixes and a value after "-pwd=" are not switches.
    QTest::newRow("any case") << QStringList{"--HELP"} << help;
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("-Version") << QStringList{"-Version"} << version;
    QTest::newRow("after other switches") << QStringList{"-debug", "--version"} << version;
    QTest::newRow("first decides") << QStringList{"--version", "--help"} << version;
    QTest::newRow("not a prefix") << QStringList{"--helpme", "-versions", "-pwd=--help"} << none;
}

void TestProgramSwitches::infoRequest()
{
    QFETCH(QStringList, args);
    QFETCH(int, expected);
    QCOMPARE(int(CommandLine::infoRequest(args)), expected);
}

void TestProgramSwitches::answeredWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("start"); // what standard output begins with
    // The expected first line: program name, version text, newline.
    const QByteArray version = "zubvantry " + ProgramInfo::versionText().toUtf8() + "\n";
    QTest::newRow("--help") << QStringList{"--help"} << QByteArray("Usage: zubvantry");
    QTest::newRow("-h") << QStringList{"-h"} << QByteArray("Usage: zubvantry");
    QTest::newRow("--version") << QStringList{"--version"} << version;
    // Another switch with a value before --version must not change the answer.
    QTest::newRow("with other switches") << QStringList{"-debug", "-pwd=secret", "--version"} << version;
}

void TestProgramSwitches::answeredWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, start);
    // A profile of its own: had the console started, it would leave its
    // settings folder here.
    QTemporaryDir home;
    // An empty environment, not the system one, so no display variables reach the child; HOME and
    // the XDG folders all point into the temporary directory.
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    QProcess console;
    console.setProcessEnvironment(env); // no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
    console.start(QFileInfo(ZUB_CONSOLE_BIN).absoluteFilePath(), args);
    QVERIFY(console.waitForFinished(30000));
    const QByteArray out = console.readAllStandardOutput();
    // On a crash the child's error output becomes the failure message.
    QVERIFY2(console.exitStatus() == QProcess::NormalExit, console.readAllStandardError().constData());
    QCOMPARE(console.exitCode(), 0);
    QVERIFY2(out.startsWith(start), out.constData());
    // Standard error must stay empty as well.
    QCOMPARE(console.readAllStandardError(), QByteArray());
    // Without a config folder the console never started up far enough to write settings.
    QVERIFY(!QFileInfo::exists(home.filePath("config")));
    // The help text must mention every switch the console accepts.
    if (args.contains("--help"))
        for (const char *sw : {"-debug", "-block", "-nobeta", "-pwd=", "-lang=", "-portable", "-PortableApps", "--version"})
            QVERIFY2(out.contains(sw), sw);
}

// The test process itself needs no GUI; only the child's behaviour without a display is under
// test.
QTEST_GUILESS_MAIN(TestProgramSwitches)
#include "tst_programswitches.moc"
