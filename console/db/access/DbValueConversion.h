#pragma once

#include "DbValue.h"

#include <QByteArray>
#include <QVariant>

// Conversions between QVariant values and the forms the engines take and
// return, shared by the backends. What only one engine does stays in its backend.
namespace DbValueConversion {

// True for a value that travels as SQL NULL: no value, or a null one.
bool isNullValue(const QVariant &value);

// The parameter type a value without a declared type travels as, from its
// QVariant type: integers (bool and char included) as Integer, float and
// double as Float, QByteArray as Blob, QDate/QTime/QDateTime as DateTime,
// anything else as WideString.
TParamType paramTypeOf(const QVariant &value);

// An exact number read as text: qint64 when the column has no scale and the
// text is a whole number that fits, double otherwise.
QVariant fromDecimalText(const QByteArray &text, int scale);

} // namespace DbValueConversion
