#pragma once

#include <QString>

// Whether a system service runs: the systemd unit is asked with
// "systemctl is-active". Any failure (no systemd, no such unit, time-out)
// counts as not running.
class ServiceStatus
{
public:
    // The connect service's unit name, without ".service".
    static QString connectServiceName() { return QStringLiteral("sqlInfoMain"); }

    // name: a unit name; ".service" is appended when it has no suffix.
    static bool serviceRuns(const QString &name, int timeoutMs = 3000);
};
