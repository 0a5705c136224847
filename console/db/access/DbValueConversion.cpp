/*
 * Helpers the backends share: they decide when a QVariant is SQL NULL, which parameter type an
 * untyped value gets, and how decimal text from the engine becomes a number.
 */
#include "DbValueConversion.h"

namespace DbValueConversion {

bool isNullValue(const QVariant &value)
{
    // Both an invalid variant and one holding a null value count as NULL.
    return !value.isValid() || value.isNull();
}

TParamType paramTypeOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return TParamType::Blob;
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TParamType::Integer;
    case QMetaType::Float:
    case QMetaType::Double:
        return TParamType::Float;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return TParamType::DateTime;
    default:
        return TParamType::WideString;
    }
}

QVariant fromDecimalText(const QByteArray &text, int scale)
{
    if (scale == 0) {
        bool ok = false;
        // With scale 0, "42" gives qint64 42. "1e3" fails the integer parse and falls through to
        // the double 1000.0. With scale 2, "12.50" gives the double 12.5.
        const qint64 i = text.toLongLong(&ok);
        if (ok)
            return i;
    }
    return text.toDouble();
}

} // namespace DbValueConversion
