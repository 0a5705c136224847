#pragma once

#include <QString>

// Version numbers: a version a.b.c is the integer a * 1000000 + b * 1000 + c
// (18.0.3 is 18000003). Used for client versions, schema versions and the
// versions of installers and of this program.

// The integer of a version a.b.c.
constexpr int versionNumber(int major, int minor, int release)
{
    return major * 1000000 + minor * 1000 + release;
}

// Text form: a full stop before each group of three digits from the right,
// leading zeros of each group dropped (6000039 gives "6.0.39"); 0 or less
// gives an empty text.
QString intToVersionText(int version);

// Reverse conversion: the full stops are removed and every group after the
// first is padded with leading zeros to three digits ("6.0.39" gives
// 6000039). A text that does not give a number (letters, signs, empty,
// beyond the integer range) gives 0.
int versionToInt(const QString &text);
