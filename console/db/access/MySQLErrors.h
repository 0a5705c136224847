#pragma once

#include "DbException.h"

#include <QString>

struct st_mysql;
struct st_mysql_stmt;

// Classification of MariaDB/MySQL errors: the error number of the server or
// the client library first, the SQLSTATE class second.
namespace MySQLErrors {

TDBErrorKind kindOf(unsigned int errorNumber, const QString &sqlState);

// The last error of a connection or a prepared statement as a DbException.
DbException fromConnection(st_mysql *mysql);
DbException fromStatement(st_mysql_stmt *stmt);
// A failure found by the access layer itself (no engine error number).
DbException make(const QString &message, TDBErrorKind kind, unsigned int errorNumber = 0,
                 const QString &sqlState = QString());

} // namespace MySQLErrors
