#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct StartupSwitches;

// The folders that hold the console's files, for the four layouts:
//  - normal: per-user settings under $XDG_CONFIG_HOME, the shared copy in
//    the shared settings folder that the connect service reads too
//    (ServerSection::sharedSettingsFolder), the embedded databases under
//    $XDG_DATA_HOME, the user's desktop and documents folders, TEMP (else
//    TMPDIR, else /tmp), the autostart folders; scratch files in a private
//    folder under $XDG_RUNTIME_DIR (else the temporary folder);
//  - portable ("-portable", or a program on a removable drive): everything in
//    the program folder;
//  - PortableApps ("-PortableApps"): the Data folder of the package root, two
//    levels above the program;
//  - U3 (U3_DEVICE_SERIAL set): the folders the U3 environment names.
// In the three portable layouts the embedded databases lie in the folder
// "db" of the user settings folder, so that they travel with the settings.
// A folder built from the product folder or the program folder ends in "/";
// the others are used as the environment gives them. Empty means unknown.
class AppPaths
{
public:
    enum Layout { Normal, Portable, PortableApps, U3 };

    // What the layout is computed from. systemInput() fills it from the
    // running system; tests fill it by hand.
    struct Input {
        QProcessEnvironment env;
        QString programFolder;      // folder of the program file
        QString homeDir;
        QString desktopDir;         // XDG desktop folder
        QString documentsDir;       // XDG documents folder
        QString programMountPoint;  // mount point of the program's file system
        int programDriveClass = 1;  // DriveInfo::Class of the program folder
        QString programVolumeKey;   // machine key of the program's file system
        bool switchPortable = false;
        bool switchPortableApps = false;
    };

    static Input systemInput(const QString &programFolder, const StartupSwitches &switches);
    static QString productFolder() { return QStringLiteral("Wordlark Vantry"); }
    static QString scratchFolderName() { return QStringLiteral("WordlarkZubVANTRYTemp"); }

    // Pure: the layout, flags, machine key and folder values for the input.
    static AppPaths compute(const Input &in);

    // The embedded databases' folder of the normal layout: $XDG_DATA_HOME
    // (absolute, else ~/.local/share) + "/Wordlark Vantry/db/".
    static QString normalEmbeddedDatabases(const QProcessEnvironment &env, const QString &homeDir);

    // In the normal layout, creates the user settings folder with its parents
    // and empties the value when that fails.
    void createUserSettingsFolder();

    Layout layout = Normal;
    bool doPortable = false;
    bool doPortableApps = false;
    bool doU3 = false;
    QString codeKey; // the machine key, 8 upper-case hex digits

    QString programFolder;
    QString userSettings;   // holds the per-user config.ini
    QString sharedSettings; // holds the shared config.ini (normal layout only)
    QString embeddedDatabases; // holds the embedded default's database files
    QString desktop;
    QString documents;
    QString temp;
    // Where the private scratch folder is made (PrivateFolder), in order:
    // the user's runtime folder ($XDG_RUNTIME_DIR), the temporary folder of
    // the layout, /tmp. The folder itself is "WordlarkZubVANTRYTemp." with
    // a random ending, mode 0700.
    QStringList scratchParents;
    QString commonStartup;
    QString userStartup;
};
