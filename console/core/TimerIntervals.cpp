/*
 * Returns a timer's interval: the first entry of a comma-separated "name=ms" list whose name
 * matches case-insensitively and whose value is a positive integer, else the shipped value; the
 * two-argument overload reads the list from ZUB_TEST_TIMER_INTERVALS.
 */
#include "TimerIntervals.h"

#include <QStringList>

namespace TimerIntervals {

int interval(const QString &timerName, int shipped, const QString &overrides)
{
    const QStringList items = overrides.split(u',', Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const int eq = item.indexOf(u'=');
        // Skips entries with no '=' or with nothing before it, such as "=500".
        if (eq <= 0)
            continue;
        if (item.left(eq).trimmed().compare(timerName, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int ms = item.mid(eq + 1).trimmed().toInt(&ok);
        if (ok && ms > 0)
            return ms;
    }
    return shipped;
}

int interval(const QString &timerName, int shipped)
{
    return interval(timerName, shipped, qEnvironmentVariable("ZUB_TEST_TIMER_INTERVALS"));
}

} // namespace TimerIntervals
