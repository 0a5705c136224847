#pragma once

#include <QString>

// The fixed passwords and keys that clients and existing files depend on.
// Each has a default value and can be replaced by a setting; every other
// piece of code reads them through this one accessor and holds no copy as a
// literal. Values are never logged.
//
// Thread-safe: worker threads (connection probe, instance search) read them.
class Secrets
{
public:
    enum Id {
        SettingsKey,            // protects the proxy and e-mail passwords in config.ini
        MemoryKey,              // protects the administrator password held in memory
        SharedClientPassword,   // default password of the shared client login
        AdminLoginPassword,     // password of the console's own administrative login
        MSSQLSetupPassword,     // SQL Server set-up (sa) password of a local server
        FirebirdSysdbaPassword, // Firebird system account password
        SQLiteFilePassword,     // key of the encrypted SQLite phrases file
        MacroCipherKey,         // key of the macro arguments in phrase texts
        MacroCipherIV,          // initialisation vector of the same cipher
        Count
    };

    static QString value(Id id);
    static QString defaultValue(Id id);
    // The name under which a setting replaces the value.
    static QString settingName(Id id);
    // Replaces a value; an empty text restores the default.
    static void setValue(Id id, const QString &value);
    static void resetAll();
};
