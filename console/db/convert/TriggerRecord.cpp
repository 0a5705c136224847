/*
 * Serializes a trigger source into one byte record: the Header byte, a hot-key entry when hotKey
 * is positive, then either one text-trigger entry (atextType 1) or one abbreviation entry per
 * non-empty "|"-separated part of atext. Integers are 32-bit little-endian, and flags are single
 * bytes 0 or 1.
 */
#include "TriggerRecord.h"

#include <QStringList>
#include <QtEndian>

namespace {

constexpr char Header = 3;
constexpr qint32 HotKeyKind = 10;
constexpr qint32 AbbreviationKind = 7;
constexpr qint32 TextTriggerKind = 9;

void putByte(QByteArray &out, bool flag)
{
    out.append(flag ? char(1) : char(0));
}

void putInt32(QByteArray &out, qint64 value)
{
    char bytes[4];
    qToLittleEndian<qint32>(qint32(value), bytes);
    out.append(bytes, 4);
}

// A string is its length in bytes (two per UTF-16 unit) followed by the units in little-endian
// order: "ab" becomes 04 00 00 00 61 00 62 00.
void putString(QByteArray &out, const QString &text)
{
    putInt32(out, text.size() * 2);
    for (const QChar c : text) {
        char bytes[2];
        qToLittleEndian<quint16>(c.unicode(), bytes);
        out.append(bytes, 2);
    }
}

} // namespace

QByteArray TriggerRecord::build(const Source &source)
{
    QByteArray out;
    out.append(Header);
    if (source.hotKey > 0) {
        putInt32(out, HotKeyKind);
        putByte(out, source.autoPaste);
        putInt32(out, source.hotKey);
    }
    // An empty atext leaves only the header and any hot-key entry.
    if (source.atext.isEmpty())
        return out;
    if (source.atextType == 1) {
        putInt32(out, TextTriggerKind);
        putByte(out, source.autoPaste);
        putByte(out, source.replace);
        putByte(out, source.caseSensitive);
        putString(out, source.atext);
        return out;
    }
    // The character lists are written only in own-list mode; otherwise each is an empty string,
    // four zero bytes.
    const QString left = source.leftCharsMode == CharsModeOwnList ? source.leftChars : QString();
    const QString right = source.rightCharsMode == CharsModeOwnList ? source.rightChars : QString();
    // "a||b" gives two abbreviation entries, one per non-empty part. Every entry repeats the
    // flags, modes, second value and lists.
    for (const QString &entry : source.atext.split(u'|', Qt::SkipEmptyParts)) {
        putInt32(out, AbbreviationKind);
        putByte(out, source.autoPaste);
        putByte(out, source.replace);
        putByte(out, source.removeChar);
        putByte(out, source.caseSensitive);
        putInt32(out, source.leftCharsMode);
        putInt32(out, source.rightCharsMode);
        out.append(char(0));
        putInt32(out, 0);
        putString(out, entry);
        putString(out, source.secondValue);
        putString(out, left);
        putString(out, right);
    }
    return out;
}
