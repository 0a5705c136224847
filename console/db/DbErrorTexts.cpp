#include "DbErrorTexts.h"

#include "TextFormat.h"

namespace DbErrorTexts {

int kindTextNumber(TDBErrorKind kind, int nativeCode)
{
    // The native code is checked first: this Firebird error gets its own text
    // whatever kind it was classified as.
    if (nativeCode == 335545029)
        return 471;
    switch (kind) {
    case TDBErrorKind::ekRecordLocked:
        return 453;
    case TDBErrorKind::ekUKViolated:
    case TDBErrorKind::ekFKViolated:
        return 454;
    case TDBErrorKind::ekUserPwdInvalid:
    case TDBErrorKind::ekUserPwdExpired:
        return 455;
    case TDBErrorKind::ekServerGone:
        return 456;
    default:
        return 452;
    }
}

QString errorText(TDBErrorKind kind, int nativeCode, const QString &message)
{
    const QString kindText = numberedText(kindTextNumber(kind, nativeCode));
    const QString m = message.trimmed();
    return m.isEmpty() ? kindText : kindText + QStringLiteral("\n\n") + m;
}

} // namespace DbErrorTexts
