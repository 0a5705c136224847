// The SQL Server port check on mssql.conf fixtures: when it asks, what the
// answers do, and the port change and restart through real processes
// (stand-ins for pkexec, mssql-conf and systemctl, handed to the check by
// its constructor: the shipped program runs the system's by absolute path).

#include "SqlServerPortCheck.h"
#include "TextFormat.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

// The console and its user: answers the questions from a list and notes
// what the check does, in order.
class ConsoleStandIn : public SqlServerPortCheck::Console
{
public:
    QList<bool> answers;
    QStringList questions;
    QStringList events;
    bool isConnected = true;
    // The reconnect timer brings the connection back during the wait.
    bool reconnectsDuringWait = false;
    // Runs after each question (the administrator acts meanwhile).
    std::function<void()> onQuestion;

    bool askYesNo(const QString &text) override
    {
        questions << text;
        if (onQuestion)
            onQuestion();
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void showRestartFailure(const QString &text) override { events << "box: " + text; }
    void setSkipDisconnect(bool skip) override { events << (skip ? "skip on" : "skip off"); }
    void disconnectAsLost() override
    {
        events << "lost";
        isConnected = false;
        if (reconnectsDuringWait)
            QTimer::singleShot(0, [this] { isConnected = true; });
    }
    bool connected() const override { return isConnected; }
    void reload() override { events << "reload"; }
    void stopChecking() override { events << "stop checking"; }
    void trace(const QString &) override {}
};

QString question477(const QString &port)
{
    return formatText(textOr(477, QStringLiteral("The SQL Server on this computer is set to listen on TCP port %s "
                                                 "instead of the standard port 1433, so clients may fail to reach "
                                                 "it. Set the port to 1433 and restart the SQL Server service "
                                                 "now?")),
                      {port});
}

QString question478()
{
    return textOr(478, QStringLiteral("Keep the current port and stop checking it in future?"));
}

} // namespace

class TestPortCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void configuredPort_data();
    void configuredPort();
    void noQuestionOnStandardPort_data();
    void noQuestionOnStandardPort();
    void declinedTwiceChecksAgain();
    void yesOnSecondQuestionStopsChecks();
    void restart_data();
    void restart();
    void yesSetsThePortThenRestarts();
    void failedPortChangeDoesNotRestart();
    void unreadableConfigurationIsSaid_data();
    void unreadableConfigurationIsSaid();
    void shippedCommandsAreAbsolute();

private:
    QString confFile(const QByteArray &content);
    QString script(const QString &name, const QByteArray &body);
    // pkexec that runs its arguments as a command (no shell: "$@"), after
    // noting them; mssql-conf and systemctl stand-ins that note their calls.
    SqlServerPortCheck::Commands standIns(const QByteArray &pkexecBody = QByteArray(),
                                          const QByteArray &mssqlConfBody = "exit 0");
    QStringList calls() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPortCheck::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestPortCheck::confFile(const QByteArray &content)
{
    const QString name = m_dir->filePath("mssql.conf");
    QFile f(name);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return name;
}

QString TestPortCheck::script(const QString &name, const QByteArray &body)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write("#!/bin/sh\n" + body + "\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    return path;
}

SqlServerPortCheck::Commands TestPortCheck::standIns(const QByteArray &pkexecBody, const QByteArray &mssqlConfBody)
{
    const QByteArray log = m_dir->filePath("calls").toUtf8();
    const QByteArray note = "printf '%s|' \"$(basename \"$0\")\" \"$@\" >> '" + log + "'; echo >> '" + log + "'\n";
    SqlServerPortCheck::Commands c;
    c.pkexec = script("pkexec", note + (pkexecBody.isEmpty() ? QByteArray("exec \"$@\"") : pkexecBody));
    c.mssqlConf = script("mssql-conf", note + mssqlConfBody);
    c.systemctl = script("systemctl", note + "exit 0");
    return c;
}

QStringList TestPortCheck::calls() const
{
    QFile f(m_dir->filePath("calls"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : out)
        line.replace(m_dir->path() + u'/', QString());
    return out;
}

void TestPortCheck::configuredPort_data()
{
    QTest::addColumn<QByteArray>("content"); // "-": no file
    QTest::addColumn<QString>("port");
    QTest::newRow("no file") << QByteArray("-") << QString();
    QTest::newRow("empty file") << QByteArray() << QString("1433");
    QTest::newRow("no tcpport") << QByteArray("[EULA]\naccepteula = Y\n\n[network]\nforceencryption = 0\n")
                                << QString("1433");
    QTest::newRow("tcpport of another section") << QByteArray("[sqlagent]\ntcpport = 5000\n") << QString("1433");
    QTest::newRow("standard port") << QByteArray("[network]\ntcpport = 1433\n") << QString("1433");
    QTest::newRow("other port, as mssql-conf writes it")
        << QByteArray("[EULA]\naccepteula = Y\n\n[network]\ntcpport = 49172\n\n") << QString("49172");
    QTest::newRow("names in other case") << QByteArray("[Network]\nTcpPort=1500\n") << QString("1500");
}

void TestPortCheck::configuredPort()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, port);
    const QString file = content == "-" ? m_dir->filePath("mssql.conf") : confFile(content);
    QCOMPARE(SqlServerPortCheck::configuredPort(file), port);
}

void TestPortCheck::noQuestionOnStandardPort_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no file") << QByteArray("-");
    QTest::newRow("no tcpport") << QByteArray("[network]\nforceencryption = 0\n");
    QTest::newRow("1433") << QByteArray("[network]\ntcpport = 1433\n");
}

void TestPortCheck::noQuestionOnStandardPort()
{
    QFETCH(QByteArray, content);
    ConsoleStandIn console;
    console.answers = {true};
    SqlServerPortCheck check(console);
    check.setConfigFile(content == "-" ? m_dir->filePath("mssql.conf") : confFile(content));
    check.run();
    QCOMPARE(console.questions, QStringList());
    QCOMPARE(console.events, QStringList());
}

void TestPortCheck::declinedTwiceChecksAgain()
{
    // No and No: the check starts over and reads the file again; here the
    // administrator set the standard port meanwhile, so nothing more is asked.
    ConsoleStandIn console;
    console.answers = {false, false, false};
    const QString file = confFile("[network]\ntcpport = 49172\n");
    console.onQuestion = [&] {
        if (console.questions.size() == 2)
            confFile("[network]\ntcpport = 1433\n");
    };
    SqlServerPortCheck check(console);
    check.setConfigFile(file);
    check.run();
    QCOMPARE(console.questions, (QStringList{question477("49172"), question478()}));
    QCOMPARE(console.events, QStringList());
}

void TestPortCheck::yesOnSecondQuestionStopsChecks()
{
    ConsoleStandIn console;
    console.answers = {false, false, false, true};
    SqlServerPortCheck check(console);
    check.setConfigFile(confFile("[network]\ntcpport = 49172\n"));
    check.run();
    QCOMPARE(console.questions,
             (QStringList{question477("49172"), question478(), question477("49172"), question478()}));
    QCOMPARE(console.events, QStringList{"stop checking"});
}

void TestPortCheck::restart_data()
{
    QTest::addColumn<QByteArray>("body");      // the restart command's script; "-": no such program
    QTest::addColumn<bool>("reconnects");      // the connection comes back during the wait
    QTest::addColumn<QString>("failure");      // what the box says; empty: no box

    QTest::newRow("restarted, reconnect by reload") << QByteArray("exit 0") << false << QString();
    QTest::newRow("restarted, reconnected meanwhile") << QByteArray("exit 0") << true << QString();
    QTest::newRow("pkexec missing") << QByteArray("-") << false << QString("was not found");
    QTest::newRow("authentication dialog dismissed") << QByteArray("exit 126") << false
                                                     << QString("refused or cancelled");
    QTest::newRow("not authorised") << QByteArray("exit 127") << false << QString("refused or cancelled");
    QTest::newRow("command failed")
        << QByteArray("echo 'Failed to restart mssql-server.service: Unit mssql-server.service not found.' >&2\n"
                      "exit 5")
        << false << QString("(exit code 5). Failed to restart mssql-server.service: Unit mssql-server.service not found.");
    QTest::newRow("crashed") << QByteArray("kill -KILL $$") << false << QString("ended abnormally");
}

void TestPortCheck::restart()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, reconnects);
    QFETCH(QString, failure);
    ConsoleStandIn console;
    console.answers = {true};
    console.reconnectsDuringWait = reconnects;
    SqlServerPortCheck::Commands commands = standIns(body == "-" ? QByteArray("exit 0") : body);
    if (body == "-")
        commands.pkexec = m_dir->filePath("no/pkexec");
    SqlServerPortCheck check(console, commands);
    check.setConfigFile(confFile("[network]\ntcpport = 49172\n"));
    check.setWaits(60000, 50);
    check.run();

    QCOMPARE(console.questions, QStringList{question477("49172")});
    QStringList expected{"skip on", "lost"};
    if (!failure.isEmpty()) {
        QCOMPARE(console.events.size(), 5);
        QVERIFY2(console.events.at(2).startsWith("box: ") && console.events.at(2).contains(failure),
                 qPrintable(console.events.at(2)));
        expected << console.events.at(2);
    }
    if (!reconnects)
        expected << "reload";
    expected << "skip off";
    QCOMPARE(console.events, expected);
}

// Yes: the port is set with mssql-conf, then the service restarted, each
// through pkexec with its words as arguments of their own.
void TestPortCheck::yesSetsThePortThenRestarts()
{
    ConsoleStandIn console;
    console.answers = {true};
    SqlServerPortCheck check(console, standIns());
    check.setConfigFile(confFile("[network]\ntcpport = 49172\n"));
    check.setWaits(60000, 0);
    check.run();
    QCOMPARE(calls(), (QStringList{"pkexec|mssql-conf|set|network.tcpport|1433|", "mssql-conf|set|network.tcpport|1433|",
                                   "pkexec|systemctl|restart|mssql-server|", "systemctl|restart|mssql-server|"}));
    QCOMPARE(console.events, (QStringList{"skip on", "lost", "reload", "skip off"}));
}

// A port change that fails is reported and the service is not restarted
// (a restart alone would bring the question back at every start).
void TestPortCheck::failedPortChangeDoesNotRestart()
{
    ConsoleStandIn console;
    console.answers = {true};
    SqlServerPortCheck check(console, standIns(QByteArray(), "echo 'mssql-conf: no permission' >&2; exit 1"));
    check.setConfigFile(confFile("[network]\ntcpport = 49172\n"));
    check.setWaits(60000, 0);
    check.run();
    QCOMPARE(calls(), (QStringList{"pkexec|mssql-conf|set|network.tcpport|1433|", "mssql-conf|set|network.tcpport|1433|"}));
    QCOMPARE(console.events.size(), 5);
    QCOMPARE(console.events.at(2),
             QStringLiteral("box: Setting the SQL Server's TCP port to 1433 failed (exit code 1). mssql-conf: no permission"));
}

// A configuration file that exists but cannot be read is not port 1433:
// the check says so, and "No" stops further checks.
void TestPortCheck::unreadableConfigurationIsSaid_data()
{
    QTest::addColumn<QString>("closed"); // "file", "folder" (closed to others), "none": a folder in its place
    QTest::addColumn<bool>("answer");
    QTest::newRow("file closed, check again") << "file" << true;
    QTest::newRow("file closed, stop checking") << "file" << false;
    QTest::newRow("folder closed") << "folder" << true;
    QTest::newRow("a folder in the file's place") << "none" << false;
}

void TestPortCheck::unreadableConfigurationIsSaid()
{
    QFETCH(QString, closed);
    QFETCH(bool, answer);
    // Root reads every file: the check then looks with the file access of
    // an ordinary account (this thread's file-system user), through folders
    // that account may enter.
    const bool asRoot = geteuid() == 0;
    if (asRoot)
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                         | QFileDevice::ExeOther));
    QDir(m_dir->path()).mkdir("mssql");
    const QString folder = m_dir->filePath("mssql");
    const QString file = folder + "/mssql.conf";
    if (closed == "none") {
        QVERIFY(QDir(folder).mkdir("mssql.conf"));
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[network]\ntcpport = 1433\n");
    }
    const QString locked = closed == "folder" ? folder : file;
    if (closed != "none")
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const auto reopen = qScopeGuard([&] {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    const SqlServerPortCheck::Commands commands = standIns();
    if (asRoot && closed != "none")
        setfsuid(65534); // nobody
    const auto back = qScopeGuard([asRoot] {
        if (asRoot)
            setfsuid(0);
    });
    QString reason;
    QCOMPARE(SqlServerPortCheck::configuredPort(file, &reason), QString());
    QVERIFY(!reason.isEmpty());

    ConsoleStandIn console;
    console.answers = {answer};
    SqlServerPortCheck check(console, commands);
    check.setConfigFile(file);
    check.run();
    QCOMPARE(console.questions.size(), 1);
    QVERIFY2(console.questions.first().startsWith(
                 QStringLiteral("The SQL Server configuration file %1 cannot be read (").arg(file)),
             qPrintable(console.questions.first()));
    QCOMPARE(console.events, answer ? QStringList() : QStringList{"stop checking"});
    QVERIFY(calls().isEmpty());
}

// The shipped program runs the system's programs by absolute path, so a
// program of the same name earlier on the PATH is never run.
void TestPortCheck::shippedCommandsAreAbsolute()
{
    const SqlServerPortCheck::Commands c = SqlServerPortCheck::systemCommands();
    QCOMPARE(c.pkexec, QStringLiteral("/usr/bin/pkexec"));
    QCOMPARE(c.mssqlConf, QStringLiteral("/opt/mssql/bin/mssql-conf"));
    QCOMPARE(c.systemctl, QStringLiteral("/usr/bin/systemctl"));
}

QTEST_GUILESS_MAIN(TestPortCheck)
#include "tst_portcheck.moc"
