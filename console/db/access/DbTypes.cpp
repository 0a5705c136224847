/*
 * Maps back-end numbers to driver identifiers and back, and error kinds to the names of their
 * enumerators.
 */
#include "DbTypes.h"

#include <array>

namespace DbTypes {

QString driverId(TDriverType type)
{
    switch (type) {
    case dtFirebird: return QStringLiteral("FB");
    case dtMSSQL: return QStringLiteral("MSSQL");
    case dtSQLite: return QStringLiteral("SQLite");
    case dtMySQL: return QStringLiteral("MySQL");
    }
    // A number outside the four back-ends gives an empty string.
    return QString();
}

bool driverTypeFromId(const QString &id, TDriverType *type)
{
    // The reverse lookup tries each back-end in turn. A null type pointer only tests whether the
    // identifier is known.
    for (TDriverType t : {dtFirebird, dtMSSQL, dtSQLite, dtMySQL}) {
        if (id.compare(driverId(t), Qt::CaseInsensitive) == 0) {
            if (type)
                *type = t;
            return true;
        }
    }
    return false;
}

QString errorKindName(TDBErrorKind kind)
{
    // The names are indexed by the enum's value, so they must stay in the enum's order.
    static const std::array<const char *, 15> names{
        "ekOther", "ekNoDataFound", "ekTooManyRows", "ekRecordLocked", "ekUKViolated",
        "ekFKViolated", "ekObjNotExists", "ekUserPwdInvalid", "ekUserPwdExpired",
        "ekUserPwdWillExpire", "ekCmdAborted", "ekServerGone", "ekServerOutput",
        "ekArrExecMalfunc", "ekInvalidParams"};
    const auto i = static_cast<size_t>(kind);
    // An out-of-range kind gives an empty string.
    return i < names.size() ? QString::fromLatin1(names[i]) : QString();
}

} // namespace DbTypes
