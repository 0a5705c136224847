#pragma once

#include <QString>

#include <optional>

class IniFile;

// The database connection part of config.ini: the [Server] section. The
// console keeps these values in memory; the shared copy in the shared
// settings folder carries them to the connect service.
struct ServerSection
{
    QString location;        // Location: the client registry database
    QString phrasesLocation; // PhrasesLocation
    QString statsLocation;   // StatsLocation
    QString adminUser;       // AdminUser (per-user copy only)
    QString forceMSSQLDriver; // ForceMSSQLDriver
    int driver = 0;          // Driver: back-end number
    bool osAuth = false;     // OSAuth

    // Reads the keys of the section from an INI file; missing keys keep
    // their defaults. UserData is not part of this (it is protected by the
    // console; see readUserData()).
    static ServerSection read(const IniFile &ini);

    // Reads the section the way the connect service does for each request:
    // nothing when the file does not exist or cannot be read.
    static std::optional<ServerSection> readFile(const QString &fileName);

    // A location that clients on the network can reach by its text: one
    // with a server part ("server:database", "server:/path/file.fdb"), or a
    // network path ("\\server\share\..." or "//server/share/..."). Anything
    // else is a file of this computer, often in one user's home folder (the
    // embedded default).
    static bool isNetworkLocation(const QString &location);
    // The section names a registry location, and every location it names is
    // a network location. Only such a section belongs in the shared copy,
    // and only such a section is taken from it.
    bool hasNetworkLocations() const;
    // Whether the connection keys of a shared copy may be taken over.
    using Adoptable = bool (*)(const ServerSection &);

    // The console's reading (per-user copy first): when the per-user copy
    // existed but has no Location, the connection keys come from the shared
    // copy (when there is one); ForceMSSQLDriver always stays with the copy
    // read first. Connection keys of the shared copy that are not adoptable
    // (default: hasNetworkLocations()) are not taken: they are another
    // user's personal locations. An empty PhrasesLocation is then derived
    // from Location.
    static ServerSection readConsole(const IniFile &userCopy, const IniFile &sharedCopy,
                                     Adoptable adoptable = nullptr);

    // Writes the keys of the shared copy: Location, PhrasesLocation,
    // StatsLocation, Driver, OSAuth and ForceMSSQLDriver.
    void writeShared(IniFile &ini) const;
    // Writes every key of the per-user copy except UserData.
    void writeUser(IniFile &ini) const;

    // The phrase database location derived from the registry location: the
    // last component becomes "zubphrases" after ":" and "zubphrases.mdf"
    // after "/" or "\"; a location without separator is taken as it is.
    static QString derivePhrasesLocation(const QString &location);

    // The shared settings folder, with a trailing "/": the last entry of
    // $XDG_CONFIG_DIRS + "/Wordlark Vantry/". Desktops put their own entries
    // in front and keep the system-wide one last, so the console (in the
    // user's session) and the connect service (started by systemd) find the
    // same file. Empty and relative entries are ignored; without any valid
    // entry the folder is /etc/xdg/Wordlark Vantry/. The one rule for both
    // programs.
    static QString sharedSettingsFolder(const QString &xdgConfigDirs);
    // The same for the variable of this process.
    static QString sharedSettingsFolder();
    // config.ini in the shared settings folder of this process.
    static QString sharedConfigFile();

    // UserData: the shared client login's password in the stored form that
    // the console protects and unprotects (per-user copy only).
    static QString readUserData(const IniFile &ini);
    static void writeUserData(IniFile &ini, const QString &stored);

    bool operator==(const ServerSection &) const = default;
};
