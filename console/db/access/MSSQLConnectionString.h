#pragma once

#include "ConnectionParams.h"

#include <QString>

// The ODBC connection string of a SQL Server connection, built from the
// connection's parameter list:
//   "ODBCDriver="   -> DRIVER={...}          (default "ODBC Driver 17 for SQL Server")
//   "Server="       -> SERVER=               (server, server\instance or server,port)
//   "Port="         -> PORT=                 (drivers that take the port apart)
//   "Database="     -> DATABASE=
//   "OSAuthent=Yes" -> Trusted_Connection=yes, else
//   "User_Name=", "Password=" -> UID=, PWD=
//   "Encrypt="      -> Encrypt=yes|no|strict
//   "MARS="         -> MARS_Connection=yes|no
// Other parameters ("LoginTimeout=" is a connection attribute,
// "ExtendedMetadata=", ...) do not go into the string.
namespace MSSQLConnectionString {

QString defaultDriver();

// A value as ODBC needs it: wrapped in braces, with "}" doubled, when it
// holds ";", "{" or "}" or begins or ends with a blank; otherwise unchanged.
QString quoteValue(const QString &value);

QString build(const ConnectionParams &params);

} // namespace MSSQLConnectionString
