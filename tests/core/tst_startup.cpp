/*
 * Tests the start-up logic that works without a window: switch parsing and hiding passwords from
 * the argument vector, folder layouts, drive classes, the machine key, the close-question
 * decision, language choice and the service query. Layouts get fixed home, mount and volume values
 * through AppPaths::Input, and drive classes read a small fake sysfs built in a temporary folder,
 * so these results do not depend on the machine. driveClassOfPaths, machineKey and
 * serviceQueryFailsSafe call the real system and only check properties that hold on any machine.
 */
#include "AppPaths.h"
#include "CloseQuery.h"
#include "CommandLine.h"
#include "DriveInfo.h"
#include "ServiceStatus.h"
#include "LanguageChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void switches_data();
    void switches();
    void passwordsAppliedInOrder();
    void passwordsHiddenFromProcessList();
    void layouts_data();
    void layouts();
    void createUserSettingsFolder();
    void blockDeviceClass_data();
    void blockDeviceClass();
    void driveClassOfPaths();
    void machineKey();
    void closeQuestion_data();
    void closeQuestion();
    void language_data();
    void language();
    void serviceQueryFailsSafe();
};

void TestStartup::switches_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // debug block nobeta portable portableApps lang
    // Five 0/1 digits, then the language number or "-" when none was given.
    QTest::newRow("none") << QStringList{} << "00000-";
    // Switch names match regardless of case.
    QTest::newRow("any case") << QStringList{"-DEBUG", "-Block", "-NoBeta"} << "11100-";
    // Only "-" followed by an exact switch name counts, so missing dashes, "/" and longer names
    // are ignored.
    QTest::newRow("unknown ignored") << QStringList{"debug", "-debugx", "/debug"} << "00000-";
    QTest::newRow("portable") << QStringList{"-portable"} << "00010-";
    QTest::newRow("PortableApps any case") << QStringList{"-portableapps"} << "00011-";
    // The first layout switch decides; -PortableApps also sets the portable bit, which gives
    // "00011".
    QTest::newRow("first layout wins: portable") << QStringList{"-portable", "-PortableApps"} << "00010-";
    QTest::newRow("first layout wins: apps") << QStringList{"-PortableApps", "-portable"} << "00011-";
    // Adjacent literals join to "000007".
    QTest::newRow("lang 7") << QStringList{"-lang=7"} << "00000" "7";
    // The value is read as hex: 0c is 12.
    QTest::newRow("lang hex") << QStringList{"-LANG=0c"} << "00000" "12";
    QTest::newRow("first lang wins") << QStringList{"-lang=9", "-lang=7"} << "00000" "9";
    QTest::newRow("lang not hex keeps default") << QStringList{"-lang=german"} << "00000-";
    // The first -lang switch decides even when its value is not hex, so the later valid "7" is
    // ignored.
    QTest::newRow("bad first lang still wins") << QStringList{"-lang=xx", "-lang=7"} << "00000-";
    QTest::newRow("lang empty") << QStringList{"-lang="} << "00000-";
}

void TestStartup::switches()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const StartupSwitches s = CommandLine::parse(args);
    QString got;
    for (bool b : {s.doDebug, s.doBlock, s.noBeta, s.portable, s.portableApps})
        got += b ? u'1' : u'0';
    got += s.language ? QString::number(*s.language) : QStringLiteral("-");
    QCOMPARE(got, expected);
}

void TestStartup::passwordsAppliedInOrder()
{
    QStringList seen;
    // The callback gets each value in argument order; only the first '=' separates, so "Sec=ond"
    // stays whole and "-pwd=" passes an empty string.
    const StartupSwitches s = CommandLine::parse({"-pwd=first", "-debug", "-PWD=Sec=ond", "-pwd="},
                                                 [&](const QString &p) { seen << p; });
    QCOMPARE(seen, (QStringList{"first", "Sec=ond", ""}));
    // The empty password counts too.
    QCOMPARE(s.passwordCount, 3);
    QVERIFY(s.doDebug);
}

void TestStartup::passwordsHiddenFromProcessList()
{
    // The argument vector as the process gets it: one block of strings.
    char block[] = "zubvantry\0-pwd=first\0-debug\0-PWD=Sec=ond\0-pwdx\0";
    // Offsets of each string in the block: "zubvantry" plus NUL gives 10, "-pwd=first" gives
    // 10+11=21, "-debug" gives 28 and "-PWD=Sec=ond" gives 41.
    char *argv[] = {block, block + 10, block + 21, block + 28, block + 41, nullptr};
    // Each value is cut off in place after its '='; "-pwdx" is no password switch and stays as it
    // is.
    CommandLine::hidePasswords(5, argv);
    QCOMPARE(QByteArray(argv[0]), QByteArray("zubvantry"));
    QCOMPARE(QByteArray(argv[1]), QByteArray("-pwd="));
    QCOMPARE(QByteArray(argv[2]), QByteArray("-debug"));
    QCOMPARE(QByteArray(argv[3]), QByteArray("-PWD="));
    QCOMPARE(QByteArray(argv[4]), QByteArray("-pwdx"));
    // The whole block is searched, so the value bytes must be overwritten, not just cut off by an
    // earlier NUL.
    QVERIFY(!QByteArray(block, sizeof block).contains("first"));
    QVERIFY(!QByteArray(block, sizeof block).contains("ond"));
}

void TestStartup::layouts_data()
{
    // Folder values in the order: layout, user settings, shared, documents,
    // temp, scratch parents (";"), user start-up, common start-up, key.
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("driveClass");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");

    // TEMP loses its trailing slash; shared settings come from the last XDG_CONFIG_DIRS entry
    // (/x/etc2) and the common start-up folder from the first (/x/etc1).
    const QStringList xdg{"XDG_CONFIG_HOME=/x/cfg", "XDG_CONFIG_DIRS=/x/etc1:/x/etc2", "TEMP=/x/temp/"};
    QTest::newRow("normal, XDG variables")
        << xdg << "/opt/zub/bin" << 1 << QStringList{}
        << QStringList{"0", "/x/cfg/Wordlark Vantry/", "/x/etc2/Wordlark Vantry/", "/home/u/Documents/Wordlark Vantry/",
                       "/x/temp", "/x/temp;/tmp", "/x/cfg/autostart", "/x/etc1/autostart", "0000ABCD"};
    // The runtime folder loses its trailing slash and comes first among the scratch parents; /tmp
    // ends every row and is not listed twice.
    QTest::newRow("normal, runtime folder first")
        << QStringList{"XDG_RUNTIME_DIR=/run/user/1000/", "TEMP=/x/temp"} << "/opt/zub/bin" << 1 << QStringList{}
        << QStringList{"0", "/home/u/.config/Wordlark Vantry/", "/etc/xdg/Wordlark Vantry/", "/home/u/Documents/Wordlark Vantry/",
                       "/x/temp", "/run/user/1000;/x/temp;/tmp", "/home/u/.config/autostart", "/etc/xdg/autostart", "0000ABCD"};
    // A relative XDG_CONFIG_HOME is ignored, and TMPDIR is used when TEMP is missing.
    QTest::newRow("normal, defaults")
        << QStringList{"XDG_CONFIG_HOME=relative", "TMPDIR=/x/tmpdir"} << "/opt/zub/bin" << 1 << QStringList{}
        << QStringList{"0", "/home/u/.config/Wordlark Vantry/", "/etc/xdg/Wordlark Vantry/", "/home/u/Documents/Wordlark Vantry/",
                       "/x/tmpdir", "/x/tmpdir;/tmp", "/home/u/.config/autostart", "/etc/xdg/autostart", "0000ABCD"};
    QTest::newRow("normal, no temp variable")
        << QStringList{} << "/opt/zub/bin" << 1 << QStringList{}
        << QStringList{"0", "/home/u/.config/Wordlark Vantry/", "/etc/xdg/Wordlark Vantry/", "/home/u/Documents/Wordlark Vantry/",
                       "/tmp", "/tmp", "/home/u/.config/autostart", "/etc/xdg/autostart", "0000ABCD"};
    // Portable: settings, documents and temp go into the program folder, and the shared and
    // start-up folders are empty.
    QTest::newRow("portable switch")
        << xdg << "/media/stick/zub" << 1 << QStringList{"-portable"}
        << QStringList{"1", "/media/stick/zub/", "", "/media/stick/zub/", "/media/stick/zub/",
                       "/media/stick/zub;/tmp", "", "", "0000ABCD"};
    // Drive class 2 makes the layout portable without any switch; class 3 in the next row does
    // not.
    QTest::newRow("removable drive")
        << xdg << "/media/stick/zub" << 2 << QStringList{}
        << QStringList{"1", "/media/stick/zub/", "", "/media/stick/zub/", "/media/stick/zub/",
                       "/media/stick/zub;/tmp", "", "", "0000ABCD"};
    QTest::newRow("network drive is not portable")
        << xdg << "/net/zub" << 3 << QStringList{}
        << QStringList{"0", "/x/cfg/Wordlark Vantry/", "/x/etc2/Wordlark Vantry/", "/home/u/Documents/Wordlark Vantry/",
                       "/x/temp", "/x/temp;/tmp", "/x/cfg/autostart", "/x/etc1/autostart", "0000ABCD"};
    // Data sits beside the program's App folder, and documents go on the mount point.
    QTest::newRow("PortableApps")
        << xdg << "/media/stick/PortableApps/ZubPortable/App/zub" << 1 << QStringList{"-portableApps"}
        << QStringList{"2", "/media/stick/PortableApps/ZubPortable/Data/", "", "/media/stick/Documents/Wordlark Vantry/",
                       "/media/stick/PortableApps/ZubPortable/Data/",
                       "/media/stick/PortableApps/ZubPortable/Data;/tmp", "", "", "0000ABCD"};
    const QStringList u3{"U3_DEVICE_SERIAL=0000000012345678XY", "U3_APP_DATA_PATH=/u3/data",
                         "U3_DEVICE_DOCUMENT_PATH=/u3/docs"};
    // The U3_ variables take precedence over -PortableApps, and the key comes from the serial
    // instead of the volume key.
    QTest::newRow("U3 before the portable switch")
        << u3 << "/media/stick/zub" << 1 << QStringList{"-PortableApps"}
        << QStringList{"3", "/u3/data", "", "/u3/docs/Wordlark Vantry/", "/u3/data", "/u3/data;/tmp",
                       "", "", "12345678"};
    // With this serial the volume key is kept; without a document path, documents stays empty.
    QTest::newRow("U3 with a short serial")
        << QStringList{"U3_DEVICE_SERIAL=123456789AB", "U3_APP_DATA_PATH=/u3/data"} << "/media/stick/zub" << 1
        << QStringList{}
        << QStringList{"3", "/u3/data", "", "", "/u3/data", "/u3/data;/tmp", "", "", "0000ABCD"};
}

void TestStartup::layouts()
{
    QFETCH(QStringList, env);
    QFETCH(QString, program);
    QFETCH(int, driveClass);
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);

    AppPaths::Input in;
    for (const QString &e : env)
        in.env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    in.programFolder = program;
    in.homeDir = QStringLiteral("/home/u");
    in.desktopDir = QStringLiteral("/home/u/Desktop");
    in.documentsDir = QStringLiteral("/home/u/Documents");
    in.programMountPoint = QStringLiteral("/media/stick/");
    in.programDriveClass = driveClass;
    in.programVolumeKey = QStringLiteral("0000ABCD");
    const StartupSwitches s = CommandLine::parse(args);
    in.switchPortable = s.portable;
    in.switchPortableApps = s.portableApps;

    const AppPaths p = AppPaths::compute(in);
    // Collected in the same order as the expected list.
    const QStringList got{QString::number(p.layout), p.userSettings, p.sharedSettings, p.documents, p.temp,
                          p.scratchParents.join(u';'), p.userStartup, p.commonStartup, p.codeKey};
    QCOMPARE(got, expected);
    QCOMPARE(p.doPortable, p.layout != AppPaths::Normal);
    QCOMPARE(p.doPortableApps, p.layout == AppPaths::PortableApps);
    QCOMPARE(p.doU3, p.layout == AppPaths::U3);
    // Outside the normal layout, the desktop is the user settings folder.
    if (p.layout == AppPaths::Normal)
        QCOMPARE(p.desktop, QStringLiteral("/home/u/Desktop"));
    else
        QCOMPARE(p.desktop, p.userSettings);
}

void TestStartup::createUserSettingsFolder()
{
    QTemporaryDir dir;
    AppPaths p;
    p.userSettings = dir.filePath(QStringLiteral("a/b/Wordlark Vantry/"));
    // Missing parent folders are created as well.
    p.createUserSettingsFolder();
    QVERIFY(QFileInfo(p.userSettings).isDir());

    // A file in the way: the folder cannot be created and stays unknown.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppPaths q;
    q.userSettings = dir.filePath(QStringLiteral("file/Wordlark Vantry/"));
    q.createUserSettingsFolder();
    // The path runs through a regular file, so creation fails and userSettings is cleared.
    QVERIFY(q.userSettings.isEmpty());
}

void TestStartup::blockDeviceClass_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("expected");
    QTest::newRow("partition of a removable disk") << "8:17" << int(DriveInfo::RemovableDrive);
    QTest::newRow("fixed disk") << "8:0" << int(DriveInfo::FixedDrive);
    QTest::newRow("partition of a fixed disk") << "8:1" << int(DriveInfo::FixedDrive);
    QTest::newRow("optical drive") << "11:0" << int(DriveInfo::RemovableDrive);
    QTest::newRow("memory card partition") << "179:1" << int(DriveInfo::RemovableDrive);
    QTest::newRow("unknown device") << "9:9" << int(DriveInfo::NotADrive);
}

void TestStartup::blockDeviceClass()
{
    QFETCH(QString, device);
    QFETCH(int, expected);
    // A small sysfs: sda fixed with sda1, sdb removable with sdb1, sr0.
    QTemporaryDir sys;
    // Writes a "removable" file holding the given flag when one is given, and an empty "partition"
    // marker for partitions.
    const auto mk = [&](const QString &dir, const QByteArray &removable, bool partition) {
        QDir().mkpath(sys.filePath(dir));
        if (!removable.isEmpty()) {
            QFile f(sys.filePath(dir + QStringLiteral("/removable")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(removable + "\n");
        }
        if (partition) {
            QFile f(sys.filePath(dir + QStringLiteral("/partition")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    };
    mk(QStringLiteral("devices/pci/sda"), "0", false);
    mk(QStringLiteral("devices/pci/sda/sda1"), QByteArray(), true);
    mk(QStringLiteral("devices/usb/sdb"), "1", false);
    mk(QStringLiteral("devices/usb/sdb/sdb1"), QByteArray(), true);
    mk(QStringLiteral("devices/ata/sr0"), "1", false);
    // mmcblk0 reports removable 0, yet its partition row expects a removable drive.
    mk(QStringLiteral("devices/mmc/mmcblk0"), "0", false);
    mk(QStringLiteral("devices/mmc/mmcblk0/mmcblk0p1"), QByteArray(), true);
    QDir().mkpath(sys.filePath(QStringLiteral("dev/block")));
    // Links under dev/block are named major:minor, and each points at its device folder.
    const auto link = [&](const char *dev, const char *target) {
        QVERIFY(QFile::link(sys.filePath(QString::fromLatin1(target)),
                            sys.filePath(QStringLiteral("dev/block/") + QString::fromLatin1(dev))));
    };
    link("8:0", "devices/pci/sda");
    link("8:1", "devices/pci/sda/sda1");
    link("8:17", "devices/usb/sdb/sdb1");
    link("11:0", "devices/ata/sr0");
    link("179:1", "devices/mmc/mmcblk0/mmcblk0p1");

    // "8:17" gives major 8 and minor 17; "9:9" has no link and expects NotADrive.
    const unsigned major = device.section(u':', 0, 0).toUInt();
    const unsigned minor = device.section(u':', 1).toUInt();
    // The fake root is passed in, so the real /sys is never read.
    QCOMPARE(int(DriveInfo::blockDeviceClass(sys.path(), major, minor)), expected);
}

void TestStartup::driveClassOfPaths()
{
    QTemporaryDir dir;
    // A path written as a network share is classed as a network drive.
    QCOMPARE(int(DriveInfo::driveClass(QStringLiteral("\\\\server\\share\\zub"))), int(DriveInfo::NetworkDrive));
    QCOMPARE(int(DriveInfo::driveClass(dir.filePath(QStringLiteral("missing/folder")))), int(DriveInfo::NotADrive));
    QVERIFY(DriveInfo::driveClass(dir.path()) != DriveInfo::NotADrive);
    QVERIFY(DriveInfo::isNetworkFileSystem(0x6969));      // NFS
    QVERIFY(DriveInfo::isNetworkFileSystem(0xFF534D42));  // CIFS
    QVERIFY(!DriveInfo::isNetworkFileSystem(0xEF53));     // ext4
    QVERIFY(DriveInfo::isOpticalFileSystem(0x9660));
    QVERIFY(DriveInfo::mountPoint(dir.path()).endsWith(u'/'));
    // chopped(1) removes the mount point's trailing '/', so a mount at "/" becomes "" and still
    // prefixes the path.
    QVERIFY(dir.path().startsWith(DriveInfo::mountPoint(dir.path()).chopped(1)));
}

void TestStartup::machineKey()
{
    QTemporaryDir dir;
    const QString key = DriveInfo::machineKey(dir.path());
    // Eight upper-case hex digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(key).hasMatch(), qPrintable(key));
    // Stable, and the same for a file not yet created on that file system.
    QCOMPARE(DriveInfo::machineKey(dir.filePath(QStringLiteral("not/yet"))), key);
    // Padded with zeros to eight digits.
    QCOMPARE(DriveInfo::hexKey(0xABCu), QStringLiteral("00000ABC"));
}

void TestStartup::closeQuestion_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("uiEnabled");
    QTest::addColumn<bool>("serviceRuns");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("serviceQueried");
    // The service is queried only when the question is on and the UI is enabled; otherwise the
    // callback must not run at all.
    QTest::newRow("service stopped") << true << true << false << true << true;
    QTest::newRow("service running") << true << true << true << false << true;
    QTest::newRow("question switched off") << false << true << false << false << false;
    QTest::newRow("not connected") << true << false << false << false << false;
}

void TestStartup::closeQuestion()
{
    QFETCH(bool, confirm);
    QFETCH(bool, uiEnabled);
    QFETCH(bool, serviceRuns);
    QFETCH(bool, asked);
    QFETCH(bool, serviceQueried);
    bool queried = false;
    QCOMPARE(CloseQuery::questionNeeded(confirm, uiEnabled, [&] { queried = true; return serviceRuns; }), asked);
    QCOMPARE(queried, serviceQueried);

    // The question stays on exactly while its check box is left clear.
    for (bool yes : {false, true}) {
        for (bool ticked : {false, true}) {
            const CloseQuery::Outcome o = CloseQuery::afterQuestion(yes, ticked);
            QCOMPARE(o.allowClose, yes);
            QCOMPARE(o.showCloseConfirm, !ticked);
        }
    }
}

void TestStartup::language_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("expected");
    // Locales map to 7, 9 and 12, and the C locale gives 0.
    QTest::newRow("German locale") << "de_DE" << QStringList{} << 7;
    QTest::newRow("English locale") << "en_GB" << QStringList{} << 9;
    QTest::newRow("French locale") << "fr_CA" << QStringList{} << 12;
    QTest::newRow("switch wins") << "de_DE" << QStringList{"-lang=9"} << 9;
    QTest::newRow("hex switch") << "en_US" << QStringList{"-lang=0C"} << 12;
    // A -lang value that is not hex falls back to the locale's number.
    QTest::newRow("bad switch keeps locale") << "de_AT" << QStringList{"-lang=zz"} << 7;
    QTest::newRow("C locale") << "C" << QStringList{} << 0;
}

void TestStartup::language()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, args);
    QFETCH(int, expected);
    QCOMPARE(startupLanguageNumber(QLocale(locale), CommandLine::parse(args).language), expected);
}

void TestStartup::serviceQueryFailsSafe()
{
    // No such unit (or no systemd at all): not running.
    QVERIFY(!ServiceStatus::serviceRuns(QStringLiteral("zub-no-such-unit-%1").arg(QCoreApplication::applicationPid())));
    // A name that looks like an option must also give "not running".
    QVERIFY(!ServiceStatus::serviceRuns(QStringLiteral("--all")));
    QVERIFY(!ServiceStatus::serviceRuns(QString()));
}

// No widgets are created here, so no QApplication is needed.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
