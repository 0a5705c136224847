/*
 * Fills the placeholders of numbered texts: one left-to-right scan copies the pattern and
 * substitutes the values in order, and the two lookups fetch text n of the current language from
 * the TFTLanguage singleton.
 */
#include "TextFormat.h"

#include "FTLanguage.h"

QString formatText(const QString &pattern, const QStringList &values)
{
    QString out;
    out.reserve(pattern.size() + 32);
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A '%' as the last character is copied as is. Example: "%s of %d%%" with {"3", "7"} gives
        // "3 of 7%"; with only {"3"} it gives "3 of %d%".
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar d = pattern.at(i + 1);
            if (d == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if ((d == u's' || d == u'd') && next < values.size()) {
                out += values.at(next++);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString numberedText(int n, const QStringList &values)
{
    return formatText(TFTLanguage::instance().TranslateStr(n), values);
}

QString textOr(int n, const QString &english)
{
    const QString t = TFTLanguage::instance().TranslateStr(n);
    // An empty translation is taken as missing.
    return t.isEmpty() ? english : t;
}
