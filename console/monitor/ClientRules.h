#pragma once

#include "ClientRec.h"

#include <QLocale>
#include <QString>

#include <functional>

// The rules of the client list: outdated versions, status, display name and
// the texts, colours and hints of the grid cells. No state; texts come from a
// text source (number -> text), the translator in the program.
namespace ClientRules {

using TextSource = std::function<QString(int textId)>;
// The translator's current language.
TextSource translatorTexts();

// Minimum versions, fixed in the program: clients below them are outdated.
constexpr int MinWinVersion = 18000003; // Wordlark client on Windows, 18.0.3
constexpr int MinMacVersion = 6000039;  // Wordlark client on Mac, 6.0.39
constexpr int MinKtrVersion = 4000009;  // third product, 4.0.9
// Below these a client is too old for this console (close warning, events).
constexpr int TooOldWinVersion = 18000003;
constexpr int TooOldMacVersion = 6000000;
constexpr int TooOldKtrVersion = 4000009;

// The newest client versions known (registry options, update check); -1
// while unknown.
struct NewestVersions {
    int NewAppVer = -1;
    int NewAppVerMac = -1;
    int NewAppVerKTR = -1;
};

// IsOldVer: below the newest known version of its kind or below the minimum.
bool isOldVersion(const ClientRec &rec, const NewestVersions &newest);
// Below the "too old for this console" limit of its kind.
bool isTooOldForConsole(const ClientRec &rec);

// The master rule: the client's own flag or the master user of the options.
bool isMasterClient(const ClientRec &rec, int rootUid);

// Text number of the status: 44 blocked, 52 state 2, 41 connected, 46 local,
// 42 connected within the last 30 whole days, else 43.
int statusTextId(const ClientRec &rec, const QDateTime &now);

// Domain\Comp\User, for the master followed by text 49 (configuration pushed)
// or 48.
QString displayName(const ClientRec &rec, bool isMaster, bool doGlobalConfig, const TextSource &text);

// "1d 1h 1m" ... "0".
QString timeSavedText(qint64 seconds);
// The money saved in the currency format of locale.
QString moneySavedText(double money, const QLocale &locale);
// The date and time in locale's short format; text 47 when never connected.
QString lastConnectedText(const QDateTime &when, const QLocale &locale, const TextSource &text);
// The version, followed by text 93 when outdated.
QString versionText(const ClientRec &rec, const TextSource &text);

// The driver rule of SQL Server: a driver version below 1.
bool hasOldDriver(const ClientRec &rec, bool backendIsMSSQL);
// Shown in red: outdated, or on SQL Server an old driver or a reported state.
bool isRedRow(const ClientRec &rec, bool backendIsMSSQL);

// The hint of a cell of column type columnType (data rows).
QString cellHint(const ClientRec &rec, int columnType, bool isMaster, bool doGlobalConfig, bool backendIsMSSQL,
                 const TextSource &text);
// The hint of a header: texts 36, 37 and 35 for the three rights columns.
int headerHintTextId(int columnType);
// The header caption's text number of a column type; -1 for none.
int headerTextId(int columnType);

} // namespace ClientRules
