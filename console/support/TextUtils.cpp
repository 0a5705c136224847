/*
 * Stateless string helpers. Each search helper turns Qt's 0-based index into a 1-based position by
 * adding one, so a not-found -1 becomes 0.
 */
#include "TextUtils.h"

#include <QUuid>

QString durationText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Example: 90061 s gives 1 day, 3661 % 86400 / 3600 = 1 hour and 61 / 60 = 1 minute, so "1d 1h
    // 1m"; the last second is dropped.
    const qint64 days = seconds / 86400;
    const qint64 hours = (seconds % 86400) / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    QStringList parts;
    if (days > 0)
        parts << QString::number(days) + QLatin1Char('d');
    if (hours > 0)
        parts << QString::number(hours) + QLatin1Char('h');
    if (minutes > 0)
        parts << QString::number(minutes) + QLatin1Char('m');
    if (parts.isEmpty())
        return QStringLiteral("0");
    return parts.join(QLatin1Char(' '));
}

int compareTextNoCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

int posNoCase(const QString &text, const QString &part)
{
    if (part.isEmpty())
        return 0;
    return int(text.indexOf(part, 0, Qt::CaseInsensitive)) + 1;
}

int posFromStartNoCase(const QString &text, const QString &part, int start,
                       const QString &escape, int end)
{
    if (part.isEmpty())
        return 0;
    // limit is an exclusive index, so an occurrence must satisfy at + size <= end, ending at or
    // before 1-based position end.
    const qsizetype limit = (end <= 0 || end > text.size()) ? text.size() : end;
    // A start of 1 or less searches from the first character.
    qsizetype from = qMax(start, 1) - 1;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(part, from, Qt::CaseInsensitive);
        if (at < 0 || at + part.size() > limit)
            return 0;
        // Example: text "x!%y%", part "%", escape "!": the '%' at index 2 follows "!" and is
        // skipped, the next at index 4 gives 5.
        const bool escaped = !escape.isEmpty() && at >= escape.size()
            && QStringView(text).mid(at - escape.size(), escape.size())
                       .compare(escape, Qt::CaseInsensitive) == 0;
        if (!escaped)
            return int(at) + 1;
        // Resuming one past the hit lets overlapping occurrences still be tried.
        from = at + 1;
    }
    return 0;
}

int lastPosNoCase(const QString &text, const QString &part)
{
    if (part.isEmpty() || part.size() > text.size())
        return 0;
    return int(text.lastIndexOf(part, -1, Qt::CaseInsensitive)) + 1;
}

TSplitResult splitText(const QString &text, const QString &separator)
{
    TSplitResult pieces;
    if (text.isEmpty())
        return pieces;
    if (separator.isEmpty())
        return TSplitResult{text};
    qsizetype from = 0;
    while (from < text.size()) {
        // Example: "aXbxx" split on "x" gives "a", "b" and "" (from the adjacent separators), and
        // no piece after the final one.
        const qsizetype at = text.indexOf(separator, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        pieces << text.mid(from, at - from);
        from = at + separator.size();
    }
    // The rest after the last separator; nothing when the text ended with it.
    if (from < text.size())
        pieces << text.mid(from);
    return pieces;
}

QString shortenText(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // Reached only for a non-empty text when maxLength is 0 or negative.
    if (maxLength < 1)
        return QString();
    // Example: "abcdefg" with 5 gives "abcd…"; if the cut would split a surrogate pair, one unit
    // fewer is kept.
    return leftWholeChars(text, maxLength - 1) + QChar(0x2026);
}

QString newGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString leftWholeChars(const QString &text, int n)
{
    if (n <= 0)
        return QString();
    if (n >= text.size())
        return text;
    // When a surrogate pair straddles the cut, its high half is dropped too.
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}
