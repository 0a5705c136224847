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

    // What a connected SQL Server says of itself: its machine name (else
    // the address of its TCP endpoint) and its TCP port; empty when it was
    // not asked or did not say.
    struct ServerAnswer {
        QString server;
        QString port;
    };

    // dm: the console's data module with its main connection; asked only
    // when connected on SQL Server (may be null otherwise).
    static Result query(TAnyDBData *dm, const Input &in);
    // The server's part of the query: asks dm only when connected on SQL
    // Server; empty otherwise.
    static ServerAnswer askServer(TAnyDBData *dm, const Input &in);
    // The rest, without a database: the server's answer where it has one,
    // else the phrases location's server part, and the database names.
    static Result resolve(const Input &in, const ServerAnswer &answer);

    // The default TCP port of a back-end: Firebird "3050", SQL Server
    // "1433", MySQL/MariaDB "3306", none for SQLite.
    static QString defaultPort(int driver);

    // The first IPv4 address with 7 to 15 characters that is not
    // "127.0.0.1"; empty when there is none.
    static QString localAddress(const QList<QHostAddress> &addresses);
    // The same for this computer's addresses.
    static QString localAddress();
};
