/*
 * Runs "systemctl is-active --quiet" on a unit and reads only its exit code; a missing systemctl,
 * a failed start, a time-out or an abnormal exit all give false.
 */
#include "ServiceStatus.h"

#include <QProcess>
#include <QStandardPaths>

bool ServiceStatus::serviceRuns(const QString &name, int timeoutMs)
{
    // A leading '-' would be read as a systemctl option, so such names are refused; the "--"
    // argument below ends option parsing as well.
    if (name.isEmpty() || name.startsWith(u'-'))
        return false;
    // "sqlInfoMain" becomes "sqlInfoMain.service", while a name with a dot such as "x.socket" is
    // passed unchanged.
    const QString unit = name.contains(u'.') ? name : name + QStringLiteral(".service");
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(systemctl, {QStringLiteral("is-active"), QStringLiteral("--quiet"), QStringLiteral("--"), unit});
    if (!p.waitForStarted(timeoutMs))
        return false;
    if (!p.waitForFinished(timeoutMs)) {
        // On time-out the child is killed and briefly waited for before p goes out of scope.
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
