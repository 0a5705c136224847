#pragma once

#include <QString>
#include <QStringList>

// Text routines without state: durations, search and splitting without
// regard to case, shortening, identifiers. Positions are 1-based, 0 meaning
// "not found", as the callers count them.

using TSplitResult = QStringList;

// Whole days, hours and minutes as "1d 2h 3m"; parts that are 0 are left
// out; "0" when every part is 0 (seconds alone never show).
QString durationText(qint64 seconds);

// Comparison with case ignored: negative, 0 or positive.
int compareTextNoCase(const QString &a, const QString &b);

// First position of part in text, 0 if absent (or part is empty).
int posNoCase(const QString &text, const QString &part);

// Searches part from position start (1-based) on; the occurrence must end
// at or before position end (end <= 0: the end of the text). An occurrence
// directly preceded by the escape text (when not empty) is skipped.
int posFromStartNoCase(const QString &text, const QString &part, int start,
                       const QString &escape = QString(), int end = 0);

// Last position of part in text; 0 if absent, if part is empty or longer
// than the text.
int lastPosNoCase(const QString &text, const QString &part);

// The pieces between occurrences of separator (found without regard to case).
// Adjacent separators give empty pieces, a separator at the very end adds no
// empty piece, an empty text gives no pieces. An empty separator gives the
// text as its only piece.
TSplitResult splitText(const QString &text, const QString &separator);

// A text of at most maxLength characters unchanged; a longer one cut to
// maxLength - 1 characters followed by "…" (U+2026).
QString shortenText(const QString &text, int maxLength);

// A new GUID in its usual text form without braces: 36 characters,
// upper-case hexadecimal digits with hyphens.
QString newGuidText();

// The first n UTF-16 units of text, without a high surrogate left dangling
// at the cut (the cut never leaves half a character behind).
QString leftWholeChars(const QString &text, int n);
