#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

// Number conversions that do not depend on the user's decimal separator,
// and the numeric form of a date.

// The general format (up to 15 significant digits, exponent only where the
// number needs it) with the given decimal separator, for this call only.
QString realToText(QChar decimalSeparator, double value);

// Parses a plain decimal number (optional sign, digits, the given decimal
// separator, optional exponent; blanks around it allowed, no group
// separators). Returns false when the text is not such a number.
bool textToRealWithSeparator(const QString &text, QChar decimalSeparator, double *value);

// Tolerant conversion: first with the current decimal separator (that of
// the default QLocale), then with "," when that separator is "." and with
// "." otherwise; defaultValue when both fail.
double textToReal(const QString &text, double defaultValue);

// The current decimal separator: that of the default QLocale.
QChar currentDecimalSeparator();

// year * 10000 + month * 100 + day; 0 for a null or invalid date and for the
// zero date 1899-12-30 that older data uses for "no date".
int dateAsNumber(const QDate &date);
int dateAsNumber(const QDateTime &dateTime);
