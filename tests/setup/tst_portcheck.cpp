// The SQL Server port check on mssql.conf fixtures: when it asks, what the
// answers do, and the restart of the service through a real process (a
// stand-in for pkexec where the real one would ask for a password).

#include "SqlServerPortCheck.h"
#include "TextFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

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
                                                 "it. Restart the SQL Server service now?")),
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
    void restartRunsPkexecWithSystemctl();

private:
    QString confFile(const QByteArray &content);
    QString script(const QString &name, const QByteArray &body);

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
    check.setRestartCommand(script("pkexec", "exit 0"), {});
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
    QTest::newRow("systemctl failed")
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
    SqlServerPortCheck check(console);
    check.setConfigFile(confFile("[network]\ntcpport = 49172\n"));
    check.setRestartCommand(body == "-" ? m_dir->filePath("no/pkexec") : script("pkexec", body), {});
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

void TestPortCheck::restartRunsPkexecWithSystemctl()
{
    // The default command, found on the PATH: pkexec with systemctl's
    // restart of mssql-server, each word an argument of its own.
    const QString args = m_dir->filePath("args");
    script("pkexec", "printf '%s\\n' \"$@\" > '" + args.toUtf8() + "'");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_dir->path().toUtf8() + ':' + path);
    ConsoleStandIn console;
    console.answers = {true};
    SqlServerPortCheck check(console);
    check.setConfigFile(confFile("[network]\ntcpport = 49172\n"));
    check.setWaits(60000, 0);
    check.run();
    qputenv("PATH", path);
    QFile f(args);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("systemctl\nrestart\nmssql-server\n"));
    QCOMPARE(console.events, (QStringList{"skip on", "lost", "reload", "skip off"}));
}

QTEST_GUILESS_MAIN(TestPortCheck)
#include "tst_portcheck.moc"
