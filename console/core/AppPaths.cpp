/*
 * Works out where the console keeps its files. systemInput() reads the environment, the home,
 * desktop and documents folders and the program's drive into an Input; compute() turns that Input
 * into the layout, flags, machine key and folders without touching the system, so tests can feed
 * it by hand. createUserSettingsFolder() is the one step that writes to disk.
 */
#include "AppPaths.h"

#include "CommandLine.h"
#include "DriveInfo.h"
#include "ServerSection.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// base + "/" + sub + "/", cleaned; empty when base is empty.
QString folder(const QString &base, const QString &sub = QString())
{
    // Without this guard an empty base would come out as "/".
    if (base.isEmpty())
        return QString();
    // Example: base "/home/u/.config" with sub "X" gives "/home/u/.config/X/"; cleanPath drops any
    // trailing slash, and the next step puts exactly one back.
    QString p = QDir::cleanPath(sub.isEmpty() ? base : base + u'/' + sub);
    if (!p.endsWith(u'/'))
        p += u'/';
    return p;
}

// XDG variables hold absolute paths only; anything else is ignored.
QString xdgConfigHome(const AppPaths::Input &in)
{
    const QString v = in.env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (QDir::isAbsolutePath(v))
        return v;
    // With no home folder the result is empty, which leaves the user settings and user autostart
    // folders unknown.
    return in.homeDir.isEmpty() ? QString() : in.homeDir + QStringLiteral("/.config");
}

QString xdgFirstConfigDir(const AppPaths::Input &in)
{
    const QString v = in.env.value(QStringLiteral("XDG_CONFIG_DIRS"));
    // "/a:/b" gives "/a"; an unset, empty or relative first entry gives /etc/xdg.
    const QString first = v.section(u':', 0, 0);
    return QDir::isAbsolutePath(first) ? first : QStringLiteral("/etc/xdg");
}

QString tempFolder(const AppPaths::Input &in)
{
    // TEMP wins over TMPDIR; the values are cleaned but not checked for being absolute.
    for (const char *name : {"TEMP", "TMPDIR"}) {
        const QString v = in.env.value(QString::fromLatin1(name));
        if (!v.isEmpty())
            return QDir::cleanPath(v);
    }
    return QStringLiteral("/tmp");
}

// The program folder with its last two components removed: the package root
// of the PortableApps layout.
QString grandparent(const QString &programFolder)
{
    QString p = QDir::cleanPath(programFolder);
    // Example: "/media/stick/Pkg/App" loses "App" and then "Pkg", giving "/media/stick"; a path
    // that runs out of components, such as "/Pkg/App", gives "/".
    for (int i = 0; i < 2; ++i) {
        const qsizetype cut = p.lastIndexOf(u'/');
        if (cut <= 0)
            return QStringLiteral("/");
        p.truncate(cut);
    }
    return p;
}

} // namespace

AppPaths::Input AppPaths::systemInput(const QString &programFolder, const StartupSwitches &switches)
{
    Input in;
    in.env = QProcessEnvironment::systemEnvironment();
    in.programFolder = programFolder;
    in.homeDir = QDir::homePath();
    in.desktopDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    in.documentsDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    in.programMountPoint = DriveInfo::mountPoint(programFolder);
    in.programDriveClass = DriveInfo::driveClass(programFolder);
    in.programVolumeKey = DriveInfo::machineKey(programFolder);
    in.switchPortable = switches.portable;
    in.switchPortableApps = switches.portableApps;
    return in;
}

AppPaths AppPaths::compute(const Input &in)
{
    AppPaths p;
    p.programFolder = folder(in.programFolder);

    // A set U3 serial decides the layout on its own: the drive class and both switches are then
    // ignored.
    const QString u3Serial = in.env.value(QStringLiteral("U3_DEVICE_SERIAL"));
    if (!u3Serial.isEmpty()) {
        // The machine key is characters 9 to 16 of the device serial.
        const QString key = u3Serial.mid(8, 8);
        // A serial too short to supply all eight characters falls back to the program volume's
        // key.
        p.codeKey = key.size() == 8 ? key : in.programVolumeKey;
        p.doU3 = p.doPortable = true;
        p.layout = U3;
    } else {
        p.codeKey = in.programVolumeKey;
        // A removable drive alone makes the layout portable; either switch forces portable even on
        // a fixed drive, and -PortableApps outranks -portable.
        p.doPortable = in.programDriveClass == DriveInfo::RemovableDrive;
        if (in.switchPortableApps)
            p.doPortableApps = p.doPortable = true;
        else if (in.switchPortable)
            p.doPortable = true;
        p.layout = p.doPortableApps ? PortableApps : (p.doPortable ? Portable : Normal);
    }

    switch (p.layout) {
    case Normal: {
        const QString configHome = xdgConfigHome(in);
        p.userSettings = folder(configHome, productFolder());
        // Only the normal layout gets a shared settings folder and autostart folders; the other
        // layouts leave them empty.
        p.sharedSettings = ServerSection::sharedSettingsFolder(in.env.value(QStringLiteral("XDG_CONFIG_DIRS")));
        p.embeddedDatabases = normalEmbeddedDatabases(in.env, in.homeDir);
        p.desktop = in.desktopDir;
        p.documents = folder(in.documentsDir, productFolder());
        p.temp = tempFolder(in);
        p.userStartup = configHome.isEmpty() ? QString() : QDir::cleanPath(configHome + QStringLiteral("/autostart"));
        p.commonStartup = QDir::cleanPath(xdgFirstConfigDir(in) + QStringLiteral("/autostart"));
        break;
    }
    case Portable:
        p.userSettings = p.desktop = p.documents = p.temp = p.programFolder;
        break;
    case PortableApps: {
        // An unknown program folder leaves the Data folder unknown instead of placing it at
        // "/Data/".
        const QString data = p.programFolder.isEmpty() ? QString() : folder(grandparent(p.programFolder), QStringLiteral("Data"));
        p.userSettings = p.desktop = p.temp = data;
        p.documents = in.programMountPoint.isEmpty()
                          ? QString()
                          : folder(in.programMountPoint, QStringLiteral("Documents/") + productFolder());
        break;
    }
    case U3: {
        const QString appData = in.env.value(QStringLiteral("U3_APP_DATA_PATH"));
        // The U3 folder is used as the environment gives it, with no trailing slash added, and is
        // empty when the variable is unset.
        p.userSettings = p.desktop = p.temp = appData;
        p.documents = folder(in.env.value(QStringLiteral("U3_DEVICE_DOCUMENT_PATH")), productFolder());
        break;
    }
    }
    // An unknown user settings folder leaves the database folder unknown too, since folder() keeps
    // an empty base empty.
    if (p.layout != Normal)
        p.embeddedDatabases = folder(p.userSettings, QStringLiteral("db"));
    // Scratch files never lie in a folder of a fixed name that another
    // user could make first: PrivateFolder makes one of a random name under
    // the first usable parent.
    const QString runtime = in.env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // A relative or unset runtime folder is skipped.
    if (QDir::isAbsolutePath(runtime))
        p.scratchParents << QDir::cleanPath(runtime);
    if (!p.temp.isEmpty())
        p.scratchParents << QDir::cleanPath(p.temp);
    p.scratchParents << QStringLiteral("/tmp");
    // When the layout's temporary folder is /tmp itself, the duplicate is dropped so /tmp is tried
    // once.
    p.scratchParents.removeDuplicates();
    return p;
}

QString AppPaths::normalEmbeddedDatabases(const QProcessEnvironment &env, const QString &homeDir)
{
    QString base = env.value(QStringLiteral("XDG_DATA_HOME"));
    // A relative or unset XDG_DATA_HOME falls back to ~/.local/share.
    if (!QDir::isAbsolutePath(base))
        base = homeDir + QStringLiteral("/.local/share");
    return folder(base, productFolder() + QStringLiteral("/db"));
}

void AppPaths::createUserSettingsFolder()
{
    if (layout != Normal || userSettings.isEmpty())
        return;
    QDir dir(userSettings);
    if (dir.exists())
        return;
    // A failed mkpath clears the value, so the user settings folder then counts as unknown.
    if (!QDir().mkpath(userSettings))
        userSettings.clear();
}
