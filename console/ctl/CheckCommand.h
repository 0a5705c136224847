#pragma once

#include <QStringList>

class CtlContext;

// "zubvantryctl check": a monitoring check after the plugin conventions of
// Nagios and Icinga: one line "ZUBVANTRY STATE - summary | perfdata" and
// the exit status 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.
//  - the registry does not open: CRITICAL;
//  - a database's schema older (or newer) than this program: WARNING
//    (CRITICAL with --schema-critical);
//  - blocked or outdated clients above --blocked-warning/--blocked-critical,
//    --outdated-warning/--outdated-critical: WARNING/CRITICAL;
//  - no settings, wrong arguments, no password: UNKNOWN.
class CheckCommand
{
public:
    enum State { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

    explicit CheckCommand(CtlContext &context);
    int run(const QStringList &args);

    static QString help();
    static QString stateName(int state);
    // The state of a value against its thresholds (a threshold below 0 is
    // not set): above critical CRITICAL, above warning WARNING.
    static int thresholdState(qint64 value, qint64 warning, qint64 critical);

private:
    int finish(int state, const QString &summary, const QString &perfdata = QString());

    CtlContext &m_ctx;
};
