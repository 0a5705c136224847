// A database server that stops answering (its process stopped with SIGSTOP:
// the kernel still accepts and acknowledges TCP, nothing replies) must not
// hold a statement without bound on any engine reached over the network: the
// call fails as a lost connection (ekServerGone) after the reply time-out,
// lowered here through "ReplyTimeout=".
//
// The test servers' processes are stopped inside the test; a guardian
// process resumes them when the test ends, however it ends.

#include "DbBackend.h"
#include "ServerBackendChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <optional>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ServerBackendChecks::env;

// The folder of the test servers' pid files (beside the MariaDB socket).
QString serversFolder()
{
    return QFileInfo(env("ZUB_TEST_MARIADB_SOCKET")).absolutePath();
}

pid_t serverPid(const QString &name)
{
    QFile f(serversFolder() + u'/' + name + QStringLiteral(".pid"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(f.readAll().trimmed().toInt());
}

// Stops a process and resumes it when destroyed. A forked guardian waits on
// a pipe and resumes the process as soon as this test process goes away,
// even by a crash, so a server is never left stopped.
class Freeze
{
public:
    explicit Freeze(pid_t pid) : m_pid(pid)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t guardian = fork();
        if (guardian == 0) {
            // Out of the test's process group and deaf to its signals, so a
            // test killed on time-out still has its server resumed.
            setsid();
            for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
                signal(sig, SIG_IGN);
            close(fds[1]);
            char c;
            while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
            }
            kill(m_pid, SIGCONT);
            _exit(0);
        }
        close(fds[0]);
        if (guardian < 0) {
            close(fds[1]);
            return;
        }
        m_guardian = guardian;
        m_pipe = fds[1];
        // The stop takes effect asynchronously: wait until every thread of
        // the process is stopped, or a statement may still be answered.
        m_stopped = kill(m_pid, SIGSTOP) == 0 && QTest::qWaitFor([this] { return allThreadsStopped(); }, 10000);
    }
    ~Freeze()
    {
        kill(m_pid, SIGCONT);
        if (m_pipe >= 0)
            close(m_pipe);
        if (m_guardian > 0)
            waitpid(m_guardian, nullptr, 0);
    }
    bool stopped() const { return m_stopped; }

private:
    bool allThreadsStopped() const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_pid);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty())
            return false;
        for (const QString &tid : threads) {
            QFile stat(tasks + u'/' + tid + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue; // the thread has ended
            // "tid (name) S ...": the state follows the last closing parenthesis.
            const QByteArray line = stat.readAll();
            const qsizetype paren = line.lastIndexOf(')');
            if (paren < 0 || paren + 2 >= line.size() || line.at(paren + 2) != 'T')
                return false;
        }
        return true;
    }

    pid_t m_pid;
    pid_t m_guardian = -1;
    int m_pipe = -1;
    bool m_stopped = false;
};

void select1(DbBackend &db)
{
    ServerBackendChecks::run(db, db.driverType() == dtFirebird ? QStringLiteral("SELECT 1 FROM RDB$DATABASE")
                                                                : QStringLiteral("SELECT 1"));
}

} // namespace

class TestDbAccessFrozen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void silentServerEndsTheStatement_data();
    void silentServerEndsTheStatement();

private:
    QString m_fbFile;
};

void TestDbAccessFrozen::initTestCase()
{
    m_fbFile = ServerBackendChecks::createFirebirdFile(QStringLiteral("zubtst_frozen.fdb"));
    if (!env("ZUB_TEST_FB_HOST").isEmpty() && !env("ZUB_TEST_FB_DATA").isEmpty())
        QVERIFY2(!m_fbFile.isEmpty(), "the Firebird test file could not be made");
}

void TestDbAccessFrozen::cleanupTestCase()
{
    if (!m_fbFile.isEmpty())
        QFile::remove(m_fbFile);
}

void TestDbAccessFrozen::silentServerEndsTheStatement_data()
{
    QTest::addColumn<int>("driverType");
    QTest::addColumn<QString>("server"); // pid file name of the test server
    QTest::addColumn<QStringList>("extra");

    QTest::newRow("MariaDB") << int(dtMySQL) << "mariadb" << QStringList();
    QTest::newRow("ODBC through MariaDB's driver") << int(dtMSSQL) << "mariadb"
                                                   << QStringList{QStringLiteral("ODBCDriver=MariaDB Unicode")};
    QTest::newRow("Firebird over TCP") << int(dtFirebird) << "firebird" << QStringList();
}

void TestDbAccessFrozen::silentServerEndsTheStatement()
{
    QFETCH(int, driverType);
    QFETCH(QString, server);
    QFETCH(QStringList, extra);
    const auto type = TDriverType(driverType);

    ConnectionParams params;
    if (type == dtFirebird) {
        if (m_fbFile.isEmpty())
            QSKIP("ZUB_TEST_FB_* not set");
        params = ConnectionParams{{QStringLiteral("DriverID"), QStringLiteral("FB")},
                                  {QStringLiteral("Server"), env("ZUB_TEST_FB_HOST")},
                                  {QStringLiteral("Database"), m_fbFile},
                                  {QStringLiteral("User_Name"), env("ZUB_TEST_FB_USER")},
                                  {QStringLiteral("Password"), env("ZUB_TEST_FB_PASSWORD")}};
    } else {
        if (!ServerBackendChecks::haveServer())
            QSKIP("ZUB_TEST_MARIADB_* not set");
        params = ServerBackendChecks::serverParams(type == dtMySQL ? QStringLiteral("MySQL") : QStringLiteral("MSSQL"),
                                                   QString(), extra);
    }
    params.add(QStringLiteral("ReplyTimeout"), QStringLiteral("2"));
    const pid_t pid = serverPid(server);
    if (pid <= 0)
        QSKIP("the test server's pid file is missing");

    auto db = ServerBackendChecks::openDb(type, params);
    select1(*db); // the connection works

    std::optional<DbException> error;
    {
        Freeze freeze(pid);
        QVERIFY(freeze.stopped());
        try {
            select1(*db);
        } catch (const DbException &e) {
            error = e;
        }
    }
    QVERIFY2(error.has_value(), "the statement succeeded against a stopped server");
    QCOMPARE(DbTypes::errorKindName(error->kind()), DbTypes::errorKindName(TDBErrorKind::ekServerGone));
    db->close();
}

QTEST_GUILESS_MAIN(TestDbAccessFrozen)
#include "tst_dbaccess_frozen.moc"
