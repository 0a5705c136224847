#include "ConsoleSettings.h"

#include "IniFile.h"
#include "Secrets.h"
#include "TextProtection.h"
#include "WindowGeometry.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

const QString kServer = QStringLiteral("Server");
const QString kUI = QStringLiteral("UI");
const QString kSort = QStringLiteral("SortOptions");
const QString kUpdates = QStringLiteral("Updates");
const QString kProxy = QStringLiteral("Proxy");
const QString kEvents = QStringLiteral("Events");
const QString kEmail = QStringLiteral("Email");
const QString kEmailWritten = QStringLiteral("EMail");
const QString kDialogs = QStringLiteral("Dialogs");
const QString kSecrets = QStringLiteral("Secrets");

constexpr int kMinWidth = 555;
constexpr int kMinHeight = 490;

QString settingsKey()
{
    return Secrets::value(Secrets::SettingsKey);
}

QString filePath(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(ConsoleSettings::fileName());
}

QString key(const char *name, int position)
{
    return QString::fromLatin1(name) + QString::number(position);
}

// The short date format of the system with a four-digit year, so that a
// date read back is the date written.
QString dateFormat()
{
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

} // namespace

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
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    QDate d = QLocale::system().toDate(t, dateFormat());
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) {
        // A two-digit year as the plain short format writes it.
        d = QLocale::system().toDate(t, QLocale::ShortFormat);
        if (d.isValid() && d.year() < 1950)
            d = d.addYears(100);
    }
    return d;
}

void ConsoleSettings::setAdminPassword(const QString &password)
{
    m_adminPassword = TextProtection::protect(password, Secrets::value(Secrets::MemoryKey));
}

QString ConsoleSettings::adminPassword() const
{
    return TextProtection::unprotect(m_adminPassword, Secrets::value(Secrets::MemoryKey));
}

void ConsoleSettings::loadSecrets()
{
    IniFile ini;
    if (!ini.load(userFileName()) && !ini.existed())
        ini.load(sharedFileName());
    if (!ini.hasSection(kSecrets))
        return;
    // The settings key itself is stored under the built-in one; every other
    // value under the settings key in force.
    const auto read = [&](Secrets::Id id, const QString &key) {
        const QString stored = ini.readString(kSecrets, Secrets::settingName(id));
        if (!stored.isEmpty())
            Secrets::setValue(id, TextProtection::unprotectStored(stored, key));
    };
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
        if (value == Secrets::defaultValue(id)) {
            ini.deleteKey(kSecrets, name);
            continue;
        }
        const QString key = id == Secrets::SettingsKey ? Secrets::defaultValue(Secrets::SettingsKey) : settingsKey();
        ini.writeString(kSecrets, name, TextProtection::protectToStored(value, key));
    }
    if (ini.keys(kSecrets).isEmpty())
        ini.eraseSection(kSecrets);
}

void ConsoleSettings::readUserData()
{
    const IniFile user(userFileName());
    const QString stored = user.readString(kServer, QStringLiteral("UserData"));
    const QString password = TextProtection::unprotectStored(stored, m_machineKey);
    SharedClientPassword = password.isEmpty() ? Secrets::value(Secrets::SharedClientPassword) : password;
}

void ConsoleSettings::takeServerSection(const ServerSection &s)
{
    ForceMSSQLDriver = s.forceMSSQLDriver;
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
    ColumnLayout c = ColumnLayout::defaults();
    bool valid = true;

    const auto readPosition = [&](int filePos, int pos, int typeShift) {
        const int defType = ColumnLayout::defaultTypeAt(pos);
        const qint64 read = qint64(ini.readInteger(kUI, key("ColumnType", filePos), defType - typeShift)) + typeShift;
        if (read < 0 || read >= ColumnLayout::Count) {
            valid = false;
            return;
        }
        const int type = int(read);
        c.types[pos] = type;
        c.visible[type] = ini.readBool(kUI, key("ColumnVisible", filePos), ColumnLayout::defaultVisible(type));
        const QString widthKey = key("Column", filePos);
        c.widths[type] = ini.hasKey(kUI, widthKey)
                             ? WindowGeometry::scale(std::max(0, ini.readInteger(kUI, widthKey, 0)), windowDpi, fileDpi)
                             : WindowGeometry::scale(ColumnLayout::defaultWidth(type), windowDpi);
    };

    if (oldColumnFile) {
        readPosition(0, 0, 0);
        readPosition(1, 1, 0);
        c.types[2] = 2;
        c.visible[2] = true;
        c.widths[2] = WindowGeometry::scale(ColumnLayout::defaultWidth(2), windowDpi);
        for (int pos = 3; pos <= 10; ++pos)
            readPosition(pos - 1, pos, 1);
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
    const qint64 sort = qint64(ini.readInteger(kSort, QStringLiteral("Column"), sortDefault)) + (oldColumnFile ? 1 : 0);
    sortColumn = sort >= 0 && sort < ColumnLayout::Count ? int(sort) : 3;
    sortAscending = ini.readBool(kSort, QStringLiteral("Direction"), true);
}

void ConsoleSettings::read(int windowDpi)
{
    if (windowDpi <= 0)
        windowDpi = 96;
    loadSecrets();

    // 1. The shared client login's password.
    readUserData();

    // 2. The per-user copy if it exists, else the shared copy.
    IniFile ini;
    ini.load(userFileName());
    const bool userCopyExists = ini.existed();
    if (!userCopyExists)
        ini.load(sharedFileName());

    // 3. Window placement, scaled from the dpi it was written at.
    int fileDpi = ini.readInteger(kUI, QStringLiteral("DPI"), 96);
    if (fileDpi <= 0)
        fileDpi = 96;
    window.dpi = windowDpi;
    window.maximized = ini.readBool(kUI, QStringLiteral("Maximized"), false);
    window.hasPosition = ini.hasKey(kUI, QStringLiteral("Left")) && ini.hasKey(kUI, QStringLiteral("Top"));
    window.left = WindowGeometry::scale(ini.readInteger(kUI, QStringLiteral("Left"), 0), windowDpi, fileDpi);
    window.top = WindowGeometry::scale(ini.readInteger(kUI, QStringLiteral("Top"), 0), windowDpi, fileDpi);
    window.width = std::max(WindowGeometry::scale(ini.readInteger(kUI, QStringLiteral("Width"), 718), windowDpi, fileDpi),
                            WindowGeometry::scale(kMinWidth, windowDpi));
    window.height = std::max(WindowGeometry::scale(ini.readInteger(kUI, QStringLiteral("Height"), 490), windowDpi, fileDpi),
                             WindowGeometry::scale(kMinHeight, windowDpi));

    // 4. Grid columns and sort order.
    readColumns(ini, fileDpi, windowDpi);

    // 5. Updates, proxy, events, e-mail, dialogs.
    updateMode = ini.readInteger(kUpdates, QStringLiteral("UpdateMode"), 1);
    autoInstall = ini.readBool(kUpdates, QStringLiteral("AutoInstall"), false);
    const QDate checked = textToDate(ini.readString(kUpdates, QStringLiteral("LastCheck")));
    lastCheck = checked.isValid() ? checked : QDate::currentDate();
    lastAppVer = ini.readInteger(kUpdates, QStringLiteral("LastAppVer"), -1);
    lastAppVerMac = ini.readInteger(kUpdates, QStringLiteral("LastAppVerMac"), -1);
    lastAppVerKTR = ini.readInteger(kUpdates, QStringLiteral("LastAppVerKTR"), -1);

    useProxy = ini.readInteger(kProxy, QStringLiteral("UseProxy"), 2);
    proxyPort = ini.readInteger(kProxy, QStringLiteral("ProxyPort"), 80);
    proxyServer = ini.readString(kProxy, QStringLiteral("ProxyServer"));
    proxyUsername = ini.readString(kProxy, QStringLiteral("Username"));
    proxyPassword = TextProtection::unprotectStored(ini.readString(kProxy, QStringLiteral("Password")), settingsKey());

    doErrorEvent = ini.readBool(kEvents, QStringLiteral("DoErrorEvent"), false);
    doUpdateEvent = ini.readBool(kEvents, QStringLiteral("DoUpdateEvent"), false);
    doOutdatedEvent = ini.readBool(kEvents, QStringLiteral("DoOutdatedEvent"), false);

    emailAddress = ini.readString(kEmail, QStringLiteral("Address"));
    emailPort = ini.readInteger(kEmail, QStringLiteral("Port"), 25);
    emailServer = ini.readString(kEmail, QStringLiteral("Server"));
    emailUsername = ini.readString(kEmail, QStringLiteral("Username"));
    emailAuth = ini.readBool(kEmail, QStringLiteral("Auth"), false);
    emailPassword = TextProtection::unprotectStored(ini.readString(kEmail, QStringLiteral("Password")), settingsKey());

    showConfigConfirm = ini.readBool(kDialogs, QStringLiteral("ShowConfigConfirm"), true);
    showCloseConfirm = ini.readBool(kDialogs, QStringLiteral("ShowCloseConfirm"), true);
    noPortCheck = ini.readBool(kDialogs, QStringLiteral("NoPortCheck"), false);

    // 6. The connection; a per-user copy without a location takes it from
    // the shared copy, and the phrase database lies beside the registry
    // database unless it is named.
    takeServerSection(userCopyExists ? ServerSection::readConsole(ini, IniFile(sharedFileName()))
                                     : ServerSection::readConsole(IniFile(), ini));
}

bool ConsoleSettings::writeSharedCopy()
{
    if (m_sharedFolder.isEmpty())
        return false;
    // A user without write access to the shared folder leaves it as it was.
    QDir().mkpath(m_sharedFolder);
    if (!QFileInfo(m_sharedFolder).isDir())
        return false;
    IniFile ini(sharedFileName());
    serverSection().writeShared(ini);
    return ini.save(sharedFileName());
}

void ConsoleSettings::writeUserDataTo(IniFile &ini) const
{
    const bool isDefault = SharedClientPassword == Secrets::value(Secrets::SharedClientPassword);
    ini.writeString(kServer, QStringLiteral("UserData"),
                    isDefault ? QString() : TextProtection::protectToStored(SharedClientPassword, m_machineKey));
}

bool ConsoleSettings::writeUserData()
{
    m_error.clear();
    const QString file = userFileName();
    if (file.isEmpty()) {
        m_error = QStringLiteral("No settings folder");
        return false;
    }
    QDir().mkpath(m_userFolder); // a PortableApps package may lack its Data folder
    IniFile ini(file);
    writeUserDataTo(ini);
    if (!ini.save(file, true)) {
        m_error = ini.errorString();
        return false;
    }
    return true;
}

bool ConsoleSettings::write()
{
    writeSharedCopy();

    m_error.clear();
    const QString file = userFileName();
    if (file.isEmpty()) {
        m_error = QStringLiteral("No settings folder");
        return false;
    }
    QDir().mkpath(m_userFolder); // a PortableApps package may lack its Data folder
    IniFile ini(file);

    serverSection().writeUser(ini);

    ini.writeInteger(kUI, QStringLiteral("DPI"), window.dpi > 0 ? window.dpi : 96);
    ini.writeInteger(kUI, QStringLiteral("Left"), window.left);
    ini.writeInteger(kUI, QStringLiteral("Top"), window.top);
    ini.writeInteger(kUI, QStringLiteral("Width"), window.width);
    ini.writeInteger(kUI, QStringLiteral("Height"), window.height);
    ini.writeBool(kUI, QStringLiteral("Maximized"), window.maximized);
    const ColumnLayout c = columns.isValid() ? columns : ColumnLayout::defaults(window.dpi);
    for (int pos = 0; pos < ColumnLayout::Count; ++pos) {
        const int type = c.types[pos];
        ini.writeInteger(kUI, key("ColumnType", pos), type);
        ini.writeBool(kUI, key("ColumnVisible", pos), c.visible[type]);
        ini.writeInteger(kUI, key("Column", pos), c.widths[type]);
    }

    ini.writeInteger(kSort, QStringLiteral("Column"), sortColumn);
    ini.writeBool(kSort, QStringLiteral("Direction"), sortAscending);

    ini.writeInteger(kUpdates, QStringLiteral("UpdateMode"), updateMode & 0x7FFFFFFF);
    ini.writeBool(kUpdates, QStringLiteral("AutoInstall"), autoInstall);
    ini.writeString(kUpdates, QStringLiteral("LastCheck"), dateToText(lastCheck));
    ini.writeInteger(kUpdates, QStringLiteral("LastAppVer"), lastAppVer);
    ini.writeInteger(kUpdates, QStringLiteral("LastAppVerMac"), lastAppVerMac);
    ini.writeInteger(kUpdates, QStringLiteral("LastAppVerKTR"), lastAppVerKTR);

    ini.writeInteger(kProxy, QStringLiteral("UseProxy"), useProxy);
    ini.writeInteger(kProxy, QStringLiteral("ProxyPort"), proxyPort);
    ini.writeString(kProxy, QStringLiteral("ProxyServer"), proxyServer);
    ini.writeString(kProxy, QStringLiteral("Username"), proxyUsername);
    ini.writeString(kProxy, QStringLiteral("Password"), TextProtection::protectToStored(proxyPassword, settingsKey()));

    ini.writeBool(kEvents, QStringLiteral("DoErrorEvent"), doErrorEvent);
    ini.writeBool(kEvents, QStringLiteral("DoUpdateEvent"), doUpdateEvent);
    ini.writeBool(kEvents, QStringLiteral("DoOutdatedEvent"), doOutdatedEvent);

    ini.writeString(kEmailWritten, QStringLiteral("Address"), emailAddress);
    ini.writeInteger(kEmailWritten, QStringLiteral("Port"), emailPort);
    ini.writeString(kEmailWritten, QStringLiteral("Server"), emailServer);
    ini.writeString(kEmailWritten, QStringLiteral("Username"), emailUsername);
    ini.writeBool(kEmailWritten, QStringLiteral("Auth"), emailAuth);
    ini.writeString(kEmailWritten, QStringLiteral("Password"), TextProtection::protectToStored(emailPassword, settingsKey()));

    ini.writeBool(kDialogs, QStringLiteral("ShowConfigConfirm"), showConfigConfirm);
    ini.writeBool(kDialogs, QStringLiteral("ShowCloseConfirm"), showCloseConfirm);
    ini.writeBool(kDialogs, QStringLiteral("NoPortCheck"), noPortCheck);

    writeSecrets(ini);
    writeUserDataTo(ini);

    if (!ini.save(file, true)) {
        m_error = ini.errorString();
        return false;
    }
    return true;
}
