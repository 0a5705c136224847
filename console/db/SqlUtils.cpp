/*
 * Builds the text pieces that connections and statements need, with no state. The location helpers
 * all find the server part through serverColon. splitLocation, databasePart and
 * serverPartWithDefault differ only in which side of that colon they keep. Every quoting helper
 * goes through enclosed, which doubles the closing character before wrapping the text.
 */
#include "SqlUtils.h"

#include "NumberUtils.h"
#include "TextUtils.h"

namespace {

// 0-based index of the colon that ends the server part, or -1.
qsizetype serverColon(const QString &location)
{
    // Only the first colon counts, and it needs at least two characters before it: "C:\x.fdb" has
    // its colon at index 1 and gives -1, while "srv:C:\x.fdb" gives 3.
    const qsizetype colon = location.indexOf(QLatin1Char(':'));
    return colon >= 2 ? colon : -1;
}

} // namespace

QString splitLocation(QString &location)
{
    const qsizetype colon = serverColon(location);
    if (colon < 0)
        return QString();
    const QString server = location.left(colon);
    // "srv:C:\x.fdb" leaves "C:\x.fdb" here and returns "srv".
    location = location.mid(colon + 1);
    return server;
}

QString databasePart(const QString &location)
{
    QString rest = location;
    // The returned server part is dropped; only the stripped location is wanted.
    splitLocation(rest);
    return rest;
}

QString serverPartWithDefault(const QString &text, const QString &defaultServer)
{
    QString t = text;
    // Only the first "|" is cut, so "name|srv:db" is searched as "srv:db" and gives "srv".
    const qsizetype bar = t.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        t = t.mid(bar + 1);
    const qsizetype colon = serverColon(t);
    return colon < 0 ? defaultServer : t.left(colon);
}

QString databaseName(const QString &path)
{
    qsizetype begin = 0;
    // Scans from the end for the last "\", "/" or ":", so "C:x.mdf" gives "x" even without a
    // slash.
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':')) {
            begin = i + 1;
            break;
        }
    }
    QString name = path.mid(begin);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // A path such as ".mdf" or "D:\dbs\" leaves an empty name, so the whole path is returned.
    return name.isEmpty() ? path : name;
}

QString sqlText(const QString &text, int maxLength)
{
    QString cut = leftWholeChars(text, maxLength);
    // Doubling comes after the cut, so the result can be longer than maxLength: "a'b" with 3 gives
    // "a''b".
    cut.replace(QLatin1Char('\''), QLatin1String("''"));
    return cut;
}

int truthValue(bool flag, int value)
{
    return flag ? value : 0;
}

double parseNumber(const QString &text)
{
    double value = 0;
    if (textToRealWithSeparator(text, currentDecimalSeparator(), &value))
        return value;
    // A "." is tried only when the user's separator fails; a text that fails both gives 0, just as
    // "0" would.
    if (textToRealWithSeparator(text, QLatin1Char('.'), &value))
        return value;
    return 0;
}

QString formatNumber(double value, int decimals)
{
    // QString::number never uses the locale: the separator is always ".".
    return QString::number(value, 'f', qBound(0, decimals, 255));
}

QString sqlDate(const QDateTime &dateTime)
{
    return sqlDate(dateTime.date());
}

QString sqlDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

int hostProtocol(const QString &host)
{
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return 0;
    if (host.indexOf(QLatin1Char('.'), 1) >= 0)
        return 1;
    return 2;
}

QString backEndDisplayName(int backEnd)
{
    switch (backEnd) {
    case 0:
        return QStringLiteral("Firebird");
    case 1:
        return QStringLiteral("MS SQL");
    case 2:
        return QStringLiteral("SQLite");
    default:
        return QString();
    }
}

namespace {

QString enclosed(const QString &text, QChar open, QChar close)
{
    QString t = text;
    // Only the closing character is doubled: "a]b" becomes "[a]]b]", and a "[" inside stays
    // single.
    t.replace(close, QString(2, close));
    return open + t + close;
}

} // namespace

QString sqlQuotedString(const QString &text)
{
    return enclosed(text, QLatin1Char('\''), QLatin1Char('\''));
}

QString sqlQuotedIdentifier(const QString &name)
{
    return enclosed(name, QLatin1Char('"'), QLatin1Char('"'));
}

QString msSqlBracketedName(const QString &name)
{
    return enclosed(name, QLatin1Char('['), QLatin1Char(']'));
}

QString mySqlQuotedString(const QString &text)
{
    // Our MySQL sessions run with NO_BACKSLASH_ESCAPES: a backslash is a
    // plain character and only the quote needs doubling.
    return enclosed(text, QLatin1Char('\''), QLatin1Char('\''));
}

QString mySqlQuotedName(const QString &name)
{
    return enclosed(name, QLatin1Char('`'), QLatin1Char('`'));
}

QString firebirdQuotedUser(const QString &name)
{
    // " bob " becomes "\"BOB\"", the same form that firebirdUserNameFits measures.
    return sqlQuotedIdentifier(name.trimmed().toUpper());
}

bool firebirdUserNameFits(const QString &name)
{
    // The limit is in UTF-8 bytes, so a name with multi-byte characters can fail with fewer than
    // 31 characters.
    return name.trimmed().toUpper().toUtf8().size() <= FirebirdMaxUserNameBytes;
}
