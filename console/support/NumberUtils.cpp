/*
 * Converts between doubles and text with a chosen decimal separator, and turns dates into yyyymmdd
 * numbers. Parsing always goes through the C locale after the separator is swapped for ".".
 * textToReal tries the current separator first, then the other of "." and ",".
 */
#include "NumberUtils.h"

#include <QLocale>

QString realToText(QChar decimalSeparator, double value)
{
    // With 'g' and 15 digits, 0.1 gives "0.1" and 1e20 gives "1e+20".
    QString text = QString::number(value, 'g', 15);
    if (decimalSeparator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

bool textToRealWithSeparator(const QString &text, QChar decimalSeparator, double *value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (decimalSeparator != QLatin1Char('.')) {
        // A full stop is not a decimal separator here (nor a group separator).
        if (t.contains(QLatin1Char('.')))
            return false;
        t.replace(decimalSeparator, QLatin1Char('.'));
    }
    QLocale c = QLocale::c();
    // Group separators are rejected, so with "." current, "1,000" fails the first try;
    // textToReal's second try with "," then reads it as 1.0.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    if (!ok)
        return false;
    if (value)
        *value = v;
    return true;
}

QChar currentDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // A decimal point longer than one character falls back to ".".
    return point.size() == 1 ? point.at(0) : QLatin1Char('.');
}

double textToReal(const QString &text, double defaultValue)
{
    const QChar current = currentDecimalSeparator();
    double v = 0;
    if (textToRealWithSeparator(text, current, &v))
        return v;
    const QChar other = current == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    if (textToRealWithSeparator(text, other, &v))
        return v;
    return defaultValue;
}

int dateAsNumber(const QDate &date)
{
    if (!date.isValid() || date == QDate(1899, 12, 30))
        return 0;
    // For positive years of up to four digits, the numbers sort in the same order as the dates.
    return date.year() * 10000 + date.month() * 100 + date.day();
}

int dateAsNumber(const QDateTime &dateTime)
{
    return dateAsNumber(dateTime.date());
}
