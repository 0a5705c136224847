#include "MySQLErrors.h"

#include <mysql.h>

#include <iterator>

namespace {

struct MySQLNativeRow {
    unsigned int errorNumber;
    TDBErrorKind kind;
};

// Error numbers of the server (1xxx) and of the client library (2xxx).
// Checked first; the SQLSTATE table below only classifies what is not listed here.
const MySQLNativeRow kMySQLNativeTable[] = {
    {1045, TDBErrorKind::ekUserPwdInvalid},    // ER_ACCESS_DENIED_ERROR: wrong user name or password
    {1698, TDBErrorKind::ekUserPwdInvalid},    // ER_ACCESS_DENIED_NO_PASSWORD_ERROR: account needs another authentication
    {1820, TDBErrorKind::ekUserPwdExpired},    // ER_MUST_CHANGE_PASSWORD: password expired, statements refused
    {1862, TDBErrorKind::ekUserPwdExpired},    // ER_MUST_CHANGE_PASSWORD_LOGIN: expired password at login
    {2002, TDBErrorKind::ekServerGone},        // CR_CONNECTION_ERROR: local socket cannot be reached
    {2003, TDBErrorKind::ekServerGone},        // CR_CONN_HOST_ERROR: TCP connect refused or timed out
    {2005, TDBErrorKind::ekServerGone},        // CR_UNKNOWN_HOST: host name does not resolve
    {2006, TDBErrorKind::ekServerGone},        // CR_SERVER_GONE_ERROR: connection dropped
    {2013, TDBErrorKind::ekServerGone},        // CR_SERVER_LOST: connection lost during a query
    {2055, TDBErrorKind::ekServerGone},        // CR_SERVER_LOST_EXTENDED: lost with system error
    {1053, TDBErrorKind::ekServerGone},        // ER_SERVER_SHUTDOWN: server shutting down
    {1927, TDBErrorKind::ekServerGone},        // ER_CONNECTION_KILLED: our connection was killed
    {1062, TDBErrorKind::ekUKViolated},        // ER_DUP_ENTRY: duplicate value for a unique key
    {1586, TDBErrorKind::ekUKViolated},        // ER_DUP_ENTRY_WITH_KEY_NAME: the same, key named
    {1022, TDBErrorKind::ekUKViolated},        // ER_DUP_KEY: duplicate key on write
    {1451, TDBErrorKind::ekFKViolated},        // ER_ROW_IS_REFERENCED_2: parent row still referenced
    {1452, TDBErrorKind::ekFKViolated},        // ER_NO_REFERENCED_ROW_2: referenced parent row missing
    {1216, TDBErrorKind::ekFKViolated},        // ER_NO_REFERENCED_ROW: old form of 1452
    {1217, TDBErrorKind::ekFKViolated},        // ER_ROW_IS_REFERENCED: old form of 1451
    {1205, TDBErrorKind::ekRecordLocked},      // ER_LOCK_WAIT_TIMEOUT: row lock not granted in time
    {1213, TDBErrorKind::ekRecordLocked},      // ER_LOCK_DEADLOCK: chosen as deadlock victim
    {1020, TDBErrorKind::ekRecordLocked},      // ER_CHECKREAD: row changed by another transaction since our snapshot
    {1146, TDBErrorKind::ekObjNotExists},      // ER_NO_SUCH_TABLE: table or view missing
    {1049, TDBErrorKind::ekObjNotExists},      // ER_BAD_DB_ERROR: unknown database
    {1054, TDBErrorKind::ekObjNotExists},      // ER_BAD_FIELD_ERROR: unknown column
    {1051, TDBErrorKind::ekObjNotExists},      // ER_BAD_TABLE_ERROR: unknown table (DROP TABLE)
    {1091, TDBErrorKind::ekObjNotExists},      // ER_CANT_DROP_FIELD_OR_KEY: column or index missing
    {1305, TDBErrorKind::ekObjNotExists},      // ER_SP_DOES_NOT_EXIST: procedure or function missing
    {1360, TDBErrorKind::ekObjNotExists},      // ER_TRG_DOES_NOT_EXIST: trigger missing
    {1317, TDBErrorKind::ekCmdAborted},        // ER_QUERY_INTERRUPTED: statement killed
    {1210, TDBErrorKind::ekInvalidParams},     // ER_WRONG_ARGUMENTS: parameters do not fit the statement
    {2031, TDBErrorKind::ekInvalidParams},     // CR_PARAMS_NOT_BOUND: a marker has no value
    {2034, TDBErrorKind::ekInvalidParams},     // CR_INVALID_PARAMETER_NO: parameter number out of range
    {2036, TDBErrorKind::ekInvalidParams},     // CR_UNSUPPORTED_PARAM_TYPE: value type not supported
};

struct StateRow {
    const char *sqlStatePrefix;
    TDBErrorKind kind;
};

// SQLSTATE classes for numbers the table above does not name.
const StateRow kStateTable[] = {
    {"28", TDBErrorKind::ekUserPwdInvalid}, // invalid authorization
    {"08", TDBErrorKind::ekServerGone},     // connection exception
    {"40", TDBErrorKind::ekRecordLocked},   // transaction rollback: serialization failure, deadlock
    {"42S02", TDBErrorKind::ekObjNotExists}, // base table or view not found
    {"42S12", TDBErrorKind::ekObjNotExists}, // index not found
    {"42S22", TDBErrorKind::ekObjNotExists}, // column not found
    {"70100", TDBErrorKind::ekCmdAborted},  // query interrupted
};

} // namespace

namespace MySQLErrors {

TDBErrorKind kindOf(unsigned int errorNumber, const QString &sqlState)
{
    for (const auto &row : kMySQLNativeTable)
        if (row.errorNumber == errorNumber)
            return row.kind;
    for (const auto &row : kStateTable)
        if (sqlState.startsWith(QLatin1String(row.sqlStatePrefix)))
            return row.kind;
    return TDBErrorKind::ekOther;
}

DbException make(const QString &message, TDBErrorKind kind, unsigned int errorNumber, const QString &sqlState)
{
    return DbException(dtMySQL, message, kind, int(errorNumber), 0, sqlState);
}

DbException fromConnection(MYSQL *mysql)
{
    const unsigned int number = mysql_errno(mysql);
    const QString state = QString::fromLatin1(mysql_sqlstate(mysql));
    return make(QString::fromUtf8(mysql_error(mysql)), kindOf(number, state), number, state);
}

DbException fromStatement(MYSQL_STMT *stmt)
{
    const unsigned int number = mysql_stmt_errno(stmt);
    const QString state = QString::fromLatin1(mysql_stmt_sqlstate(stmt));
    return make(QString::fromUtf8(mysql_stmt_error(stmt)), kindOf(number, state), number, state);
}

} // namespace MySQLErrors
