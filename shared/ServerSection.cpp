/*
 * Converts between the [Server] section of an IniFile and ServerSection values, for both the
 * console and the connect service. read() takes each key with its default, and readFile() feeds
 * raw file bytes through IniFile::parse() into read(). readConsole() chooses between the per-user
 * and shared copies. By default it tests a shared copy with hasNetworkLocations(), which applies
 * isNetworkLocation() and Discovery::serverPart() to each location, and it fills an empty
 * PhrasesLocation through derivePhrasesLocation(). writeUser() runs writeShared() first and then
 * adds AdminUser.
 */
#include "ServerSection.h"

#include "DiscoveryProtocol.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Every key here lives in this section; IniFile matches names without regard to case, so
// "[server]" counts too.
const QString kSection = QStringLiteral("Server");
}

ServerSection ServerSection::read(const IniFile &ini)
{
    ServerSection s;
    s.forceMSSQLDriver = ini.readString(kSection, QStringLiteral("ForceMSSQLDriver"));
    s.driver = ini.readInteger(kSection, QStringLiteral("Driver"), 0);
    s.osAuth = ini.readBool(kSection, QStringLiteral("OSAuth"), false);
    s.adminUser = ini.readString(kSection, QStringLiteral("AdminUser"));
    s.statsLocation = ini.readString(kSection, QStringLiteral("StatsLocation"));
    s.phrasesLocation = ini.readString(kSection, QStringLiteral("PhrasesLocation"));
    s.location = ini.readString(kSection, QStringLiteral("Location"));
    return s;
}

std::optional<ServerSection> ServerSection::readFile(const QString &fileName)
{
    // The connect service reads the file for every request: plain open,
    // read and close, the fewest system calls that see the current file.
    const QByteArray name = QFile::encodeName(fileName);
    // O_CLOEXEC keeps the descriptor out of any child process started while the file is open.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[16384];
    // A positive count appends and reads on; EINTR retries; zero is end of file; any other failure
    // closes the file and drops what was read.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ::close(fd);
        if (n < 0)
            return std::nullopt; // e.g. a folder of that name
        break;
    }
    IniFile ini;
    // An empty file still gives a section of defaults, not nothing; parse() takes UTF-8 or
    // Windows-1252 as load() does.
    ini.parse(data);
    return read(ini);
}

bool ServerSection::isNetworkLocation(const QString &location)
{
    const QString l = location.trimmed();
    // The two leading slashes alone name nothing: "//" gives false, "//h" gives true.
    if (l.startsWith(QLatin1String("\\\\")) || l.startsWith(QLatin1String("//")))
        return l.size() > 2;
    // "host/port" (Firebird) and "host\instance" (SQL Server) name servers;
    // a "server" that starts like a path is a folder of a path that holds a
    // colon.
    const QString server = Discovery::serverPart(l).trimmed();
    // "db1:/srv/reg.fdb" has server "db1" and is true; "C:\data\reg.mdf" has an empty server part
    // (colon at position 1) and is false; "/home/a:b" has server "/home/a" and is false.
    return !server.isEmpty() && !server.startsWith(u'/') && !server.startsWith(u'\\') && !server.startsWith(u'.')
        && !server.startsWith(u'~');
}

bool ServerSection::hasNetworkLocations() const
{
    // Without a registry location nothing is shared, whatever the other two hold.
    if (location.isEmpty())
        return false;
    // Empty phrases or statistics locations are allowed; each non-empty one must be a network
    // location.
    for (const QString &l : {location, phrasesLocation, statsLocation})
        if (!l.isEmpty() && !isNetworkLocation(l))
            return false;
    return true;
}

ServerSection ServerSection::readConsole(const IniFile &userCopy, const IniFile &sharedCopy, Adoptable adoptable)
{
    // A given callback replaces the default test; it is not combined with it.
    const auto takeable = [adoptable](const ServerSection &shared) {
        return adoptable ? adoptable(shared) : shared.hasNetworkLocations();
    };
    const bool userExisted = userCopy.existed();
    // With no per-user copy, every key comes from the shared copy, AdminUser included, unless the
    // test below rejects it.
    ServerSection s = read(userExisted ? userCopy : sharedCopy);
    if (!userExisted && !takeable(s)) {
        // Nothing of the connection: only the driver choice stays.
        ServerSection none;
        none.forceMSSQLDriver = s.forceMSSQLDriver;
        s = none;
    }
    // Takes every connection key except ForceMSSQLDriver, which stays with the per-user copy.
    if (userExisted && s.location.isEmpty() && sharedCopy.existed()) {
        const ServerSection shared = read(sharedCopy);
        if (takeable(shared)) {
            s.driver = shared.driver;
            s.osAuth = shared.osAuth;
            s.adminUser = shared.adminUser;
            s.statsLocation = shared.statsLocation;
            s.phrasesLocation = shared.phrasesLocation;
            s.location = shared.location;
        }
    }
    // This runs whichever copy Location came from.
    if (s.phrasesLocation.isEmpty() && !s.location.isEmpty())
        s.phrasesLocation = derivePhrasesLocation(s.location);
    return s;
}

void ServerSection::writeShared(IniFile &ini) const
{
    ini.writeString(kSection, QStringLiteral("Location"), location);
    ini.writeString(kSection, QStringLiteral("PhrasesLocation"), phrasesLocation);
    ini.writeString(kSection, QStringLiteral("StatsLocation"), statsLocation);
    ini.writeInteger(kSection, QStringLiteral("Driver"), driver);
    ini.writeBool(kSection, QStringLiteral("OSAuth"), osAuth);
    ini.writeString(kSection, QStringLiteral("ForceMSSQLDriver"), forceMSSQLDriver);
}

void ServerSection::writeUser(IniFile &ini) const
{
    writeShared(ini);
    ini.writeString(kSection, QStringLiteral("AdminUser"), adminUser);
}

QString ServerSection::derivePhrasesLocation(const QString &location)
{
    qsizetype i = location.size() - 1;
    // Walks back to the last separator. "srv:reg" gives "srv:zubphrases", "/data/reg.fdb" gives
    // "/data/zubphrases.mdf", and "reg" stays "reg".
    while (i >= 0 && location[i] != u':' && location[i] != u'/' && location[i] != u'\\')
        --i;
    if (i < 0)
        return location;
    const QString head = location.left(i + 1);
    return head + (location[i] == u':' ? QStringLiteral("zubphrases") : QStringLiteral("zubphrases.mdf"));
}

QString ServerSection::sharedSettingsFolder(const QString &xdgConfigDirs)
{
    QString dir = QStringLiteral("/etc/xdg");
    // The last absolute entry wins: "/a:rel:/b" gives "/b". cleanPath drops doubled or trailing
    // slashes before the single "/" is added.
    for (const QString &entry : xdgConfigDirs.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry))
            dir = entry;
    return QDir::cleanPath(dir + QStringLiteral("/Wordlark Vantry")) + u'/';
}

QString ServerSection::sharedSettingsFolder()
{
    return sharedSettingsFolder(qEnvironmentVariable("XDG_CONFIG_DIRS"));
}

QString ServerSection::sharedConfigFile()
{
    return sharedSettingsFolder() + QStringLiteral("config.ini");
}

QString ServerSection::readUserData(const IniFile &ini)
{
    return ini.readString(kSection, QStringLiteral("UserData"));
}

void ServerSection::writeUserData(IniFile &ini, const QString &stored)
{
    ini.writeString(kSection, QStringLiteral("UserData"), stored);
}
