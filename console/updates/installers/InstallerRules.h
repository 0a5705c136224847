#pragma once

#include "AnyDBDataU.h"

#include <QList>
#include <QString>

#include <functional>

// The rules of the client installer distribution, free of widgets: which
// version a chosen file has, whether it may be stored, and what the Online
// Updates page shows about the stored installers and the clients.
namespace InstallerRules {

// The lowest version an installer must exceed (18.0.0).
constexpr int MinimumInstallerVersion = 18000000;
// Text ids of the refusals.
constexpr int UnknownVersionText = 481;
constexpr int NotNewerText = 487;

// Whether the version of a chosen file is asked for (every file that is not
// ".exe", compared without regard to case).
bool asksForVersion(const QString &fileName);
// The version of a Windows installer: its "ProductVersion" when its
// "ProductName" is "Wordlark" (without regard to case), else 0.
int exeInstallerVersion(const QString &fileName);

enum class UploadVerdict {
    Store,
    UnknownVersion, // text 481: nothing is stored
    NotNewer,       // text 487: not newer than the stored installer, 18.0.0 or every client
};
// storedWinVersion: the stored Windows installer (0 when none);
// oldestClientVersion: the oldest registered Windows client (0 when none).
UploadVerdict uploadVerdict(int version, int storedWinVersion, int oldestClientVersion);

enum class Colour { Normal, Green, Red };

// What the status refresh shows.
struct Status {
    // The stored installers (0 when none).
    int winVersion = 0;
    int macVersion = 0;
    bool hasWinInstaller = false;
    // UpdateStatusLbl2: text 104 (released), 97 (held back) or 105 (none);
    // fileVersion fills the placeholder.
    int fileTextId = 105;
    QString fileVersion;
    Colour fileColour = Colour::Normal;
    // A stored Windows installer can be released (CheckIsPush).
    bool checkIsPush = false;
    bool showPush = false;
    bool showUnpush = false;
    bool showDelete = false;
    // UpdateStatusLbl1: text 107 with outdated and total, 106 or 108.
    int clientsTextId = 108;
    int outdated = 0;
    int total = 0;
    Colour clientsColour = Colour::Green;
};

// Counts the registered clients of product 0 below win (Windows) or mac
// (Mac); total receives all registered clients.
using OutdatedCounter = std::function<int(int win, int mac, int *total)>;

// rows: the stored installers, highest version first (TAnyDBData::StoredInstallers).
Status status(const QList<TAnyDBData::TInstallerRow> &rows, bool autoInstall, int newAppVer, int newAppVerMac,
              const OutdatedCounter &countOutdated);

} // namespace InstallerRules
