/*
 * Reads a Windows installer's version from its version resource, decides whether a version may be
 * stored, and turns the stored installer rows and the client counts into the texts, colours and
 * action visibility the page shows. status takes the first Windows row and the first Mac row it
 * meets, so with rows ordered highest version first it sees the newest of each.
 */
#include "InstallerRules.h"

#include "FileVersionInfo.h"
#include "VersionNumbers.h"

#include <QFileInfo>

namespace InstallerRules {

bool asksForVersion(const QString &fileName)
{
    // suffix() is the text after the last dot, so "setup.EXE" needs no typed version while
    // "setup.exe.zip" or a file with no suffix does.
    return QFileInfo(fileName).suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) != 0;
}

int exeInstallerVersion(const QString &fileName)
{
    // Any other product name yields 0, which uploadVerdict turns into UnknownVersion.
    if (fileVersionInfoEntry(fileName, VersionInfoEntry::ProductName).compare(QLatin1String("Wordlark"),
                                                                               Qt::CaseInsensitive) != 0)
        return 0;
    return versionToInt(fileVersionInfoEntry(fileName, VersionInfoEntry::ProductVersion));
}

UploadVerdict uploadVerdict(int version, int storedWinVersion, int oldestClientVersion)
{
    if (version < 1)
        return UploadVerdict::UnknownVersion;
    // An equal version is not newer: stored 18010000 with version 18010000 gives NotNewer. Version
    // 18020000 with nothing stored but an oldest client at 18030000 is also NotNewer.
    const bool newerThanStored = storedWinVersion == 0 || storedWinVersion < version;
    if (newerThanStored && version > MinimumInstallerVersion && version > oldestClientVersion)
        return UploadVerdict::Store;
    return UploadVerdict::NotNewer;
}

Status status(const QList<TAnyDBData::TInstallerRow> &rows, bool autoInstall, int newAppVer, int newAppVerMac,
              const OutdatedCounter &countOutdated)
{
    Status s;
    // Both start as released, so a missing Mac installer never holds the Windows one back.
    bool winReleased = true;
    bool macReleased = true;
    bool haveMac = false;
    for (const TAnyDBData::TInstallerRow &r : rows) {
        // Only the first row of each type counts; later rows of that type and rows of other types
        // are skipped.
        if (r.installType == 0 && !s.hasWinInstaller) {
            s.hasWinInstaller = true;
            s.winVersion = r.version;
            winReleased = r.installMode == 1;
        } else if (r.installType == 1 && !haveMac) {
            haveMac = true;
            s.macVersion = r.version;
            macReleased = r.installMode == 1;
        }
    }

    if (s.hasWinInstaller) {
        s.showDelete = true;
        s.fileVersion = intToVersionText(s.winVersion);
        s.fileColour = Colour::Green;
        // With AutoInstall on, the installer counts as released whatever the modes. With it off,
        // Windows mode 1 and Mac mode 0 gives text 97 and the release action.
        if (autoInstall || (winReleased && macReleased)) {
            s.fileTextId = 104;
        } else {
            s.fileTextId = 97;
            s.checkIsPush = true;
        }
    } else {
        s.fileTextId = 105;
        s.fileColour = Colour::Normal;
    }
    s.showPush = s.checkIsPush;
    // With AutoInstall on, checkIsPush stays false, so neither the release nor the hold-back
    // action shows.
    s.showUnpush = s.hasWinInstaller && !s.checkIsPush && !autoInstall;

    // Each platform is compared with the higher of the known client version and the stored
    // installer. For example, NewAppVer 18010000 and a stored 18020000 count Windows clients below
    // 18020000. Without a counter, outdated stays 0 and text 106 shows.
    if (s.hasWinInstaller || s.winVersion || s.macVersion || newAppVer || newAppVerMac) {
        const int win = qMax(newAppVer, s.winVersion);
        const int mac = qMax(newAppVerMac, s.macVersion);
        s.outdated = countOutdated ? countOutdated(win, mac, &s.total) : 0;
        if (s.outdated > 0) {
            s.clientsTextId = 107;
            s.clientsColour = Colour::Red;
        } else {
            s.clientsTextId = 106;
            s.clientsColour = Colour::Green;
        }
    } else {
        s.clientsTextId = 108;
        s.clientsColour = Colour::Green;
    }
    return s;
}

} // namespace InstallerRules
