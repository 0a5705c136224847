#include "MSSQLErrors.h"

#include <QList>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

namespace {

struct MSSQLNativeRow {
    int nativeError;
    TDBErrorKind kind;
};

// SQL Server error numbers. Checked first.
const MSSQLNativeRow kMSSQLNativeTable[] = {
    {18456, TDBErrorKind::ekUserPwdInvalid}, // login failed (also when the login's database does not exist)
    {18452, TDBErrorKind::ekUserPwdInvalid}, // login from an untrusted domain (OS authentication refused)
    {18470, TDBErrorKind::ekUserPwdInvalid}, // login disabled
    {18486, TDBErrorKind::ekUserPwdInvalid}, // login locked out
    {18487, TDBErrorKind::ekUserPwdExpired}, // password expired
    {18488, TDBErrorKind::ekUserPwdExpired}, // password must be changed
    {4060, TDBErrorKind::ekObjNotExists},    // cannot open the database requested by the login
    {2627, TDBErrorKind::ekUKViolated},      // violation of a PRIMARY KEY or UNIQUE constraint
    {2601, TDBErrorKind::ekUKViolated},      // duplicate key row in a unique index
    {547, TDBErrorKind::ekFKViolated},       // statement conflicted with a FOREIGN KEY (or CHECK) constraint
    {1205, TDBErrorKind::ekRecordLocked},    // chosen as deadlock victim
    {1222, TDBErrorKind::ekRecordLocked},    // lock request time-out (SET LOCK_TIMEOUT)
    {3960, TDBErrorKind::ekRecordLocked},    // snapshot isolation update conflict
    {208, TDBErrorKind::ekObjNotExists},     // invalid object name (table or view missing)
    {207, TDBErrorKind::ekObjNotExists},     // invalid column name
    {2812, TDBErrorKind::ekObjNotExists},    // stored procedure not found
    {3701, TDBErrorKind::ekObjNotExists},    // cannot drop: object does not exist
    {15151, TDBErrorKind::ekObjNotExists},   // login, user or role not found
    {911, TDBErrorKind::ekObjNotExists},     // database does not exist (USE)
    {3980, TDBErrorKind::ekCmdAborted},      // request cancelled by the client
    {201, TDBErrorKind::ekInvalidParams},    // procedure expects a parameter that was not supplied
    {8144, TDBErrorKind::ekInvalidParams},   // too many arguments for a procedure
};

struct StateRow {
    const char *sqlState;
    TDBErrorKind kind;
};

// SQLSTATEs (exact codes, then two-character classes) for numbers the table
// above does not name; this also classifies errors of other ODBC drivers.
const StateRow kStateTable[] = {
    {"08001", TDBErrorKind::ekServerGone},     // client unable to establish the connection
    {"08S01", TDBErrorKind::ekServerGone},     // communication link failure
    {"08003", TDBErrorKind::ekServerGone},     // connection not open
    {"08007", TDBErrorKind::ekServerGone},     // connection failure during the transaction
    {"HYT00", TDBErrorKind::ekServerGone},     // time-out expired: no answer from the server (login or statement)
    {"HYT01", TDBErrorKind::ekServerGone},     // connection time-out expired: no answer from the server
    {"28000", TDBErrorKind::ekUserPwdInvalid}, // invalid authorization (login rejected)
    {"23000", TDBErrorKind::ekUKViolated},     // integrity constraint violation (unique keys are the usual case)
    {"40001", TDBErrorKind::ekRecordLocked},   // serialization failure (deadlock)
    {"42S02", TDBErrorKind::ekObjNotExists},   // base table or view not found
    {"42S12", TDBErrorKind::ekObjNotExists},   // index not found
    {"42S22", TDBErrorKind::ekObjNotExists},   // column not found
    {"HY008", TDBErrorKind::ekCmdAborted},     // operation cancelled
    {"07001", TDBErrorKind::ekInvalidParams},  // wrong number of parameters
    {"07002", TDBErrorKind::ekInvalidParams},  // COUNT field incorrect (markers and values differ)
    {"07006", TDBErrorKind::ekInvalidParams},  // restricted data type attribute violation
    {"28", TDBErrorKind::ekUserPwdInvalid},    // class: invalid authorization
    {"40", TDBErrorKind::ekRecordLocked},      // class: transaction rollback
};

struct DiagRecord {
    QString state;
    int nativeError = 0;
    QString message;
};

QList<DiagRecord> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QList<DiagRecord> records;
    if (!handle)
        return records;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT textLength = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text,
                                            SQLSMALLINT(sizeof(text) / sizeof(SQLWCHAR)), &textLength);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        DiagRecord r;
        r.state = QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5);
        r.nativeError = int(native);
        const int length = qMin<int>(textLength, int(sizeof(text) / sizeof(SQLWCHAR)) - 1);
        r.message = QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
        records << r;
    }
    return records;
}

} // namespace

namespace MSSQLErrors {

TDBErrorKind kindOf(int nativeError, const QString &sqlState)
{
    for (const auto &row : kMSSQLNativeTable)
        if (row.nativeError == nativeError)
            return row.kind;
    for (const auto &row : kStateTable)
        if (sqlState.startsWith(QLatin1String(row.sqlState)))
            return row.kind;
    return TDBErrorKind::ekOther;
}

DbException make(const QString &message, TDBErrorKind kind, int nativeError, const QString &sqlState)
{
    return DbException(dtMSSQL, message, kind, nativeError, 0, sqlState);
}

DbException fromHandle(short handleType, void *handle, const QString &fallbackMessage)
{
    const QList<DiagRecord> records = readDiagnostics(handleType, handle);
    if (records.isEmpty())
        return make(fallbackMessage, TDBErrorKind::ekOther);

    qsizetype primary = 0;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records[i].nativeError == 18456) {
            primary = i;
            break;
        }
    QStringList messages;
    for (const auto &r : records)
        messages << r.message;
    TDBErrorKind kind = kindOf(records[primary].nativeError, records[primary].state);
    // A first record that says nothing specific ("The statement has been
    // terminated.") leaves the kind to the next record that does.
    for (qsizetype i = 0; kind == TDBErrorKind::ekOther && i < records.size(); ++i)
        kind = kindOf(records[i].nativeError, records[i].state);
    return make(messages.join(u'\n'), kind, records[primary].nativeError, records[primary].state);
}

} // namespace MSSQLErrors
