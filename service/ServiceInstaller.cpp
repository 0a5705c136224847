/*
 * Writes, enables and removes the systemd unit that runs the connect service. command() assembles
 * the command line, and unitText() quotes each of its words with quoted() and builds the unit
 * around them. install() writes the unit with writeUnit() and then drives systemctl() in order;
 * systemctl() does nothing when no systemctl program is set. install() and uninstall() both clear
 * m_error first and leave the message of the failing step there for errorString(). Reloads, and
 * the stop of a running unit, are only asked for when systemdRunning() finds a running systemd.
 */
#include "ServiceInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <unistd.h>

namespace {

// A word of ExecStart, quoted the way systemd reads it.
QString quoted(const QString &word)
{
    // Backslashes are doubled first, so the backslashes added for quotes on the next line are not
    // doubled again. Example: a"b%c becomes "a\"b%%c", outer quotes included.
    QString out = word;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'"', QStringLiteral("\\\""));
    out.replace(u'%', QStringLiteral("%%"));
    out.replace(u'$', QStringLiteral("$$")); // systemd expands $VAR in ExecStart
    return u'"' + out + u'"';
}

// The same name serves as the file name in the unit folder and as the unit name given to
// systemctl.
QString unitName()
{
    return QString::fromLatin1(ServiceInstaller::ServiceName) + QStringLiteral(".service");
}

} // namespace

ServiceInstaller::ServiceInstaller(const QString &unitDir, const QString &systemctl)
    : m_unitDir(unitDir), m_systemctl(systemctl)
{
}

QString ServiceInstaller::unitFile() const
{
    // Example: the unit folder /etc/systemd/system gives /etc/systemd/system/sqlInfoMain.service.
    return QDir(m_unitDir).filePath(unitName());
}

QStringList ServiceInstaller::command(const QString &program, const QString &configFile,
                                      const QStringList &options)
{
    // The settings path is joined to --config= as a single word, so after quoting it stays one
    // argument even with spaces. Example: program /usr/bin/ZubConnectService, file
    // /etc/z/config.ini and options {"--port=2000"} give three words.
    return QStringList{program, QStringLiteral("--config=") + configFile} + options;
}

QString ServiceInstaller::unitText(const QStringList &command)
{
    QStringList words;
    for (const QString &w : command)
        words << quoted(w);
    // Both placeholders are filled in one arg() call, so a % in the display name or in the quoted
    // command, where quoted() writes %%, is not read as a further placeholder.
    return QStringLiteral("[Unit]\n"
                          "Description=%1\n"
                          "Documentation=man:ZubConnectService(8)\n"
                          "After=network.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "ExecStart=%2\n"
                          "DynamicUser=yes\n"
                          "Restart=on-failure\n"
                          "TimeoutStopSec=5\n"
                          // Least privilege: the service reads one file and
                          // answers on one unprivileged UDP port (above 1023,
                          // so no capability), nothing else.
                          "CapabilityBoundingSet=\n"
                          "AmbientCapabilities=\n"
                          "NoNewPrivileges=yes\n"
                          "PrivateUsers=yes\n"
                          "PrivateDevices=yes\n"
                          "PrivateTmp=yes\n"
                          "PrivateIPC=yes\n"
                          "PrivateMounts=yes\n"
                          "ProtectSystem=strict\n"
                          "ProtectHome=yes\n"
                          "ProtectKernelTunables=yes\n"
                          "ProtectKernelModules=yes\n"
                          "ProtectKernelLogs=yes\n"
                          "ProtectControlGroups=yes\n"
                          "ProtectClock=yes\n"
                          "ProtectHostname=yes\n"
                          "ProtectProc=invisible\n"
                          "ProcSubset=pid\n"
                          "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
                          "RestrictNamespaces=yes\n"
                          "RestrictRealtime=yes\n"
                          "RestrictSUIDSGID=yes\n"
                          "LockPersonality=yes\n"
                          "MemoryDenyWriteExecute=yes\n"
                          "RemoveIPC=yes\n"
                          "DevicePolicy=closed\n"
                          "SystemCallArchitectures=native\n"
                          "SystemCallFilter=@system-service\n"
                          "SystemCallFilter=~@privileged @resources\n"
                          "SystemCallErrorNumber=EPERM\n"
                          "UMask=0077\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(QString::fromLatin1(DisplayName), words.join(u' '));
}

bool ServiceInstaller::install(const QStringList &command)
{
    m_error.clear();
    // Only the effective user id is checked; writing to the unit folder and enabling the unit need
    // root.
    if (geteuid() != 0) {
        m_error = QStringLiteral("Permission denied: root privileges are required");
        return false;
    }
    if (!QDir().mkpath(m_unitDir)) {
        m_error = QStringLiteral("Cannot create the folder %1").arg(m_unitDir);
        return false;
    }
    // A unit that was there before is put back when enabling the new one
    // fails; else the unit file goes again, so a failed install leaves
    // nothing behind.
    QFile before(unitFile());
    const bool existed = before.exists();
    // The old text is kept in memory for the rollback below; a file that exists but cannot be read
    // is taken as empty text.
    const QByteArray previous = existed && before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
    before.close();
    if (!writeUnit(unitText(command).toUtf8()))
        return false;
    // With systemd running, the manager must reload before enable sees the new file; without it,
    // enable is still run to create the link. A failing reload short-circuits past enable into the
    // rollback.
    if ((!systemdRunning() || systemctl({QStringLiteral("daemon-reload")}))
        && systemctl({QStringLiteral("enable"), unitName()}))
        return true;
    // The rollback's own writeUnit() and systemctl() calls may overwrite m_error, so the message
    // of the step that failed is saved here and restored at the end.
    const QString error = m_error;
    if (existed)
        writeUnit(previous);
    else
        QFile::remove(unitFile());
    // The reload makes the manager reread the unit as it now is on disk. Its result is ignored:
    // the original failure is what gets reported.
    if (systemdRunning())
        systemctl({QStringLiteral("daemon-reload")});
    m_error = error;
    return false;
}

bool ServiceInstaller::writeUnit(const QByteArray &text)
{
    // QSaveFile writes to a temporary file and renames it over the unit on commit(), so a failed
    // write leaves the earlier unit file as it was.
    QSaveFile f(unitFile());
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    f.write(text);
    if (!f.commit()) {
        m_error = f.errorString();
        return false;
    }
    // The mode is set to 0644 whatever the process umask is, so users other than root can read the
    // unit.
    QFile::setPermissions(unitFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}

bool ServiceInstaller::uninstall()
{
    m_error.clear();
    if (geteuid() != 0) {
        m_error = QStringLiteral("Permission denied: root privileges are required");
        return false;
    }
    // Checked first, so a missing unit gets its own message instead of systemctl's.
    if (!QFileInfo::exists(unitFile())) {
        m_error = QStringLiteral("The service is not installed (%1 does not exist)").arg(unitFile());
        return false;
    }
    // A running service is stopped as well, so no process outlives its unit.
    const QStringList disable = systemdRunning()
        ? QStringList{QStringLiteral("disable"), QStringLiteral("--now"), unitName()}
        : QStringList{QStringLiteral("disable"), unitName()};
    // Disable runs while the unit file still exists, because systemctl reads the unit's [Install]
    // section to know which links to remove. If disable fails, the file stays.
    if (!systemctl(disable))
        return false;
    QFile f(unitFile());
    if (!f.remove()) {
        m_error = f.errorString();
        return false;
    }
    // Once the file is gone, a reload makes the manager forget the unit; a failing reload becomes
    // the result.
    if (systemdRunning())
        return systemctl({QStringLiteral("daemon-reload")});
    return true;
}

bool ServiceInstaller::systemctl(const QStringList &args)
{
    // An empty program name makes every systemctl step succeed without running anything.
    if (m_systemctl.isEmpty())
        return true;
    QProcess p;
    // Merged channels put systemctl's stderr text into readAll() below, where it becomes the error
    // message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(m_systemctl, args);
    if (!p.waitForStarted()) {
        // Without systemctl the unit would never be enabled: a failure, not
        // an install that only looks done.
        m_error = QStringLiteral("%1 cannot be started: %2").arg(m_systemctl, p.errorString());
        return false;
    }
    // Waits up to 60 s. A call that hangs is killed and given one more second to end before the
    // QProcess goes out of scope.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        m_error = QStringLiteral("%1 %2 did not finish").arg(m_systemctl, args.join(u' '));
        return false;
    }
    // A crash or any non-zero exit code counts as failure.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    m_error = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 %2 failed").arg(m_systemctl, args.join(u' '));
    return false;
}

bool ServiceInstaller::systemdRunning()
{
    // /run/systemd/system exists only while systemd is the running service manager. Without it,
    // the unit is written and enabled but nothing is reloaded or stopped.
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}
