/*
 * Checks whether the local SQL Server's configuration sets a TCP port other than StandardPort, and
 * offers to set it back and restart the service. run reads the port through configuredPort and
 * asks the user through the Console. On a yes, restartService disconnects the console and has
 * setPortAndRestart run mssql-conf and then systemctl through pkexec, each via runElevated. It
 * then waits for the server to settle and reloads the console if it has no connection. Every wait
 * runs a local QEventLoop, so the thread's events keep flowing meanwhile; Commands holds the
 * program paths, so other ones can be given.
 */
#include "SqlServerPortCheck.h"

#include "IniFile.h"
#include "TextFormat.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// pkexec's exit codes for a refused or cancelled authorisation.
constexpr int PkexecDismissed = 126;
constexpr int PkexecNotAuthorised = 127;

} // namespace

SqlServerPortCheck::Commands SqlServerPortCheck::systemCommands()
{
    return {QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/opt/mssql/bin/mssql-conf"),
            QStringLiteral("/usr/bin/systemctl")};
}

SqlServerPortCheck::SqlServerPortCheck(Console &console, const Commands &commands)
    : m_console(console), m_commands(commands)
{
}

// The restart timeout bounds each elevated command, and the settle time is the pause after the
// restart.
void SqlServerPortCheck::setWaits(int restartTimeoutMs, int settleMs)
{
    m_restartTimeoutMs = restartTimeoutMs;
    m_settleMs = settleMs;
}

// An empty result means either no file or an unreadable one; only a non-empty *unreadable tells
// them apart. A readable file without a tcpport key gives StandardPort as text.
QString SqlServerPortCheck::configuredPort(const QString &fileName, QString *unreadable)
{
    if (unreadable)
        unreadable->clear();
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st;
    // stat comes first so that a missing file (no report) can be told from a folder that may not
    // be searched (EACCES, reported).
    if (::stat(name.constData(), &st) != 0) {
        // Missing: no SQL Server on this computer. A folder that may not be
        // looked into hides a file that may well be there.
        if (errno != EACCES)
            return QString();
        if (unreadable)
            *unreadable = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    QFile file(fileName);
    // A directory or other non-regular entry at the path is reported as "not a file". The open
    // only tests readability and is closed before IniFile reads the file.
    if (!S_ISREG(st.st_mode) || !file.open(QIODevice::ReadOnly)) {
        if (unreadable)
            *unreadable = S_ISREG(st.st_mode) ? file.errorString() : QStringLiteral("not a file");
        return QString();
    }
    file.close();
    const IniFile conf(fileName);
    return conf.readString(QStringLiteral("network"), QStringLiteral("tcpport"), QString::number(StandardPort));
}

void SqlServerPortCheck::run()
{
    // The loop ends only on a yes to some question or on a decision. A no to both port questions
    // reads the file again and asks again.
    for (;;) {
        QString unreadable;
        const QString port = configuredPort(m_configFile, &unreadable);
        // After an unreadable file, a yes keeps the check for the next start and a no calls
        // stopChecking; either way this run asks nothing more.
        if (!unreadable.isEmpty()) {
            m_console.trace(QStringLiteral("SqlServerPortCheck -> %1: %2").arg(m_configFile, unreadable));
            const QString text = formatText(
                textOr(809, QStringLiteral("The SQL Server configuration file %s cannot be read (%s), so the "
                                           "console cannot tell whether the server listens on the standard TCP "
                                           "port 1433. Check again at the next start?")),
                {m_configFile, unreadable});
            if (!m_console.askYesNo(text))
                m_console.stopChecking();
            return;
        }
        // An empty port (no configuration file) or the standard port needs no question.
        if (port.isEmpty() || port == QString::number(StandardPort))
            return;
        const QString question = formatText(
            textOr(477, QStringLiteral("The SQL Server on this computer is set to listen on TCP port %s instead "
                                       "of the standard port 1433, so clients may fail to reach it. Set the port "
                                       "to 1433 and restart the SQL Server service now?")),
            {port});
        if (m_console.askYesNo(question)) {
            restartService();
            return;
        }
        if (m_console.askYesNo(
                textOr(478, QStringLiteral("Keep the current port and stop checking it in future?")))) {
            m_console.stopChecking();
            return;
        }
    }
}

void SqlServerPortCheck::restartService()
{
    // The flag stays set from before the disconnect until after the reload.
    m_console.setSkipDisconnect(true);
    m_console.disconnectAsLost();
    // A failure is shown, but the settle wait and the reconnect still happen, because the console
    // was already disconnected.
    const QString failure = setPortAndRestart();
    if (!failure.isEmpty()) {
        m_console.trace(QStringLiteral("SqlServerPortCheck -> ") + failure);
        m_console.showRestartFailure(failure);
    }
    // The server needs a moment after the restart before it takes logins.
    waitProcessingEvents(m_settleMs);
    if (!m_console.connected())
        m_console.reload();
    m_console.setSkipDisconnect(false);
}

// Two commands in order; the first failure stops the run and is returned. Only mssql-conf is
// checked here, and a missing pkexec shows up in runElevated as FailedToStart.
QString SqlServerPortCheck::setPortAndRestart()
{
    if (!QFileInfo(m_commands.mssqlConf).isExecutable())
        return formatText(textOr(810, QStringLiteral("The SQL Server's port could not be set: %s was not found.")),
                          {m_commands.mssqlConf});
    // The new port takes effect only with the restart; a restart without it
    // would bring the server back on the same port.
    const QString failure = runElevated(
        {m_commands.mssqlConf, QStringLiteral("set"), QStringLiteral("network.tcpport"),
         QString::number(StandardPort)},
        811, QStringLiteral("Setting the SQL Server's TCP port to 1433 failed (exit code %s). %s"));
    if (!failure.isEmpty())
        return failure;
    return runElevated({m_commands.systemctl, QStringLiteral("restart"), QStringLiteral("mssql-server")}, 733,
                       QStringLiteral("Restarting the SQL Server service failed (exit code %s). %s"));
}

// Returns an empty string both on success and when the command still runs after the timeout.
QString SqlServerPortCheck::runElevated(const QStringList &command, int failedText, const QString &failedEnglish)
{
    // Outlives this call when the command is still running after the
    // timeout (the user may still be typing the password).
    auto *process = new QProcess;
    process->setProgram(m_commands.pkexec);
    process->setArguments(command);
    process->setProcessChannelMode(QProcess::MergedChannels);

    QEventLoop loop;
    bool done = false;
    // The lambdas capture locals by reference. Their connections use loop as context and end with
    // it, so they never fire after this call returns.
    QObject::connect(process, &QProcess::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // Only FailedToStart ends the wait here; after other errors, finished still comes.
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(m_restartTimeoutMs, &loop, &QEventLoop::quit);
    process->start();
    // When done was set during start(), the loop is not entered.
    if (!done)
        loop.exec();

    const QString line = (QStringList{m_commands.pkexec} + command).join(u' ');
    // A command that is still running is traced but returns no failure text. The process deletes
    // itself once it finishes.
    if (!done) {
        m_console.trace(QStringLiteral("SqlServerPortCheck -> \"%1\" still runs after %2 ms")
                            .arg(line)
                            .arg(m_restartTimeoutMs));
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return QString();
    }
    // deleteLater waits for the event loop, so the process can still be read below.
    process->deleteLater();
    if (process->error() == QProcess::FailedToStart) {
        return formatText(textOr(730, QStringLiteral("The SQL Server service could not be restarted: %s was not "
                                                     "found. Install it (package pkexec or policykit-1), or run "
                                                     "\"mssql-conf set network.tcpport 1433\" and \"systemctl "
                                                     "restart mssql-server\" as root.")),
                          {m_commands.pkexec});
    }
    if (process->exitStatus() != QProcess::NormalExit)
        return formatText(textOr(732, QStringLiteral("Restarting the SQL Server service failed: \"%s\" ended "
                                                     "abnormally.")),
                          {line});
    const int code = process->exitCode();
    if (code == 0)
        return QString();
    // Refusing or cancelling the authorisation gives the same text for either command.
    if (code == PkexecDismissed || code == PkexecNotAuthorised)
        return textOr(731, QStringLiteral("The SQL Server service was not restarted: the authorisation to "
                                          "restart it was refused or cancelled."));
    // The channels were merged, so the output includes what the command wrote to stderr.
    const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
    return formatText(textOr(failedText, failedEnglish), {QString::number(code), output});
}

void SqlServerPortCheck::waitProcessingEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
