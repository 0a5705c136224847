#pragma once

#include "ServerAddressQuery.h"

#include <QColor>
#include <QString>

// What the location fields of the Phrases page show, worked out from the
// settings without widgets: the databases as the clients get them, in the
// discovery reply and in the clients' configuration file. A database of this
// computer (a location without server part) is reached by the computer's
// name; the Mac group shows server and port of the server address query.
struct LocationFields
{
    enum Field { Vendor, Authentication, Server, PhrasesDb, LicenseDb, StatsDb, FieldCount };

    struct Input {
        int driver = 0;
        bool osAuth = false;
        QString phrasesLocation;
        QString licenseLocation;
        QString statsLocation;
        bool uiEnabled = false;
        // This computer's name (Discovery::computerName()) and IPv4 address
        // (ServerAddressQuery::localAddress()).
        QString computerName;
        QString localAddress;
        // What the connected SQL Server said of itself; used only while the
        // interface is enabled.
        ServerAddressQuery::ServerAnswer serverAnswer;
    };

    QString text[FieldCount];
    bool hasValue[FieldCount] = {};
    // Text numbers of the three database labels.
    int phrasesLabel = 76;
    int licenseLabel = 73;
    int statsLabel = 508;
    bool windowsGroup = false; // SQL Server: fields inside the Windows group
    bool macGroup = false;     // SQL Server: the Mac group is shown
    bool statsVisible = false;
    bool generateEnabled = false;
    // Mac group: server, port, phrases and registry database names.
    QString macServer;
    QString macPort;
    QString macPhrasesDb;
    QString macLicenseDb;

    // Green for a value while the interface is enabled, red otherwise.
    QColor colour(Field f) const { return hasValue[f] && fUiEnabled ? QColor(0, 128, 0) : QColor(192, 0, 0); }

    static LocationFields compute(const Input &in);
    // The server address query's input for the same settings.
    static ServerAddressQuery::Input addressInput(const Input &in);

private:
    bool fUiEnabled = false;
};
