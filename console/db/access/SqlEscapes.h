#pragma once

#include "DbTypes.h"

#include <QString>
#include <QStringList>

namespace SqlEscapes {

// Expands the condition escapes for a back-end: "{IF name}text{fi}" keeps text
// only for that back-end (blocks may follow one another and span lines);
// "{iif (name, value, name, value ...)}" becomes the value paired with the
// back-end, or nothing.
QString expand(const QString &sql, TDriverType type);

// Replaces named parameters ":name" by positional "?" markers, outside string
// literals, quoted identifiers and comments; names lists the parameter of each
// marker in order ("::" and ":=" are left alone).
QString toPositional(const QString &sql, QStringList *names);

// The statement with leading blanks and comments ("--" lines, "/* */" blocks)
// removed, to look at its first words.
QStringView skipLeadingComments(QStringView sql);

} // namespace SqlEscapes
