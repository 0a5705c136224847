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
//   "Encrypt="      -> Encrypt=yes|no|strict (Microsoft's drivers),
//                      Encryption=require (FreeTDS), FORCETLS=1 (MariaDB's)
//   "TrustServerCertificate=" -> TrustServerCertificate=yes|no, SSLVERIFY=0|1
//   "CAFile="       -> SSLCA= (MariaDB's driver; Microsoft's driver checks
//                      against the system's store, FreeTDS against the
//                      "ca file" of freetds.conf)
//   "MARS="         -> MARS_Connection=yes|no
// Other parameters ("LoginTimeout=" is a connection attribute,
// "ExtendedMetadata=", ...) do not go into the string.
namespace MSSQLConnectionString {

QString defaultDriver();

// A value as ODBC needs it: wrapped in braces, with "}" doubled, when it
// holds ";", "{" or "}" or begins or ends with a blank; otherwise unchanged.
QString quoteValue(const QString &value);

QString build(const ConnectionParams &params);

// Why a connection with these parameters must not be made, or empty: an
// encrypted connection through FreeTDS whose certificate check has no
// certificate authorities ("ca file" in the [global] section of the first
// existing FreeTDS configuration file) would go unchecked.
QString problem(const ConnectionParams &params);
QString problem(const ConnectionParams &params, const QStringList &freeTdsConfigFiles);
// FreeTDS's configuration files in its own order of preference.
QStringList freeTdsConfigFiles();
// The "ca file" of the [global] section of the first existing file.
QString freeTdsCaFile(const QStringList &configFiles);

} // namespace MSSQLConnectionString
