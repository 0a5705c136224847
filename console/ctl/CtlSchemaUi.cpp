/*
 * Answers the existing-database check's callbacks on standard error. Each message becomes prefixed
 * log lines, and the upgrade question gets the answer set beforehand. The outcome callbacks set
 * flags and counts, which reset clears before the next database is checked.
 */
#include "CtlSchemaUi.h"

#include "CtlIo.h"

CtlSchemaUi::CtlSchemaUi(CtlIo &io)
    : m_io(io)
{
}

void CtlSchemaUi::reset()
{
    m_upgraded = false;
    m_failed = false;
    m_scriptErrors = 0;
    m_total = 0;
    m_lastPercent = -1;
}

void CtlSchemaUi::log(const QString &text)
{
    // Message boxes' texts may hold line breaks: one log line each.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Blank lines are dropped, and each kept line is trimmed and carries the program prefix.
        if (!line.trimmed().isEmpty())
            m_io.err() << "zubvantryctl: " << line.trimmed() << '\n';
    }
    m_io.err().flush();
}

void CtlSchemaUi::warnNewerDatabase(const QString &text)
{
    log(text);
}

bool CtlSchemaUi::askUpgrade(const QString &text)
{
    log(text);
    return m_answer;
}

void CtlSchemaUi::upgradeStarted(const QString &)
{
    log(QStringLiteral("upgrade started"));
}

void CtlSchemaUi::workBegin(qint64 total)
{
    m_total = total;
    m_lastPercent = -1;
}

void CtlSchemaUi::workProgress(qint64 position)
{
    if (m_total <= 0)
        return;
    const int percent = int(position * 100 / m_total);
    // Logs once per ten-percent step. Because -1 / 10 is 0 in integer division, nothing is logged
    // below 10%; with a total of 200, position 25 (12%) gives the first line.
    if (percent / 10 == m_lastPercent / 10)
        return;
    m_lastPercent = percent;
    log(QStringLiteral("converted %1 of %2 (%3%)").arg(position).arg(m_total).arg(percent));
}

void CtlSchemaUi::upgradeEnded()
{
    log(QStringLiteral("upgrade ended"));
}

void CtlSchemaUi::showScriptError(const QString &message)
{
    ++m_scriptErrors;
    log(QStringLiteral("error: ") + message);
}

void CtlSchemaUi::showUpgraded(const QString &text)
{
    m_upgraded = true;
    log(text);
}

void CtlSchemaUi::showUpgradeFailed(const QString &text)
{
    m_failed = true;
    log(text);
}

void CtlSchemaUi::showCheckFailed(const QString &text)
{
    m_failed = true;
    log(text);
}
