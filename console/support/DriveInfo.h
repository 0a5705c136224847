#pragma once

#include <QString>

// Facts about the file system a path lies on: its class (network, removable,
// fixed), its serial number (the console's machine key) and its size.
// Nothing here raises; failures give 0 or an empty text.
class DriveInfo
{
public:
    enum Class {
        NotADrive = 0,  // the path does not exist on any mounted file system
        FixedDrive = 1,
        RemovableDrive = 2, // removable block device or optical disc
        NetworkDrive = 3,   // network file system, or a "\\server\share" path
    };

    // sysfsRoot is "/sys" except in tests.
    static Class driveClass(const QString &path, const QString &sysfsRoot = QStringLiteral("/sys"));

    // The class of a block device from sysfs: RemovableDrive for "sr*" and
    // "mmcblk*" devices and for disks (or partitions of disks) whose "removable" flag is 1, else
    // FixedDrive; NotADrive when sysfs has no entry for it.
    static Class blockDeviceClass(const QString &sysfsRoot, unsigned major, unsigned minor);

    static bool isNetworkFileSystem(long long statfsType);
    static bool isOpticalFileSystem(long long statfsType);

    // The serial number of the file system: the leading 8 hex digits of its
    // UUID (for FAT volumes exactly their serial number), else f_fsid of
    // statfs folded to 32 bits, else 0.
    static quint32 volumeSerial(const QString &path, const QString &devRoot = QStringLiteral("/dev"));
    // Total size of the file system in megabytes; 0 on failure.
    static quint32 totalSizeMb(const QString &path);
    // The machine key: the volume serial as 8 upper-case hex digits; when the
    // volume reports 0, its total size in megabytes instead.
    static QString machineKey(const QString &path);
    static QString hexKey(quint32 value);

    // The mount point of the file system the path lies on (ends in "/").
    static QString mountPoint(const QString &path);
};
