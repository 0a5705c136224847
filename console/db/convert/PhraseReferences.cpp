#include "PhraseReferences.h"

int PhraseReferences::rewrite(QString &text, const QString &marker, const QHash<QString, QString> &newIds)
{
    if (marker.isEmpty() || newIds.isEmpty())
        return 0;
    int replaced = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(marker, from);
        if (at < 0)
            break;
        const qsizetype idStart = at + marker.size() + 1; // after the further character
        qsizetype idEnd = idStart;
        while (idEnd < text.size() && text.at(idEnd) != u' ' && text.at(idEnd) != u'}')
            ++idEnd;
        if (idStart >= idEnd) {
            from = at + 1;
            continue;
        }
        const auto found = newIds.constFind(text.mid(idStart, idEnd - idStart));
        if (found == newIds.constEnd()) {
            from = at + 1;
            continue;
        }
        text.replace(idStart, idEnd - idStart, *found);
        ++replaced;
        from = idStart + found->size();
    }
    return replaced;
}
