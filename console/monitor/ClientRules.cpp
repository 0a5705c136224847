/*
 * Pure functions that turn a client record into the grid's decisions and texts: whether its
 * version is outdated or too old, whether it is the master, which status applies, and the cell
 * captions and hints. Texts are looked up by number through a TextSource; translatorTexts binds it
 * to the translator singleton, and other callers can pass any number-to-text function.
 */
#include "ClientRules.h"

#include "ColumnTypes.h"
#include "FTLanguage.h"
#include "TextUtils.h"
#include "VersionNumbers.h"

namespace ClientRules {

TextSource translatorTexts()
{
    return [](int id) { return TFTLanguage::instance().TranslateStr(id); };
}

namespace {

int versionOf(const ClientRec &rec)
{
    return versionToInt(rec.Ver);
}

bool below(int v, int newest, int minimum)
{
    // While the newest version is unknown it is -1, so only the minimum decides: v 18000002 with
    // newest -1 and minimum 18000003 gives false then true, so the client is old.
    return v < newest || v < minimum;
}

} // namespace

bool isOldVersion(const ClientRec &rec, const NewestVersions &newest)
{
    const int v = versionOf(rec);
    // Product 1 is tested first, whatever its OS; any other product, or product 0 on an OS other
    // than 0 or 1, is never outdated.
    if (rec.Prod == 1)
        return below(v, newest.NewAppVerKTR, MinKtrVersion);
    if (rec.Prod == 0 && rec.OS == 0)
        return below(v, newest.NewAppVer, MinWinVersion);
    if (rec.Prod == 0 && rec.OS == 1)
        return below(v, newest.NewAppVerMac, MinMacVersion);
    return false;
}

bool isTooOldForConsole(const ClientRec &rec)
{
    const int v = versionOf(rec);
    if (rec.Prod == 1)
        return v < TooOldKtrVersion;
    if (rec.Prod == 0 && rec.OS == 0)
        return v < TooOldWinVersion;
    if (rec.Prod == 0 && rec.OS == 1)
        return v < TooOldMacVersion;
    return false;
}

bool isMasterClient(const ClientRec &rec, int rootUid)
{
    return rec.IsMaster || (rootUid > 0 && rec.UID == rootUid);
}

int statusTextId(const ClientRec &rec, const QDateTime &now)
{
    // The first match wins, so a blocked client shows 44 even when connected.
    if (rec.Blocked)
        return 44;
    if (rec.LastStateInfo == 2)
        return 52;
    if (rec.Connected)
        return 41;
    if (rec.IsLocal)
        return 46;
    if (rec.LastConnection.isValid()) {
        // qAbs makes a time in the future count as the same distance. Integer division truncates,
        // so 30 days and 23 hours gives 30 and text 42, while 31 days gives 43.
        const qint64 days = qAbs(rec.LastConnection.secsTo(now)) / 86400; // whole days
        if (days <= 30)
            return 42;
    }
    return 43;
}

QString displayName(const ClientRec &rec, bool isMaster, bool doGlobalConfig, const TextSource &text)
{
    QString name = rec.Domain + QLatin1Char('\\') + rec.Comp + QLatin1Char('\\') + rec.User;
    if (isMaster)
        name += text(doGlobalConfig ? 49 : 48);
    return name;
}

QString timeSavedText(qint64 seconds)
{
    return durationText(seconds);
}

QString moneySavedText(double money, const QLocale &locale)
{
    // An empty symbol leaves the symbol to the locale; two decimals are always shown.
    return locale.toCurrencyString(money, QString(), 2);
}

QString lastConnectedText(const QDateTime &when, const QLocale &locale, const TextSource &text)
{
    if (!when.isValid())
        return text(47);
    return locale.toString(when, QLocale::ShortFormat);
}

QString versionText(const ClientRec &rec, const TextSource &text)
{
    // IsOldVer is read as stored, not recomputed, so the suffix follows whatever the list last
    // set.
    return rec.IsOldVer ? rec.Ver + text(93) : rec.Ver;
}

bool hasOldDriver(const ClientRec &rec, bool backendIsMSSQL)
{
    // A DrvVer of 0, the record's default, counts as old on SQL Server.
    return backendIsMSSQL && rec.DrvVer < 1;
}

bool isRedRow(const ClientRec &rec, bool backendIsMSSQL)
{
    // On other backends only an outdated version turns a row red; LastStateInfo 1 or 2 counts only
    // on SQL Server.
    return rec.IsOldVer || hasOldDriver(rec, backendIsMSSQL) || (backendIsMSSQL && rec.LastStateInfo > 0);
}

QString cellHint(const ClientRec &rec, int columnType, bool isMaster, bool doGlobalConfig, bool backendIsMSSQL,
                 const TextSource &text)
{
    switch (columnType) {
    case ColumnTypes::Write:
        return text(53);
    case ColumnTypes::Config:
        return text(54);
    case ColumnTypes::Private:
        return text(57);
    default:
        break;
    }
    QString hint;
    // An old driver displaces the master hint. A master on SQL Server with DrvVer 0 gets text 38,
    // then, being red, a newline and text 58.
    if (hasOldDriver(rec, backendIsMSSQL)) {
        hint = text(38);
    } else if (isMaster) {
        hint = text(39);
        if (doGlobalConfig)
            hint += QLatin1Char('\n') + text(40);
    }
    if (isRedRow(rec, backendIsMSSQL)) {
        // The newline goes only between two texts, so a red row that is not the master gets text
        // 58 alone.
        if (!hint.isEmpty())
            hint += QLatin1Char('\n');
        hint += text(58);
    }
    return hint;
}

int headerHintTextId(int columnType)
{
    switch (columnType) {
    case ColumnTypes::Write:
        return 36;
    case ColumnTypes::Config:
        return 37;
    case ColumnTypes::Private:
        return 35;
    default:
        return -1;
    }
}

int headerTextId(int columnType)
{
    // Indexed by column type; Reserved (5) and ClientKey (11) have no caption.
    static const int ids[ColumnTypes::Count] = {21, 23, 34, 24, 25, -1, 27, 30, 31, 32, 33, -1};
    // Out-of-range types give -1 instead of reading past the array.
    return columnType >= 0 && columnType < ColumnTypes::Count ? ids[columnType] : -1;
}

} // namespace ClientRules
