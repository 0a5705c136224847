#pragma once

#include <QByteArray>
#include <QString>

// The trigger record of a phrase (column `trigger` of `data`): how the
// client starts a phrase, built from the trigger columns of databases
// before version 16. Binary, little-endian; each string is a 32-bit byte
// count followed by its UTF-16LE characters.
//
//   header          byte 3
//   hot key         int32 10, byte autopaste, int32 hot key        (hot key above 0)
//   abbreviation    int32 7, bytes autopaste, replace, removechar,
//                   casesensitive, int32 left mode, int32 right mode,
//                   byte 0, int32 0, strings entry, second value,
//                   left chars (left mode 10), right chars (right mode 10)
//                                                   (per entry of atext, atexttype not 1)
//   text trigger    int32 9, bytes autopaste, replace, casesensitive,
//                   string atext                    (atexttype 1)
class TriggerRecord
{
public:
    // The old trigger columns of one item.
    struct Source {
        qint64 hotKey = 0;
        QString atext;          // "|"-separated abbreviations, or the text trigger
        QString secondValue;    // val2
        int atextType = 0;
        QString leftChars;
        QString rightChars;
        int leftCharsMode = 0;
        int rightCharsMode = 0;
        bool autoPaste = false;
        bool replace = false;
        bool removeChar = false;
        bool caseSensitive = false;
    };

    // Left and right characters are kept only in this mode.
    static constexpr int CharsModeOwnList = 10;

    // Empty abbreviations (as between two "|" or after a trailing one) get
    // no record: an empty abbreviation would fire on every word boundary.
    static QByteArray build(const Source &source);
};
