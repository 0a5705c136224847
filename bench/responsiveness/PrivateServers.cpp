/*
 * Starts private MariaDB and Firebird server processes, each in its own folder and on a free
 * loopback port. It waits until each one accepts TCP connections, and lets the benchmark pause,
 * resume and stop them by signals. Each start first prepares files: a fresh data folder, or a
 * configuration root. It then launches the server through withoutSync, ties it to the parent's
 * death, and polls the port with listening until it answers, the process exits or a timeout
 * passes. pid prefers a pid file the server wrote over the QProcess id. The helper run executes
 * one-shot tools and clients and judges their success.
 */
#include "PrivateServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

namespace {

// Chooses the executable that is actually started and returns its argument list. With eatmydata
// found on PATH, the runner becomes eatmydata and the server program goes first: ("mariadbd",
// ["--a"]) gives runner eatmydata and ["mariadbd", "--a"]. Otherwise the runner is the program and
// args pass through unchanged. Callers must start the runner with the returned list, never the
// original program.
QStringList withoutSync(const QString &program, const QStringList &args, QString *runner)
{
    // The benchmark's data needs no durability: fsync is skipped when
    // eatmydata is installed, as the test servers do.
    if (!QStandardPaths::findExecutable(QStringLiteral("eatmydata")).isEmpty()) {
        *runner = QStringLiteral("eatmydata");
        return QStringList{program} + args;
    }
    *runner = program;
    return args;
}

// A server started here ends with the benchmark, also when it is killed.
void endWithParent(QProcess &p)
{
    // The modifier runs in the child between fork and exec. The kernel then sends SIGKILL to the
    // server when the benchmark process dies, even by a signal that skips all destructors.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool listening(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(200);
}

// Runs a tool to completion with stdout and stderr merged. It feeds input on stdin, then closes
// stdin so that clients reading SQL see end of input. Success needs a normal exit, exit code 0 and
// no "rror" anywhere in the output, which matches both "Error" and "error" from tools that print a
// failure but exit with 0. When the program cannot be started, it returns false and leaves output
// untouched.
bool run(const QString &program, const QStringList &args, const QByteArray &input = {}, QString *output = nullptr,
         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    p.closeWriteChannel();
    // Waits up to 600000 ms (10 minutes) for slow installs. The return value is not used here; the
    // exit status and code read below decide.
    p.waitForFinished(600000);
    const QString text = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = text;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !text.contains(QLatin1String("rror"));
}

} // namespace

// Gets an unused port from the kernel by listening on port 0 and reading the assigned port back.
// The listener closes on return, so the port is only known to be free at that moment and the
// caller binds it later. Returns 0 when listening fails.
quint16 freeLoopbackPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

PrivateServer::~PrivateServer() = default;

// Reads the pid that the server wrote to m_pidFile. That pid can differ from the QProcess id when
// a wrapper runner was started. Falls back to the QProcess id when no pid file is set, the file
// cannot be read or it holds no positive number, and to 0 when there is no process. Callers treat
// 0 as nothing to signal. The Firebird start sets no pid file, so it always uses the process id.
qint64 PrivateServer::pid() const
{
    QFile f(m_pidFile);
    if (!m_pidFile.isEmpty() && f.open(QIODevice::ReadOnly)) {
        const qint64 pid = f.readAll().trimmed().toLongLong();
        if (pid > 0)
            return pid;
    }
    return m_process ? m_process->processId() : 0;
}

// SIGSTOP pauses the server without closing its sockets: clients see connections that stay open
// but get no answer. Does nothing when pid() is 0.
void PrivateServer::freeze()
{
    if (const qint64 p = pid())
        ::kill(pid_t(p), SIGSTOP);
}

void PrivateServer::resume()
{
    if (const qint64 p = pid())
        ::kill(pid_t(p), SIGCONT);
}

// Resumes first, because a stopped process cannot act on SIGTERM until it is continued. It then
// asks for a clean shutdown and waits up to 15 s. After that it escalates to SIGKILL on the server
// pid and on the started process, and waits 5 s more. Resetting the pointer at the end makes later
// calls return early, so the two destructors and repeated calls are harmless.
void PrivateServer::stopProcess()
{
    if (!m_process)
        return;
    resume();
    if (m_process->state() != QProcess::NotRunning) {
        if (const qint64 p = pid())
            ::kill(pid_t(p), SIGTERM);
        if (!m_process->waitForFinished(15000)) {
            if (const qint64 p = pid())
                ::kill(pid_t(p), SIGKILL);
            // Kills the QProcess's own child as well, which is a different process from pid() when
            // a wrapper runner was started.
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

// --- MariaDB ----------------------------------------------------------------

PrivateMariaDb::~PrivateMariaDb()
{
    // The base destructor is defaulted and does not stop the server, so each derived destructor
    // must call stopProcess before m_process is destroyed.
    stopProcess();
}

// Recreates the data folder from scratch on every call and initialises the system tables. It
// starts mariadbd on a new free port, waits up to 60 s for TCP, then gives root an empty-password
// login from 127.0.0.1. Each failure sets m_error and returns false. A server process already
// started stays running until stopProcess.
bool PrivateMariaDb::start(const QString &folder, const QStringList &options)
{
    m_folder = folder;
    const QString data = folder + QStringLiteral("/data");
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    QString out;
    // The install tool's verdict alone is not decisive: a run that run() judges failed still
    // passes when the mysql system folder exists in data, since run fails on any output that
    // mentions an error.
    if (!run(QStringLiteral("mariadb-install-db"),
             {QStringLiteral("--user=root"), QStringLiteral("--datadir=") + data,
              QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db")},
             {}, &out)
        && !QFile::exists(data + QStringLiteral("/mysql"))) {
        m_error = QStringLiteral("mariadb-install-db failed: ") + out.right(400);
        return false;
    }
    // The port and pid file are set before the server starts, so that pid(), freeze() and the
    // readiness loop below can use them.
    m_port = freeLoopbackPort();
    m_pidFile = folder + QStringLiteral("/mariadb.pid");
    QString runner;
    const QStringList args = withoutSync(
        QStringLiteral("mariadbd"),
        QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--user=root"), QStringLiteral("--datadir=") + data,
                    QStringLiteral("--socket=") + folder + QStringLiteral("/mariadb.sock"),
                    QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--bind-address=127.0.0.1"),
                    QStringLiteral("--pid-file=") + m_pidFile,
                    QStringLiteral("--log-error=") + folder + QStringLiteral("/mariadb.err"),
                    QStringLiteral("--skip-name-resolve=0"), QStringLiteral("--innodb-buffer-pool-size=256M"),
                    QStringLiteral("--performance-schema=OFF")}
            + options,
        &runner);
    m_process = std::make_unique<QProcess>();
    endWithParent(*m_process);
    // Server stderr goes to the benchmark's stderr and stdout is discarded. The error log named in
    // the arguments is where a failed start is explained.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(runner, args);
    QElapsedTimer t;
    t.start();
    // Polls every 100 ms until the port accepts. An exited process ends the wait at once instead
    // of after 60 s.
    while (!listening(m_port)) {
        if (t.elapsed() > 60000 || m_process->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("mariadbd did not start; see %1/mariadb.err").arg(folder);
            return false;
        }
        QThread::msleep(100);
    }
    if (!sql(QStringLiteral("CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';\n"
                            "GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;\n"
                            "FLUSH PRIVILEGES;\n"),
             &out)) {
        m_error = QStringLiteral("root login: ") + out;
        return false;
    }
    return true;
}

// Pipes the statements into the command-line client as root over the Unix socket in m_folder. It
// works only after start() has set m_folder and the server is up. Any output containing "rror"
// makes it return false.
bool PrivateMariaDb::sql(const QString &statements, QString *output)
{
    return run(QStringLiteral("mariadb"),
               {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + m_folder + QStringLiteral("/mariadb.sock"),
                QStringLiteral("-uroot")},
               statements.toUtf8(), output);
}

// --- Firebird ---------------------------------------------------------------

PrivateFirebird::~PrivateFirebird()
{
    stopProcess();
}

// Builds a self-contained Firebird root in folder. It wipes folder and links every entry of the
// system installation except the two configuration files. It writes its own firebird.conf (port,
// bind address, IPC name, security database) and copies the system security database. It sets
// SYSDBA's password through isql-fb, then starts the server with FIREBIRD pointing at the root and
// waits up to 30 s for the port.
bool PrivateFirebird::start(const QString &folder)
{
    m_folder = folder;
    const QString root = folder + QStringLiteral("/root");
    const QString lock = folder + QStringLiteral("/lock");
    // Unlike the MariaDB start, the whole folder is removed, so the log, the security copy and the
    // root links of an earlier run all go.
    QDir(folder).removeRecursively();
    for (const QString &dir : {root, lock, dataFolder(), folder + QStringLiteral("/tmp")})
        QDir().mkpath(dir);
    QFile::setPermissions(dataFolder(), QFileDevice::Permissions(0x7777));

    // The installation's root with the configuration files of our own; the
    // rest (engine, plugins, messages, character sets) is linked.
    const QString installed = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
    const QDir installedDir(installed);
    if (!installedDir.exists()) {
        m_error = QStringLiteral("no Firebird installation at ") + installed;
        return false;
    }
    // Entries are linked, not copied, so the engine, plugins, messages and character sets come
    // from the system installation. Only the two configuration files are written here instead.
    for (const QString &entry : installedDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry == QLatin1String("firebird.conf") || entry == QLatin1String("databases.conf"))
            continue;
        QFile::link(installedDir.filePath(entry), root + u'/' + entry);
    }
    // The port is chosen before firebird.conf is written, because it goes into both
    // RemoteServicePort and the IPC name.
    m_port = freeLoopbackPort();
    QFile original(installedDir.filePath(QStringLiteral("firebird.conf")));
    QByteArray conf;
    if (original.open(QIODevice::ReadOnly)) {
        // Keeps each line of the installed firebird.conf except those whose key, the text before
        // the first '=' trimmed, is one of the five replaced below. For example,
        // "RemoteServicePort = 3050" has key RemoteServicePort and is dropped. A commented line
        // keeps its '#' in the key and stays. An unreadable original leaves conf with only the
        // appended settings.
        for (const QByteArray &line : original.readAll().split('\n')) {
            const QByteArray key = line.trimmed().split('=').value(0).trimmed();
            if (key == "RemoteServicePort" || key == "RemoteBindAddress" || key == "IpcName"
                || key == "RemoteServiceName" || key == "SecurityDatabase")
                continue;
            conf += line + '\n';
        }
    }
    // The users (SYSDBA's password) live in a security database of our own:
    // the installation's one belongs to the system's server.
    const QString security = folder + QStringLiteral("/security3.fdb");
    // The IPC name carries the port, so port 40123 gives zubbench40123. Two private servers then
    // get distinct local IPC names.
    conf += QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nIpcName = zubbench%1\n"
                           "SecurityDatabase = %2\n")
                .arg(m_port)
                .arg(security)
                .toUtf8();
    // The copy's result is not used; the isql-fb step below is the first one that needs this file.
    QFile::copy(QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb"), security);
    QFile::setPermissions(security, QFileDevice::Permissions(0x6666));
    // Maps the alias security.db to the private security database, with remote access off,
    // matching the SecurityDatabase setting above.
    const QByteArray databases = QStringLiteral("security.db = %1\n{\n  RemoteAccess = false\n  DefaultDbCachePages = 50\n}\n")
                                     .arg(security)
                                     .toUtf8();
    // Both files go into the root that FIREBIRD points at, in place of the two entries left out of
    // the links.
    for (const auto &[name, text] : {std::pair{QStringLiteral("firebird.conf"), conf},
                                     std::pair{QStringLiteral("databases.conf"), databases}}) {
        QFile f(root + u'/' + name);
        if (!f.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write ") + f.fileName();
            return false;
        }
        f.write(text);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
    env.insert(QStringLiteral("FIREBIRD_TMP"), folder + QStringLiteral("/tmp"));
    // ISC_USER and ISC_PASSWORD are removed, so the tool and the server get only the login given
    // on the command line, not one inherited from the caller's environment.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    QString out;
    // isql-fb opens the security database file directly (no server runs yet) as SYSDBA without a
    // password, and creates or resets SYSDBA with password(). It runs with env, so it reads the
    // private configuration.
    if (!run(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), security},
             QStringLiteral("CREATE OR ALTER USER SYSDBA PASSWORD '%1'; COMMIT;\n").arg(password()).toUtf8(), &out,
             env)) {
        m_error = QStringLiteral("SYSDBA password: ") + out.left(400);
        return false;
    }
    QString runner;
    // The server gets no arguments; it finds its configuration through the FIREBIRD variable in
    // env.
    const QStringList args = withoutSync(QStringLiteral("/usr/sbin/firebird"), {}, &runner);
    m_process = std::make_unique<QProcess>();
    endWithParent(*m_process);
    m_process->setProcessEnvironment(env);
    // Both streams share one log: stdout truncates the file and stderr appends to it.
    m_process->setStandardOutputFile(folder + QStringLiteral("/firebird.log"));
    m_process->setStandardErrorFile(folder + QStringLiteral("/firebird.log"), QIODevice::Append);
    m_process->start(runner, args);
    QElapsedTimer t;
    t.start();
    // Same readiness loop as for MariaDB, with a 30 s limit.
    while (!listening(m_port)) {
        if (t.elapsed() > 30000 || m_process->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the Firebird server did not start; see %1/firebird.log").arg(folder);
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}
