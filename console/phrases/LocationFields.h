#pragma once

#include <QColor>
#include <QString>

// What the location fields of the Phrases page show, worked out from the
// settings without widgets.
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

private:
    bool fUiEnabled = false;
};
