#pragma once

#include "ZubDbTypes.h"

#include <QString>

class ConsoleSettings;
class TAnyDBData;

// Granting and withdrawing the access of a Windows account or group to the
// three databases, through the data module. Widget-free: each operation
// returns the message to show, empty on success.
class AccessUsersActions
{
public:
    // Where and as whom the rights are changed.
    struct Target {
        TDriverType driver = dtMSSQL;
        // The databases as the clients name them; the statistics location
        // is empty when there is no statistics database.
        QString registryLocation;
        QString phrasesLocation;
        QString statsLocation;
        // The registry location's server: where SQL Server logins live.
        QString server;
        // The console's own login on the server.
        QString adminName;
        QString adminPassword;
        bool osAuth = false;

        static Target fromSettings(const ConsoleSettings &settings);
    };

    explicit AccessUsersActions(TAnyDBData *dm);

    // On SQL Server the login from Windows first (failure: text 473), then
    // access to the registry, the phrases and, when there is one, the
    // statistics database in this order; the first database refused names
    // its location (text 474) and ends the work for the name.
    QString grant(const Target &target, const QString &name);
    // Access to the databases taken (results ignored), then on SQL Server
    // the login dropped (failure: text 440, the entry stays).
    QString withdraw(const Target &target, const QString &name);

private:
    TAnyDBData *m_dm;
};
