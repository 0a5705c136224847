/*
 * Reads and writes the console's settings file. read loads the secrets, then the shared client
 * password, then the per-user copy or, when that does not exist, the shared copy, and takes from
 * it the dpi-scaled window placement, the grid columns, the table-driven plain keys and the server
 * section. write first tries to publish the server section to the shared copy, then writes
 * everything to the per-user file with owner-only access. m_error holds the last failure, and each
 * kind of failure reaches the user once through its take function. Stored passwords are protected
 * with the settings key or the machine key.
 */
#include "ConsoleSettings.h"

#include "AnyDBDataU.h"
#include "DriveInfo.h"
#include "IniFile.h"
#include "Secrets.h"
#include "TextFormat.h"
#include "TextProtection.h"
#include "WindowGeometry.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <variant>

namespace {

const QString kUI = QStringLiteral("UI");
const QString kSort = QStringLiteral("SortOptions");
const QString kSecrets = QStringLiteral("Secrets");

// A plain key of the file: where it stands, the member that holds it, how
// it is stored and its default.
struct PlainKey {
    // The kind decides which member-pointer alternative is read from the variant; a kind that does
    // not match its member's type makes std::get throw bad_variant_access.
    enum Kind {
        Integer,
        Mode,     // an integer written with its top bit cleared
        Boolean,  // "1" and "0"
        Text,
        Password, // protected with the settings key
        Date,     // the system's short date; default today
    };
    const char *section;
    const char *key;
    Kind kind;
    std::variant<int ConsoleSettings::*, bool ConsoleSettings::*, QString ConsoleSettings::*, QDate ConsoleSettings::*>
        member;
    // Integers and modes use the number directly; Booleans treat any nonzero value as true.
    int defaultValue = 0; // integers and Booleans; texts default to empty
};

// In the order in which they are written. The e-mail section is written
// under the spelling "EMail"; names compare without case, so "Email" reads
// the same section.
constexpr PlainKey kPlainKeys[] = {
    {"Updates", "UpdateMode", PlainKey::Mode, &ConsoleSettings::updateMode, 1},
    {"Updates", "AutoInstall", PlainKey::Boolean, &ConsoleSettings::autoInstall},
    {"Updates", "LastCheck", PlainKey::Date, &ConsoleSettings::lastCheck},
    {"Updates", "LastAppVer", PlainKey::Integer, &ConsoleSettings::lastAppVer, -1},
    {"Updates", "LastAppVerMac", PlainKey::Integer, &ConsoleSettings::lastAppVerMac, -1},
    {"Updates", "LastAppVerKTR", PlainKey::Integer, &ConsoleSettings::lastAppVerKTR, -1},
    {"Updates", "ServiceAddress", PlainKey::Text, &ConsoleSettings::updateServiceAddress},
    {"Updates", "CAFile", PlainKey::Text, &ConsoleSettings::updateCaFile},

    {"Proxy", "UseProxy", PlainKey::Integer, &ConsoleSettings::useProxy, 2},
    {"Proxy", "ProxyPort", PlainKey::Integer, &ConsoleSettings::proxyPort, 80},
    {"Proxy", "ProxyServer", PlainKey::Text, &ConsoleSettings::proxyServer},
    {"Proxy", "Username", PlainKey::Text, &ConsoleSettings::proxyUsername},
    {"Proxy", "Password", PlainKey::Password, &ConsoleSettings::proxyPassword},

    {"Events", "DoErrorEvent", PlainKey::Boolean, &ConsoleSettings::doErrorEvent},
    {"Events", "DoUpdateEvent", PlainKey::Boolean, &ConsoleSettings::doUpdateEvent},
    {"Events", "DoOutdatedEvent", PlainKey::Boolean, &ConsoleSettings::doOutdatedEvent},

    {"EMail", "Address", PlainKey::Text, &ConsoleSettings::emailAddress},
    {"EMail", "Port", PlainKey::Integer, &ConsoleSettings::emailPort, 25},
    {"EMail", "Server", PlainKey::Text, &ConsoleSettings::emailServer},
    {"EMail", "Username", PlainKey::Text, &ConsoleSettings::emailUsername},
    {"EMail", "Auth", PlainKey::Boolean, &ConsoleSettings::emailAuth},
    {"EMail", "Password", PlainKey::Password, &ConsoleSettings::emailPassword},
    {"EMail", "CAFile", PlainKey::Text, &ConsoleSettings::emailCAFile},
    {"EMail", "Sender", PlainKey::Text, &ConsoleSettings::emailSender},
    {"EMail", "ImplicitTLS", PlainKey::Boolean, &ConsoleSettings::emailImplicitTls},
    {"EMail", "AllowPlainLogin", PlainKey::Boolean, &ConsoleSettings::emailAllowPlainLogin},

    {"SQLServer", "CAFile", PlainKey::Text, &ConsoleSettings::sqlServerCAFile},
    {"SQLServer", "TrustServerCertificate", PlainKey::Boolean, &ConsoleSettings::sqlServerTrustCertificate},

    {"Dialogs", "ShowConfigConfirm", PlainKey::Boolean, &ConsoleSettings::showConfigConfirm, 1},
    {"Dialogs", "ShowCloseConfirm", PlainKey::Boolean, &ConsoleSettings::showCloseConfirm, 1},
    {"Dialogs", "NoPortCheck", PlainKey::Boolean, &ConsoleSettings::noPortCheck},
    {"Dialogs", "ShowSharedCopyWarning", PlainKey::Boolean, &ConsoleSettings::showSharedCopyWarning, 1},
};

// Minimum window size at 96 dpi; read scales it to the window's dpi before taking the maximum.
constexpr int kMinWidth = 555;
constexpr int kMinHeight = 490;

QString settingsKey()
{
    return Secrets::value(Secrets::SettingsKey);
}

QString filePath(const QString &folder)
{
    // An empty folder gives an empty path, which saveUserFile reports as having no settings
    // folder.
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(ConsoleSettings::fileName());
}

QString key(const char *name, int position)
{
    // For example, ("ColumnType", 3) gives "ColumnType3".
    return QString::fromLatin1(name) + QString::number(position);
}

// The short date format of the system with a four-digit year, so that a
// date read back is the date written.
QString dateFormat()
{
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    // A format such as "dd.MM.yy" becomes "dd.MM.yyyy"; a format that already has a four-digit
    // year is left alone.
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

// A message for the user that is handed out once: the pending text, which
// the next call no longer gets.
QString takeOnce(QString &pending, bool &told)
{
    // told is set only when a message is actually handed out, so an empty pending text does not
    // use up the single report.
    if (pending.isEmpty())
        return QString();
    told = true;
    return std::exchange(pending, QString());
}

} // namespace

ConsoleSettings::ConsoleSettings()
{
    // An IniFile with no keys gives every plain key its table default, and every date today.
    readPlainKeys(IniFile());
}

void ConsoleSettings::readPlainKeys(const IniFile &ini)
{
    for (const PlainKey &k : kPlainKeys) {
        const QString section = QLatin1String(k.section);
        const QString key = QLatin1String(k.key);
        switch (k.kind) {
        case PlainKey::Integer:
        case PlainKey::Mode:
            // A mode is read as a plain integer; only writing clears its top bit.
            this->*std::get<int ConsoleSettings::*>(k.member) = ini.readInteger(section, key, k.defaultValue);
            break;
        case PlainKey::Boolean:
            this->*std::get<bool ConsoleSettings::*>(k.member) = ini.readBool(section, key, k.defaultValue != 0);
            break;
        case PlainKey::Text:
            this->*std::get<QString ConsoleSettings::*>(k.member) = ini.readString(section, key);
            break;
        case PlainKey::Password:
            this->*std::get<QString ConsoleSettings::*>(k.member) =
                TextProtection::unprotectStored(ini.readString(section, key), settingsKey());
            break;
        case PlainKey::Date: {
            const QDate date = textToDate(ini.readString(section, key));
            // An absent or unreadable date becomes today.
            this->*std::get<QDate ConsoleSettings::*>(k.member) = date.isValid() ? date : QDate::currentDate();
            break;
        }
        }
    }
}

void ConsoleSettings::writePlainKeys(IniFile &ini) const
{
    for (const PlainKey &k : kPlainKeys) {
        const QString section = QLatin1String(k.section);
        const QString key = QLatin1String(k.key);
        switch (k.kind) {
        case PlainKey::Integer:
            ini.writeInteger(section, key, this->*std::get<int ConsoleSettings::*>(k.member));
            break;
        case PlainKey::Mode:
            // Clearing the top bit keeps the stored value non-negative: -1 is written as
            // 2147483647.
            ini.writeInteger(section, key, this->*std::get<int ConsoleSettings::*>(k.member) & 0x7FFFFFFF);
            break;
        case PlainKey::Boolean:
            ini.writeBool(section, key, this->*std::get<bool ConsoleSettings::*>(k.member));
            break;
        case PlainKey::Text:
            ini.writeString(section, key, this->*std::get<QString ConsoleSettings::*>(k.member));
            break;
        case PlainKey::Password:
            ini.writeString(section, key,
                            TextProtection::protectToStored(this->*std::get<QString ConsoleSettings::*>(k.member),
                                                            settingsKey()));
            break;
        case PlainKey::Date:
            ini.writeString(section, key, dateToText(this->*std::get<QDate ConsoleSettings::*>(k.member)));
            break;
        }
    }
}

void ConsoleSettings::setFolders(const QString &userFolder, const QString &sharedFolder)
{
    m_userFolder = userFolder;
    m_sharedFolder = sharedFolder;
}

QString ConsoleSettings::userFileName() const
{
    return filePath(m_userFolder);
}

QString ConsoleSettings::sharedFileName() const
{
    return filePath(m_sharedFolder);
}

QString ConsoleSettings::dateToText(const QDate &date)
{
    return QLocale::system().toString(date, dateFormat());
}

QDate ConsoleSettings::textToDate(const QString &text)
{
    // Three formats are tried in turn: the system format with a four-digit year, ISO, then the
    // plain system short format.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    QDate d = QLocale::system().toDate(t, dateFormat());
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) {
        // A two-digit year as the plain short format writes it.
        d = QLocale::system().toDate(t, QLocale::ShortFormat);
        // A two-digit year that reads as before 1950 is moved one century forward.
        if (d.isValid() && d.year() < 1950)
            d = d.addYears(100);
    }
    return d;
}

void ConsoleSettings::setAdminPassword(const QString &password)
{
    // The admin password is held in memory only in protected form under the memory key;
    // adminPassword reverses it on each call.
    m_adminPassword = TextProtection::protect(password, Secrets::value(Secrets::MemoryKey));
}

QString ConsoleSettings::adminPassword() const
{
    return TextProtection::unprotect(m_adminPassword, Secrets::value(Secrets::MemoryKey));
}

void ConsoleSettings::loadSecrets()
{
    IniFile ini;
    // The shared file is used only when the user file failed to load and did not exist; a user
    // file that exists but cannot be read gives no fallback.
    if (!ini.load(userFileName()) && !ini.existed())
        ini.load(sharedFileName());
    // Without a Secrets section, the built-in values stay in force.
    if (!ini.hasSection(kSecrets))
        return;
    // The settings key itself is stored under the built-in one; every other
    // value under the settings key in force.
    const auto read = [&](Secrets::Id id, const QString &key) {
        // An empty stored value is skipped, so that secret keeps its current value.
        const QString stored = ini.readString(kSecrets, Secrets::settingName(id));
        if (!stored.isEmpty())
            Secrets::setValue(id, TextProtection::unprotectStored(stored, key));
    };
    // The settings key is read first, because every other secret is unprotected with it.
    read(Secrets::SettingsKey, Secrets::defaultValue(Secrets::SettingsKey));
    for (int i = 0; i < Secrets::Count; ++i) {
        if (i != Secrets::SettingsKey)
            read(Secrets::Id(i), settingsKey());
    }
}

void ConsoleSettings::writeSecrets(IniFile &ini) const
{
    for (int i = 0; i < Secrets::Count; ++i) {
        const auto id = Secrets::Id(i);
        const QString name = Secrets::settingName(id);
        const QString value = Secrets::value(id);
        // Values equal to their defaults are not stored and any old entry is removed, so the
        // section holds only changed secrets.
        if (value == Secrets::defaultValue(id)) {
            ini.deleteKey(kSecrets, name);
            continue;
        }
        // The same choice of key as in loadSecrets, so that written secrets read back.
        const QString key = id == Secrets::SettingsKey ? Secrets::defaultValue(Secrets::SettingsKey) : settingsKey();
        ini.writeString(kSecrets, name, TextProtection::protectToStored(value, key));
    }
    if (ini.keys(kSecrets).isEmpty())
        ini.eraseSection(kSecrets);
}

QString ConsoleSettings::sharedClientPassword()
{
    return TAnyDBData::sharedClientPassword();
}

void ConsoleSettings::setSharedClientPassword(const QString &password)
{
    TAnyDBData::setSharedClientPassword(password);
}

void ConsoleSettings::readUserData()
{
    // An empty or unreadable value leaves the built-in password in force.
    const QString stored = ServerSection::readUserData(IniFile(userFileName()));
    setSharedClientPassword(TextProtection::unprotectStored(stored, m_machineKey));
}

void ConsoleSettings::takeServerSection(const ServerSection &s)
{
    ForceMSSQLDriver = s.forceMSSQLDriver;
    // The data module's choice of the SQL Server driver follows the setting.
    TAnyDBData::setForcedMSSQLDriver(ForceMSSQLDriver);
    // A driver number outside 0..3 falls back to 0, so a stored 7 reads as 0.
    DBDriver = s.driver < 0 || s.driver > 3 ? 0 : s.driver; // back-end numbers 0..3
    DoOsAuth = s.osAuth;
    AdminUserName = s.adminUser;
    StatsDBLocation = s.statsLocation;
    PhrasesDBLocation = s.phrasesLocation;
    LicenseDBLocation = s.location;
}

ServerSection ConsoleSettings::serverSection() const
{
    ServerSection s;
    s.location = LicenseDBLocation;
    s.phrasesLocation = PhrasesDBLocation;
    s.statsLocation = StatsDBLocation;
    s.adminUser = AdminUserName;
    s.forceMSSQLDriver = ForceMSSQLDriver;
    s.driver = DBDriver;
    s.osAuth = DoOsAuth;
    return s;
}

void ConsoleSettings::readColumns(const IniFile &ini, int fileDpi, int windowDpi)
{
    // A file with position 0 but not position 11 comes from a version with
    // eleven columns: the private-folder column (type 2) was added at
    // position 2 and every later column moved one place to the right.
    oldColumnFile = ini.hasKey(kUI, key("ColumnType", 0)) && !ini.hasKey(kUI, key("ColumnType", 11));
    // Starts from the 96 dpi defaults; positions that fail make the whole layout fall back to
    // defaults at the window's dpi below.
    ColumnLayout c = ColumnLayout::defaults();
    bool valid = true;

    // Reads the type stored at file position filePos for grid position pos. typeShift adds one to
    // the type numbers of old files, whose later types were one lower. The default is the new
    // default type minus the shift, so adding the shift gives it back. For example, an old
    // "ColumnType2" holding 3 puts type 4 at position 3.
    const auto readPosition = [&](int filePos, int pos, int typeShift) {
        const int defType = ColumnLayout::defaultTypeAt(pos);
        // The sum is done in 64 bits, so a stored value near the integer limit plus the shift
        // cannot overflow before the range check.
        const qint64 read = qint64(ini.readInteger(kUI, key("ColumnType", filePos), defType - typeShift)) + typeShift;
        if (read < 0 || read >= ColumnLayout::Count) {
            valid = false;
            // One bad position marks the whole layout invalid, and the other positions are still
            // read.
            return;
        }
        const int type = int(read);
        c.types[pos] = type;
        c.visible[type] = ini.readBool(kUI, key("ColumnVisible", filePos), ColumnLayout::defaultVisible(type));
        const QString widthKey = key("Column", filePos);
        // A stored width is clamped to at least 0 and scaled from the file's dpi to the window's;
        // a missing width is the type's default scaled from 96 dpi.
        c.widths[type] = ini.hasKey(kUI, widthKey)
                             ? WindowGeometry::scale(std::max(0, ini.readInteger(kUI, widthKey, 0)), windowDpi, fileDpi)
                             : WindowGeometry::scale(ColumnLayout::defaultWidth(type), windowDpi);
    };

    if (oldColumnFile) {
        readPosition(0, 0, 0);
        readPosition(1, 1, 0);
        // The column old files lack is placed at its default position, shown and with its default
        // width.
        c.types[2] = 2;
        c.visible[2] = true;
        c.widths[2] = WindowGeometry::scale(ColumnLayout::defaultWidth(2), windowDpi);
        // Grid positions 3 to 10 come from file positions 2 to 9.
        for (int pos = 3; pos <= 10; ++pos)
            readPosition(pos - 1, pos, 1);
        // The client key column, absent from old files, goes last, hidden and with width 0.
        c.types[11] = 11;
        c.visible[11] = false;
        c.widths[11] = 0;
    } else {
        for (int pos = 0; pos < ColumnLayout::Count; ++pos)
            readPosition(pos, pos, 0);
    }
    // Column types that do not fill every position once cannot be shown:
    // the default arrangement applies.
    columns = valid && c.isValid() ? c : ColumnLayout::defaults(windowDpi);

    const int sortDefault = oldColumnFile ? 2 : 3;
    // Old files number the sort column one lower, so it is shifted like the types; old default 2
    // plus 1 gives 3, and a value out of range gives 3.
    const qint64 sort = qint64(ini.readInteger(kSort, QStringLiteral("Column"), sortDefault)) + (oldColumnFile ? 1 : 0);
    sortColumn = sort >= 0 && sort < ColumnLayout::Count ? int(sort) : 3;
    sortAscending = ini.readBool(kSort, QStringLiteral("Direction"), true);
}

void ConsoleSettings::read(int windowDpi)
{
    // A non-positive dpi would break the scaling, so 96 is used instead.
    if (windowDpi <= 0)
        windowDpi = 96;
    // Secrets come first, because the settings key they may change unprotects the passwords read
    // later.
    loadSecrets();

    // 1. The shared client login's password.
    readUserData();

    // 2. The per-user copy if it exists, else the shared copy.
    IniFile ini;
    ini.load(userFileName());
    // existed tells whether a user copy is present; without one, the shared copy is the only
    // source for every section.
    const bool userCopyExists = ini.existed();
    if (!userCopyExists)
        ini.load(sharedFileName());

    // 3. Window placement, scaled from the dpi it was written at.
    int fileDpi = ini.readInteger(kUI, QStringLiteral("DPI"), 96);
    // A missing or non-positive stored dpi means the values were written at 96 dpi.
    if (fileDpi <= 0)
        fileDpi = 96;
    window.dpi = windowDpi;
    window.maximized = ini.readBool(kUI, QStringLiteral("Maximized"), false);
    // A position counts only when both Left and Top are stored; otherwise left and top fall back
    // to 0.
    window.hasPosition = ini.hasKey(kUI, QStringLiteral("Left")) && ini.hasKey(kUI, QStringLiteral("Top"));
    window.left = WindowGeometry::scale(ini.readInteger(kUI, QStringLiteral("Left"), 0), windowDpi, fileDpi);
    window.top = WindowGeometry::scale(ini.readInteger(kUI, QStringLiteral("Top"), 0), windowDpi, fileDpi);
    // Width and height default to 718 by 490 at 96 dpi and never go below the scaled minimum.
    window.width = std::max(WindowGeometry::scale(ini.readInteger(kUI, QStringLiteral("Width"), 718), windowDpi, fileDpi),
                            WindowGeometry::scale(kMinWidth, windowDpi));
    window.height = std::max(WindowGeometry::scale(ini.readInteger(kUI, QStringLiteral("Height"), 490), windowDpi, fileDpi),
                             WindowGeometry::scale(kMinHeight, windowDpi));

    // 4. Grid columns and sort order.
    readColumns(ini, fileDpi, windowDpi);

    // 5. Updates, proxy, events, e-mail, SQL Server sessions, dialogs.
    readPlainKeys(ini);
    // Runs after the plain keys, so the data module gets the SQL Server CA file and trust flag
    // just read.
    TAnyDBData::setMSSQLTls({sqlServerCAFile, sqlServerTrustCertificate});

    // 6. The connection; a per-user copy without a location takes it from
    // the shared copy, and the phrase database lies beside the registry
    // database unless it is named.
    takeServerSection(userCopyExists ? ServerSection::readConsole(ini, IniFile(sharedFileName()), &publishable)
                                     : ServerSection::readConsole(IniFile(), ini, &publishable));
}

bool ConsoleSettings::publishable(const ServerSection &s)
{
    if (s.hasNetworkLocations())
        return true;
    // A SQLite file on a share that the clients mount.
    if (s.driver != 2 || s.location.isEmpty())
        return false;
    for (const QString &l : {s.location, s.phrasesLocation, s.statsLocation})
        if (!l.isEmpty() && DriveInfo::driveClass(l) != DriveInfo::NetworkDrive)
            return false;
    return true;
}

QString ConsoleSettings::sharedCopyFixCommands(const QString &folder, const QString &userName)
{
    // Single quotes: the shell takes the text as it is.
    const auto quoted = [](QString text) {
        // Each single quote becomes '\'' so it survives inside the quotes: it's becomes 'it'\''s'.
        return QStringLiteral("'") + text.replace(u'\'', QStringLiteral("'\\''")) + QStringLiteral("'");
    };
    const QString dir = QDir::cleanPath(folder);
    const QString file = dir + QStringLiteral("/config.ini");
    // Mode 2775 makes the folder group-writable and setgid, so files created in it take the
    // folder's group.
    QStringList commands{
        QStringLiteral("sudo groupadd -f --system zubvantry"),
        QStringLiteral("sudo install -d -g zubvantry -m 2775 ") + quoted(dir),
    };
    // A copy an older version wrote for its user alone.
    if (QFileInfo::exists(file))
        commands << QStringLiteral("sudo chgrp zubvantry ") + quoted(file)
                 << QStringLiteral("sudo chmod 664 ") + quoted(file);
    // Without a known user name, "$USER" is left in double quotes for the shell to expand.
    commands << QStringLiteral("sudo usermod -aG zubvantry ") + (userName.isEmpty() ? QStringLiteral("\"$USER\"")
                                                                                 : quoted(userName));
    return commands.join(u'\n');
}

bool ConsoleSettings::writeSharedCopy()
{
    // m_error describes only this call.
    m_error.clear();
    if (m_sharedFolder.isEmpty())
        return true; // the portable layouts have no shared copy: nothing to do
    const ServerSection s = serverSection();
    // The embedded default's files lie in this user's home: clients cannot
    // reach them, and another user's console must not take them over.
    if (!publishable(s))
        return true;
    const QString file = sharedFileName();
    // mkpath succeeding is not enough; the path must also be a folder.
    if (!QDir().mkpath(m_sharedFolder) || !QFileInfo(m_sharedFolder).isDir()) {
        m_error = QStringLiteral("%1: cannot create the folder").arg(m_sharedFolder);
    } else {
        IniFile ini(file);
        s.writeShared(ini);
        // The shared copy is saved group-writable, unlike the owner-only user file.
        if (ini.save(file, IniFile::Access::GroupShared))
            return true;
        m_error = QStringLiteral("%1: %2").arg(file, ini.errorString());
    }
    // A user without write access leaves the copy as it was; the user hears
    // of it once, with the commands that let the administrators' group in.
    if (!m_sharedCopyErrorTold && m_sharedCopyError.isEmpty()) {
        // The user name comes from USER, with LOGNAME as the fallback.
        const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
        // Text 790 or its fallback takes the failure reason and the fix commands in that order.
        m_sharedCopyError = formatText(
            textOr(790, QStringLiteral("The shared settings file could not be written (%s). The connect service "
                                       "tells the clients the database locations from this file, so it does not "
                                       "learn the current ones.\n\nAn administrator fixes this once with these "
                                       "commands; then log out and in again:\n\n%s")),
            {m_error, sharedCopyFixCommands(m_sharedFolder, user)});
    }
    return false;
}

QString ConsoleSettings::takeSharedCopyError()
{
    return takeOnce(m_sharedCopyError, m_sharedCopyErrorTold);
}

void ConsoleSettings::writeUserDataTo(IniFile &ini) const
{
    const QString password = sharedClientPassword();
    // A password equal to the built-in one is stored as empty, so a later read keeps the built-in
    // value.
    const bool isDefault = password == Secrets::value(Secrets::SharedClientPassword);
    ServerSection::writeUserData(ini, isDefault ? QString() : TextProtection::protectToStored(password, m_machineKey));
}

bool ConsoleSettings::saveUserFile(IniFile &ini)
{
    const QString file = userFileName();
    QString reason;
    if (file.isEmpty()) {
        reason = QStringLiteral("No settings folder");
    } else {
        QDir().mkpath(m_userFolder); // a PortableApps package may lack its Data folder
        if (ini.save(file, IniFile::Access::OwnerOnly))
            return true;
        reason = QStringLiteral("%1: %2").arg(file, ini.errorString());
    }
    m_error = reason;
    // The first reason is kept until it is taken; once the user has been told, later failures only
    // update m_error.
    if (!m_userFileErrorTold && m_userFileError.isEmpty())
        m_userFileError = reason;
    return false;
}

QString ConsoleSettings::takeUserFileError()
{
    return takeOnce(m_userFileError, m_userFileErrorTold);
}

bool ConsoleSettings::writeUserData()
{
    m_error.clear();
    IniFile ini(userFileName());
    writeUserDataTo(ini);
    return saveUserFile(ini);
}

bool ConsoleSettings::write()
{
    // The shared copy's result is not checked here: its failure reaches the user through
    // takeSharedCopyError, and m_error is then cleared to describe only the user file.
    writeSharedCopy();

    m_error.clear();
    IniFile ini(userFileName());

    serverSection().writeUser(ini);

    // The dpi is written so that the next read scales the placement and widths from it.
    ini.writeInteger(kUI, QStringLiteral("DPI"), window.dpi > 0 ? window.dpi : 96);
    ini.writeInteger(kUI, QStringLiteral("Left"), window.left);
    ini.writeInteger(kUI, QStringLiteral("Top"), window.top);
    ini.writeInteger(kUI, QStringLiteral("Width"), window.width);
    ini.writeInteger(kUI, QStringLiteral("Height"), window.height);
    ini.writeBool(kUI, QStringLiteral("Maximized"), window.maximized);
    // An invalid layout is written as the defaults at the window's dpi, so the file always holds a
    // complete permutation.
    const ColumnLayout c = columns.isValid() ? columns : ColumnLayout::defaults(window.dpi);
    // Visibility and width are kept by type but written by position, with each position using its
    // own type's values; readColumns reverses this.
    for (int pos = 0; pos < ColumnLayout::Count; ++pos) {
        const int type = c.types[pos];
        ini.writeInteger(kUI, key("ColumnType", pos), type);
        ini.writeBool(kUI, key("ColumnVisible", pos), c.visible[type]);
        ini.writeInteger(kUI, key("Column", pos), c.widths[type]);
    }

    ini.writeInteger(kSort, QStringLiteral("Column"), sortColumn);
    ini.writeBool(kSort, QStringLiteral("Direction"), sortAscending);

    writePlainKeys(ini);
    // Secrets and the shared client password go into the same per-user file, so a single save
    // writes everything.
    writeSecrets(ini);
    writeUserDataTo(ini);
    return saveUserFile(ini);
}
