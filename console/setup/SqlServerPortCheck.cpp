#include "SqlServerPortCheck.h"

#include "IniFile.h"
#include "TextFormat.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

// pkexec's exit codes for a refused or cancelled authorisation.
constexpr int PkexecDismissed = 126;
constexpr int PkexecNotAuthorised = 127;

} // namespace

SqlServerPortCheck::SqlServerPortCheck(Console &console) : m_console(console)
{
}

void SqlServerPortCheck::setRestartCommand(const QString &program, const QStringList &arguments)
{
    m_program = program;
    m_arguments = arguments;
}

void SqlServerPortCheck::setWaits(int restartTimeoutMs, int settleMs)
{
    m_restartTimeoutMs = restartTimeoutMs;
    m_settleMs = settleMs;
}

QString SqlServerPortCheck::configuredPort(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return QString();
    const IniFile conf(fileName);
    return conf.readString(QStringLiteral("network"), QStringLiteral("tcpport"), QString::number(StandardPort));
}

void SqlServerPortCheck::run()
{
    for (;;) {
        const QString port = configuredPort(m_configFile);
        if (port.isEmpty() || port == QString::number(StandardPort))
            return;
        const QString question = formatText(
            textOr(477, QStringLiteral("The SQL Server on this computer is set to listen on TCP port %s instead "
                                       "of the standard port 1433, so clients may fail to reach it. Restart "
                                       "the SQL Server service now?")),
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
    m_console.setSkipDisconnect(true);
    m_console.disconnectAsLost();
    const QString failure = runRestartCommand();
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

QString SqlServerPortCheck::runRestartCommand()
{
    // Outlives this call when the command is still running after the
    // timeout (the user may still be typing the password).
    auto *process = new QProcess;
    process->setProgram(m_program);
    process->setArguments(m_arguments);
    process->setProcessChannelMode(QProcess::MergedChannels);

    QEventLoop loop;
    bool done = false;
    QObject::connect(process, &QProcess::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(m_restartTimeoutMs, &loop, &QEventLoop::quit);
    process->start();
    if (!done)
        loop.exec();

    const QString command = (QStringList{m_program} + m_arguments).join(u' ');
    if (!done) {
        m_console.trace(QStringLiteral("SqlServerPortCheck -> \"%1\" still runs after %2 ms")
                            .arg(command)
                            .arg(m_restartTimeoutMs));
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return QString();
    }
    process->deleteLater();
    if (process->error() == QProcess::FailedToStart) {
        return formatText(textOr(730, QStringLiteral("The SQL Server service could not be restarted: %s was not "
                                                     "found. Install it (package pkexec or policykit-1), or run "
                                                     "\"systemctl restart mssql-server\" as root.")),
                          {m_program});
    }
    if (process->exitStatus() != QProcess::NormalExit)
        return formatText(textOr(732, QStringLiteral("Restarting the SQL Server service failed: \"%s\" ended "
                                                     "abnormally.")),
                          {command});
    const int code = process->exitCode();
    if (code == 0)
        return QString();
    if (code == PkexecDismissed || code == PkexecNotAuthorised)
        return textOr(731, QStringLiteral("The SQL Server service was not restarted: the authorisation to "
                                          "restart it was refused or cancelled."));
    const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
    return formatText(textOr(733, QStringLiteral("Restarting the SQL Server service failed (exit code %s). %s")),
                      {QString::number(code), output});
}

void SqlServerPortCheck::waitProcessingEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
