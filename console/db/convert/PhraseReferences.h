#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// References from one phrase to another inside a phrase text, written as a
// marker (the database's reference marker), one further character and the
// referenced item's identifier, which ends at the next blank, "}" or the
// end of the text. The conversion to text identifiers rewrites them.
class PhraseReferences
{
public:
    // Replaces the identifier of every reference whose identifier is a key
    // of newIds by its value; returns how many were replaced. An empty
    // marker finds nothing.
    static int rewrite(QString &text, const QString &marker, const QHash<QString, QString> &newIds);
    // Adds the identifier of every reference in text to ids.
    static void collect(const QString &text, const QString &marker, QSet<QString> &ids);

private:
    // The next reference at or after from: its marker's position and its
    // identifier's start and end; false when there is none.
    static bool next(const QString &text, const QString &marker, qsizetype from, qsizetype *at, qsizetype *idStart,
                     qsizetype *idEnd);
};
