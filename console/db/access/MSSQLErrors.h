#pragma once

#include "DbException.h"

#include <QString>

// Classification of SQL Server errors reached through ODBC: the server's
// native error number first, the SQLSTATE of the diagnostic record second.
namespace MSSQLErrors {

TDBErrorKind kindOf(int nativeError, const QString &sqlState);

// The diagnostic records of an ODBC handle (SQLGetDiagRec) as a DbException:
// the messages of all records, and the native error and SQLSTATE of the first
// record (of the login failure record when there is one, since that decides
// the outcome of a connect). handleType is SQL_HANDLE_ENV/DBC/STMT.
DbException fromHandle(short handleType, void *handle, const QString &fallbackMessage);

DbException make(const QString &message, TDBErrorKind kind, int nativeError = 0,
                 const QString &sqlState = QString());

// An ODBC call's return code says it worked (possibly with information).
inline bool succeeded(short rc)
{
    return rc == 0 /* SQL_SUCCESS */ || rc == 1 /* SQL_SUCCESS_WITH_INFO */;
}

} // namespace MSSQLErrors
