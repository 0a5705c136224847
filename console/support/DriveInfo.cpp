/*
 * Answers questions about the Linux file system that holds a path by combining stat and statfs
 * results with sysfs and /dev/disk/by-uuid entries. driveClass checks the statfs type first and
 * only then looks up the block device's sysfs flags. machineKey and mountPoint first walk up to an
 * existing ancestor, so paths of files not yet created still work. volumeSerial prefers the UUID
 * link of the block device and falls back to statfs's f_fsid.
 */
#include "DriveInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

bool statPath(const QString &path, struct stat *st)
{
    const QByteArray p = QFile::encodeName(path);
    // An empty encoded name fails here without calling stat.
    return !p.isEmpty() && ::stat(p.constData(), st) == 0;
}

bool statfsPath(const QString &path, struct statfs *sf)
{
    const QByteArray p = QFile::encodeName(path);
    return !p.isEmpty() && ::statfs(p.constData(), sf) == 0;
}

QByteArray readSmallFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // At most 64 bytes are read; trimming turns a sysfs value such as "1\n" into "1" for
    // comparison.
    return f.read(64).trimmed();
}

// The nearest existing path at or above the given one, so that a path of a
// file not yet created still tells the file system it would be on.
QString existingAncestor(const QString &path)
{
    // For "/home/u/new/file.txt" with "new" missing, the loop returns "/home/u"; it stops at the
    // root, whose parent path is itself.
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString up = QFileInfo(p).path();
        if (up == p)
            return QString();
        p = up;
    }
    return p;
}

} // namespace

bool DriveInfo::isNetworkFileSystem(long long type)
{
    // Only the low 32 bits are compared, so a magic number whose top bit is set matches even when
    // f_type arrives sign-extended as a negative long.
    switch (static_cast<unsigned long long>(type) & 0xFFFFFFFFULL) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x564C:     // NCP
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x47504653: // GPFS
    case 0x013111A8: // IBRIX
    case 0x0BD00BD0: // Lustre
        return true;
    default:
        return false;
    }
}

bool DriveInfo::isOpticalFileSystem(long long type)
{
    const auto t = static_cast<unsigned long long>(type) & 0xFFFFFFFFULL;
    return t == 0x9660 /* ISO 9660 */ || t == 0x15013346 /* UDF */;
}

DriveInfo::Class DriveInfo::blockDeviceClass(const QString &sysfsRoot, unsigned major, unsigned minor)
{
    const QString link = sysfsRoot + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
    // The /dev/block/M:m symlink resolves to the device's sysfs directory; if it does not resolve,
    // the device is unknown.
    QString dir = QFileInfo(link).canonicalFilePath();
    if (dir.isEmpty())
        return NotADrive;
    // A partition's flags live with its disk, one level up.
    if (QFileInfo::exists(dir + QStringLiteral("/partition")))
        dir = QFileInfo(dir).path();
    const QString name = QFileInfo(dir).fileName();
    // Optical drives, and memory cards, which sysfs does not flag as
    // removable although their media are.
    if (name.startsWith(QLatin1String("sr")) || name.startsWith(QLatin1String("mmcblk")))
        return RemovableDrive;
    if (readSmallFile(dir + QStringLiteral("/removable")) == "1")
        return RemovableDrive;
    return FixedDrive;
}

DriveInfo::Class DriveInfo::driveClass(const QString &path, const QString &sysfsRoot)
{
    // A path starting with two backslashes is classed as network before any system call, since
    // stat could not resolve it.
    if (path.startsWith(QLatin1String("\\\\")))
        return NetworkDrive;
    if (path.isEmpty())
        return NotADrive;
    struct statfs sf {};
    struct stat st {};
    // Both calls must succeed: statfs supplies the file-system type and stat supplies the device
    // number.
    if (!statfsPath(path, &sf) || !statPath(path, &st))
        return NotADrive;
    if (isNetworkFileSystem(sf.f_type))
        return NetworkDrive;
    if (isOpticalFileSystem(sf.f_type))
        return RemovableDrive;
    const Class c = blockDeviceClass(sysfsRoot, ::major(st.st_dev), ::minor(st.st_dev));
    // File systems without a block device (tmpfs, overlay, ...) are local.
    return c == NotADrive ? FixedDrive : c;
}

quint32 DriveInfo::volumeSerial(const QString &path, const QString &devRoot)
{
    struct stat st {};
    if (!statPath(path, &st))
        return 0;
    // The UUID is stable across mounts and machines; for FAT it is the
    // volume serial number itself.
    QDirIterator it(devRoot + QStringLiteral("/disk/by-uuid"), QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        struct stat dev {};
        // stat follows each by-uuid symlink to its device node, so a link matches when that node's
        // st_rdev equals the device holding the path.
        if (!statPath(it.filePath(), &dev) || !S_ISBLK(dev.st_mode) || dev.st_rdev != st.st_dev)
            continue;
        QString hex;
        // Dashes and other non-hex characters are dropped, so "1234-ABCD" becomes "1234ABCD",
        // which gives 0x1234ABCD.
        for (QChar c : it.fileName()) {
            if (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'))
                hex += c;
        }
        bool ok = false;
        const quint32 v = hex.left(8).toUInt(&ok, 16);
        // UUIDs shorter than 8 hex digits, or whose leading 8 digits are all zero, are skipped,
        // and the search goes on.
        if (hex.size() >= 8 && ok && v != 0)
            return v;
    }
    struct statfs sf {};
    if (!statfsPath(path, &sf))
        return 0;
    quint32 parts[2];
    static_assert(sizeof(sf.f_fsid) == sizeof(parts));
    memcpy(parts, &sf.f_fsid, sizeof(parts));
    // The two 32-bit halves of f_fsid are folded by XOR into one value.
    return parts[0] ^ parts[1];
}

quint32 DriveInfo::totalSizeMb(const QString &path)
{
    struct statfs sf {};
    if (!statfsPath(path, &sf))
        return 0;
    // The product is formed in 64 bits; 1,000,000 blocks of 4096 bytes are 4,096,000,000 bytes,
    // which gives 3906 MB.
    const unsigned long long bytes = static_cast<unsigned long long>(sf.f_blocks) * static_cast<unsigned long long>(sf.f_bsize);
    return static_cast<quint32>(bytes / (1024ULL * 1024ULL));
}

QString DriveInfo::hexKey(quint32 value)
{
    // The value is zero-padded to 8 upper-case digits: 0xAB gives "000000AB".
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

QString DriveInfo::machineKey(const QString &path)
{
    const QString p = existingAncestor(path);
    quint32 serial = volumeSerial(p);
    if (serial == 0)
        serial = totalSizeMb(p);
    return hexKey(serial);
}

QString DriveInfo::mountPoint(const QString &path)
{
    QString p = existingAncestor(path);
    if (p.isEmpty())
        return QString();
    p = QFileInfo(p).canonicalFilePath();
    struct stat st {};
    if (!statPath(p, &st))
        return QString();
    // Climbs while the parent is still on the same device; the last directory on it is the mount
    // point. "/home/u" on a separate /home gives "/home/".
    while (p != QLatin1String("/")) {
        const QString up = QFileInfo(p).path();
        struct stat ust {};
        if (!statPath(up, &ust) || ust.st_dev != st.st_dev)
            break;
        p = up;
    }
    return p.endsWith(u'/') ? p : p + u'/';
}
