/*
 * Finds references in a text through next, which both rewrite and collect drive by moving a start
 * position forward. Each match gives the marker's position and the identifier's span. A marker
 * with nothing usable after it is skipped, and the search resumes one character later.
 */
#include "PhraseReferences.h"

bool PhraseReferences::next(const QString &text, const QString &marker, qsizetype from, qsizetype *at,
                            qsizetype *idStart, qsizetype *idEnd)
{
    if (marker.isEmpty())
        return false;
    for (;;) {
        const qsizetype found = text.indexOf(marker, from);
        if (found < 0)
            return false;
        // For a two-character marker found at 5, the identifier starts at 8. A blank, "}" or the
        // text's end right there gives an empty span, and the search moves on.
        const qsizetype start = found + marker.size() + 1; // after the further character
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u' ' && text.at(end) != u'}')
            ++end;
        if (start < end) {
            *at = found;
            *idStart = start;
            *idEnd = end;
            return true;
        }
        from = found + 1;
    }
}

int PhraseReferences::rewrite(QString &text, const QString &marker, const QHash<QString, QString> &newIds)
{
    if (newIds.isEmpty())
        return 0;
    int replaced = 0;
    qsizetype from = 0;
    qsizetype at = 0;
    qsizetype idStart = 0;
    qsizetype idEnd = 0;
    while (next(text, marker, from, &at, &idStart, &idEnd)) {
        const auto found = newIds.constFind(text.mid(idStart, idEnd - idStart));
        if (found == newIds.constEnd()) {
            from = at + 1;
            continue;
        }
        text.replace(idStart, idEnd - idStart, *found);
        ++replaced;
        // Resuming after the inserted identifier keeps a replacement that contains the marker from
        // being scanned again.
        from = idStart + found->size();
    }
    return replaced;
}

void PhraseReferences::collect(const QString &text, const QString &marker, QSet<QString> &ids)
{
    qsizetype from = 0;
    qsizetype at = 0;
    qsizetype idStart = 0;
    qsizetype idEnd = 0;
    while (next(text, marker, from, &at, &idStart, &idEnd)) {
        ids.insert(text.mid(idStart, idEnd - idStart));
        from = at + 1;
    }
}
