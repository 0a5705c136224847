#pragma once

#include "SetupChoices.h"

#include <QString>

// The database fields of the configuration wizard.
enum class TSetupField { Phrases, Registry, Stats };

// Defaults of the configuration wizard per server kind, and how the fields
// become the locations the console stores. No widgets.
namespace SetupDefaults {

// Where SQL Server on Linux keeps its database files.
QString msSqlDataFolder();
// Where a Firebird server of the distribution keeps its database files.
QString firebirdDataFolder();

// The file name (local files, Firebird server) or database name of a field
// without any folder: "zubphrases.mdf", "zublicense.fdb", "zubstats.fdb",
// "zubphrases" ...; empty for a field the kind does not have.
QString defaultName(TSetupServer server, TSetupField field);

// The text a field starts with: the default name, in the kind's folder for
// the file-based kinds (localFolder: the folder of the local Firebird files).
QString defaultField(TSetupServer server, TSetupField field, const QString &localFolder = QString());

// The server's standard port ("3050", "3306"); empty for the SQL Server kinds
// and the local files, which ask for no port.
QString defaultPort(TSetupServer server);
// The server administrator's account offered on the system account page
// ("root" for MariaDB/MySQL); empty where the page has no user field.
QString defaultSysUser(TSetupServer server);

// The location of a field as the console stores it. SQL Server: the host,
// ":" and the field, unless the host is empty, "localhost" or "127.0.0.1"
// (any letter case), which give the field alone. Firebird and MariaDB/MySQL
// servers: always the host (with "/" and the port when it is not the
// standard one), ":" and the field, so a server on this machine is still
// reached through the server. Local files: the field alone.
QString selectedLocation(TSetupServer server, const QString &host, const QString &port, const QString &field);

// Where the clients' configuration file is written: the output folder and
// "config.xml".
QString configPath(const QString &outputFolder);

// Whether two file fields lie in one folder.
bool sameFolder(const QString &file1, const QString &file2);
// The file with its folder replaced by folder.
QString inFolder(const QString &folder, const QString &fileName);

} // namespace SetupDefaults
