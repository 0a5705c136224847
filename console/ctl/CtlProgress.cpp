/*
 * Draws a one-line progress bar. begin resets it, update redraws only when the whole percentage
 * changes, and finish ends the line. The drawn flag means a bar that was never shown writes no
 * closing newline either.
 */
#include "CtlProgress.h"

#include <algorithm>

namespace {

constexpr int BarWidth = 20;

int percentOf(qint64 position, qint64 total)
{
    // A total of zero or less counts as complete, and the position is clamped so the result stays
    // between 0 and 100.
    if (total <= 0)
        return 100;
    return int(std::clamp<qint64>(position, 0, total) * 100 / total);
}

} // namespace

CtlProgress::CtlProgress(QTextStream &err, const QString &label, bool shown)
    : m_err(err)
    , m_label(label)
    , m_shown(shown)
{
}

CtlProgress::~CtlProgress()
{
    finish();
}

QString CtlProgress::bytesText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // For example, 1536 bytes give 1.5 KiB. The units stop at TiB, so larger counts show as a
    // large number of TiB.
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString CtlProgress::line(const QString &label, qint64 position, qint64 total)
{
    const int percent = percentOf(position, total);
    // For example, 1.5 MiB of 4.0 MiB is 37%, and 37 × 20 / 100 gives 7 filled marks.
    const int filled = percent * BarWidth / 100;
    return QStringLiteral("%1 [%2%3] %4 / %5 %6%")
        .arg(label, QString(filled, u'#'), QString(BarWidth - filled, u'.'),
             bytesText(std::clamp<qint64>(position, 0, std::max<qint64>(total, 0))), bytesText(total))
        .arg(percent, 3);
}

void CtlProgress::begin(qint64 total)
{
    m_total = total;
    m_percent = -1;
    draw(0);
}

void CtlProgress::update(qint64 position)
{
    // Comparing percentages keeps a transfer of many small steps down to at most about a hundred
    // redraws.
    if (percentOf(position, m_total) != m_percent)
        draw(position);
}

void CtlProgress::draw(qint64 position)
{
    m_percent = percentOf(position, m_total);
    if (!m_shown)
        return;
    // Back to the start of the line and clear it: the line never grows
    // into the next one when the figures get shorter.
    m_err << '\r' << line(m_label, position, m_total) << "\x1b[K";
    m_err.flush();
    m_drawn = true;
}

void CtlProgress::finish()
{
    if (!m_drawn)
        return;
    m_err << '\n';
    m_err.flush();
    m_drawn = false;
}
