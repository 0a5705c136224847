/*
 * Sets up a read-only, wrapping trace memo and appends text to it line by line. Each line is
 * shortened by shownLine before it is shown, and the memo itself drops its oldest lines beyond
 * MaxLines.
 */
#include "DebugPage.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

DebugPage::DebugPage(QWidget *parent) : DebugPageApi(parent), m_memo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("DebugPage"));
    m_memo->setObjectName(QStringLiteral("DebugMemo"));
    m_memo->setReadOnly(true);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Each appended line is one block, so the memo discards the oldest blocks once there are more
    // than MaxLines.
    m_memo->setMaximumBlockCount(MaxLines);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_memo);
}

QString DebugPage::shownLine(const QString &line)
{
    if (line.size() <= MaxLineLength)
        return line;
    // For example, a line of 2500 characters keeps its first 2000, followed by " ... (2500
    // characters)".
    return line.left(MaxLineLength) + QStringLiteral(" ... (%1 characters)").arg(line.size());
}

void DebugPage::appendLine(const QString &text)
{
    // A message with line breaks is several lines; each is bounded.
    QStringList lines = text.split(u'\n');
    // Only the last MaxLines lines of the message are kept: with 5003 lines, mid(3) leaves the
    // final 5000.
    if (lines.size() > MaxLines)
        lines = lines.mid(lines.size() - MaxLines);
    for (QString &line : lines)
        line = shownLine(line);
    m_memo->appendPlainText(lines.join(u'\n'));
}

QString DebugPage::text() const
{
    return m_memo->toPlainText();
}
