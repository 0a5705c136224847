#include "SQLiteErrors.h"

#include <sqlcipher/sqlite3.h>

namespace {

struct ErrorRow {
    int code;                // extended code when > 255, else a primary code
    const char *messageHead; // the message must begin with this (nullptr: any)
    TDBErrorKind kind;
};

// The first matching row wins, so extended codes and message heads come
// before the plain primary code they belong to.
const ErrorRow errorTable[] = {
    // A UNIQUE index or constraint was violated.
    {SQLITE_CONSTRAINT_UNIQUE, nullptr, TDBErrorKind::ekUKViolated},
    // A PRIMARY KEY was violated (a duplicate key).
    {SQLITE_CONSTRAINT_PRIMARYKEY, nullptr, TDBErrorKind::ekUKViolated},
    // A FOREIGN KEY constraint failed (needs PRAGMA foreign_keys).
    {SQLITE_CONSTRAINT_FOREIGNKEY, nullptr, TDBErrorKind::ekFKViolated},
    // The generic SQL error carries the missing object in its message.
    {SQLITE_ERROR, "no such table", TDBErrorKind::ekObjNotExists},
    {SQLITE_ERROR, "no such column", TDBErrorKind::ekObjNotExists},
    {SQLITE_ERROR, "no such function", TDBErrorKind::ekObjNotExists},
    {SQLITE_ERROR, "no such index", TDBErrorKind::ekObjNotExists},
    {SQLITE_ERROR, "no such view", TDBErrorKind::ekObjNotExists},
    {SQLITE_ERROR, "no such trigger", TDBErrorKind::ekObjNotExists},
    // The file is locked by another connection (busy time-out expired).
    {SQLITE_BUSY, nullptr, TDBErrorKind::ekRecordLocked},
    // A table is locked by another statement of a shared cache.
    {SQLITE_LOCKED, nullptr, TDBErrorKind::ekRecordLocked},
    // An encrypted file read with a wrong or missing key looks like no database at all.
    {SQLITE_NOTADB, nullptr, TDBErrorKind::ekUserPwdInvalid},
    // The authorizer denied the statement.
    {SQLITE_AUTH, nullptr, TDBErrorKind::ekUserPwdInvalid},
    // The statement was interrupted (sqlite3_interrupt).
    {SQLITE_INTERRUPT, nullptr, TDBErrorKind::ekCmdAborted},
    // A callback asked to abort, or a rollback ended a pending statement.
    {SQLITE_ABORT, nullptr, TDBErrorKind::ekCmdAborted},
    // A parameter index out of range.
    {SQLITE_RANGE, nullptr, TDBErrorKind::ekInvalidParams},
    // A value of the wrong type for a column (INTEGER PRIMARY KEY).
    {SQLITE_MISMATCH, nullptr, TDBErrorKind::ekInvalidParams},
    // Everything else (I/O errors 266/778 included: the data module looks at
    // the extended code itself) stays ekOther.
};

} // namespace

namespace SQLiteErrors {

TDBErrorKind classify(int extendedCode, const QString &message)
{
    const int primary = extendedCode & 0xff;
    for (const ErrorRow &row : errorTable) {
        const bool codeMatches = row.code > 0xff ? row.code == extendedCode : row.code == primary;
        if (!codeMatches)
            continue;
        if (row.messageHead && !message.startsWith(QLatin1String(row.messageHead), Qt::CaseInsensitive))
            continue;
        return row.kind;
    }
    return TDBErrorKind::ekOther;
}

DbException make(int extendedCode, const QString &message)
{
    return DbException(dtSQLite, message, classify(extendedCode, message), extendedCode & 0xff, extendedCode);
}

} // namespace SQLiteErrors
