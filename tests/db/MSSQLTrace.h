#pragma once

// Reading what a recording SQL Server connection saw: the statements sent in
// autocommit mode, and a schema script's statements as the script runner
// sends them.

#include "AnyDBDataU.h"
#include "DbScript.h"

#include <QStringList>

namespace MSSQLTrace {

// The statements sent while the session was in autocommit mode.
inline QStringList autocommitStatements(const QStringList &trace)
{
    QStringList out;
    bool on = false;
    for (const QString &line : trace) {
        if (line == QLatin1String("AUTOCOMMIT ON"))
            on = true;
        else if (line == QLatin1String("AUTOCOMMIT OFF"))
            on = false;
        else if (on && line.startsWith(QLatin1String("EXEC ")))
            out << line.mid(5);
    }
    return out;
}

// The statements of a SQL Server script resource; empty when there is none.
inline QStringList scriptStatements(const QString &resource)
{
    QStringList lines;
    if (!TAnyDBData::LoadScriptResource(resource, lines))
        return {};
    return DbScript::split(lines.join(QLatin1Char('\n')), dtMSSQL);
}

} // namespace MSSQLTrace
