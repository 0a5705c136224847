#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// References between phrases (see PhraseReferences) inside the rich-text
// document of a phrase (column rtf): the phrase editor's document format
// (RVF), read only as far as the conversion of references needs.
//
// A document is a sequence of lines: an optional version record ("-8 1 3"),
// then items, each a header line "<style> <lines> <para> <options> <save
// format> <tag> [...]" followed by that many data lines. An item with a
// text style (a number >= 0 or a quoted style name) holds text: one line of
// single-byte text each, or, with the Unicode option (8), the UTF-16 code
// units in hexadecimal. Tags are numbers or quoted strings (quotes doubled,
// characters 1 and 2 standing for CR and LF; UTF-8 from version 1.3.1).
//
// The references live in the text of text items whose tag does not begin
// with "[MACRO]", and in the tag of macro items. A document this reader
// cannot follow is left as it is: binary data, Unicode text stored raw,
// tables and other items that hold documents of their own (their cells
// would keep their references), item types it does not know.
class RichTextReferences
{
public:
    // Replaces the references whose identifier is a key of newIds by its
    // value (the rest of the document byte for byte as it was); returns how
    // many were replaced, or -1 when the document cannot be read (it is then
    // unchanged).
    static int rewrite(QByteArray &document, const QString &marker, const QHash<QString, QString> &newIds);
    // Adds the identifiers the document refers to; false when it cannot be
    // read.
    static bool collect(const QByteArray &document, const QString &marker, QSet<QString> &ids);

private:
    // Walks the document, handing every text that may hold references to
    // edit (which returns how many it changed). The document as rebuilt, or
    // nothing when it cannot be read.
    static std::optional<QByteArray> walk(const QByteArray &document, const std::function<int(QString &)> &edit,
                                          int *edits);
};
