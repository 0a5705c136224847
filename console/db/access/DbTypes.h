#pragma once

#include <QString>

// Back-end number; the same digit names the schema scripts.
enum TDriverType : int {
    dtFirebird = 0,
    dtMSSQL = 1,
    dtSQLite = 2,
    dtMySQL = 3,
};

// Classification of a database error, in the platform's order.
enum class TDBErrorKind : int {
    ekOther,
    ekNoDataFound,
    ekTooManyRows,
    ekRecordLocked,
    ekUKViolated,
    ekFKViolated,
    ekObjNotExists,
    ekUserPwdInvalid,
    ekUserPwdExpired,
    ekUserPwdWillExpire,
    ekCmdAborted,
    ekServerGone,
    ekServerOutput,
    ekArrExecMalfunc,
    ekInvalidParams,
};

namespace DbTypes {

// "FB", "MSSQL", "SQLite", "MySQL": the driver identifier ("DriverID=") and the
// name used by the condition escapes {IF name} and {iif (name, value, ...)}.
QString driverId(TDriverType type);
// The back-end of a driver identifier, compared without regard to case; false when unknown.
bool driverTypeFromId(const QString &id, TDriverType *type);
// "ekOther", "ekServerGone", ...: for messages and test output.
QString errorKindName(TDBErrorKind kind);

} // namespace DbTypes
