#pragma once

#include "ServerSection.h"

#include <QHostAddress>
#include <QList>
#include <QString>

class TAnyDBData;

// Where the clients reach the database server, as the ZBM client and the
// clients' configuration file name it: server, TCP port and the names of
// the three databases. Asks a connected SQL Server first; otherwise, and
// when the server does not say, works it out from the stored phrases
// location. Never fails: every failing step falls back.
class ServerAddressQuery
{
public:
    struct Result {
        QString server;
        QString port;
        QString statsName;
        QString registryName;
        QString phrasesName;
    };

    struct Input {
        ServerSection settings;  // the console's Server settings
        bool connected = false;  // the console holds its connection
        QString localAddress;    // this computer's IPv4 address (localAddress())
        QString computerName;    // this computer's name (Discovery::computerName())
    };

    // dm: the console's data module with its main connection; asked only
    // when connected on SQL Server (may be null otherwise).
    static Result query(TAnyDBData *dm, const Input &in);

    // The default TCP port of a back-end: Firebird "3050", SQL Server
    // "1433", MySQL/MariaDB "3306", none for SQLite.
    static QString defaultPort(int driver);

    // The first IPv4 address with 7 to 15 characters that is not
    // "127.0.0.1"; empty when there is none.
    static QString localAddress(const QList<QHostAddress> &addresses);
    // The same for this computer's addresses.
    static QString localAddress();
};
