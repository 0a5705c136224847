/*
 * Tests for reading and writing the console's settings: the per-user config.ini, and the shared
 * copy that carries only the [Server] section. Each test builds a ConsoleSettings through make()
 * or by hand, points it at temporary folders, writes or plants files there, then checks either the
 * fields after read() or the files after write(). Secrets and the data module's shared client
 * password and forced MSSQL driver are process-wide, so init() and cleanup() reset them around
 * every test. The tests that switch users run their bodies through AsUser::run and skip unless the
 * process runs as root.
 */
#include "AnyDBDataU.h"
#include "ConsoleSettings.h"
#include "IniFile.h"
#include "Secrets.h"
#include "WindowGeometry.h"

#include "../AsUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Each slot runs between init() and cleanup(), so every test starts with empty folders and default
// secrets; the _data slots feed rows to the slot of the same name without the suffix.
class TestConsoleSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaultsWithoutFiles();
    void writeThenReadBack();
    void lowerCaseNames();
    void elevenColumnFile();
    void sharedCopyFallback_data();
    void sharedCopyFallback();
    void phrasesLocation_data();
    void phrasesLocation();
    void dpiScaling();
    void offScreenCentring_data();
    void offScreenCentring();
    void malformedValues_data();
    void malformedValues();
    void userData();
    void unwritableFiles();
    void secretsOverrides();
    void adminPasswordInMemory();
    void sharedCopyPublishesNetworkLocationsOnly_data();
    void sharedCopyPublishesNetworkLocationsOnly();
    void administratorsTakeTurnsOnTheSharedCopy();
    void sharedCopyErrorToldOnceWithFix();
    void windowsFileKeepsItsCharacters();
    void unreadableUserFileIsKept();

private:
    ConsoleSettings make() const;
    void writeFile(const QString &folder, const QByteArray &text) const;

    // Owned here: init() allocates a new directory and cleanup() deletes it, which removes every
    // file a test wrote before the next test starts.
    QTemporaryDir *m_dir = nullptr;
    QString m_user;
    QString m_shared;
};

// Resets the global secrets and the shared client password first, so a value read or set by an
// earlier test cannot leak into this one; only the per-user folder is created, and the shared
// folder is made by the tests that need it.
void TestConsoleSettings::init()
{
    Secrets::resetAll();
    TAnyDBData::setSharedClientPassword(QString());
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_user = m_dir->filePath(QStringLiteral("user/Wordlark Vantry/"));
    m_shared = m_dir->filePath(QStringLiteral("shared/Wordlark Vantry/"));
    QVERIFY(QDir().mkpath(m_user));
}

// The forced MSSQL driver is reset here as well as the password, because read() pushes the setting
// it read into the data module.
void TestConsoleSettings::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
    Secrets::resetAll();
    TAnyDBData::setSharedClientPassword(QString());
    TAnyDBData::setForcedMSSQLDriver(QString());
}

// The machine key is fixed, so a UserData value written in one test reads back in the same test;
// userData() relies on a different key failing to read it.
ConsoleSettings TestConsoleSettings::make() const
{
    ConsoleSettings s;
    s.setFolders(m_user, m_shared);
    s.setMachineKey(QStringLiteral("0A1B2C3D"));
    return s;
}

// Creates the folder if it is missing and replaces any config.ini there; a failed open fails the
// test but only returns from this helper, so the caller carries on.
void TestConsoleSettings::writeFile(const QString &folder, const QByteArray &text) const
{
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(QStringLiteral("config.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// With neither file present, read() falls back to defaults throughout, and the shared client
// password falls back to the built-in value.
void TestConsoleSettings::defaultsWithoutFiles()
{
    ConsoleSettings s = make();
    s.read(96);
    QCOMPARE(s.window.width, 718);
    QCOMPARE(s.window.height, 490);
    QVERIFY(!s.window.hasPosition);
    QVERIFY(!s.window.maximized);
    QVERIFY(s.LicenseDBLocation.isEmpty());
    QVERIFY(s.PhrasesDBLocation.isEmpty());
    QCOMPARE(s.DBDriver, 0);
    QCOMPARE(TAnyDBData::sharedClientPassword(), Secrets::defaultValue(Secrets::SharedClientPassword));
    QVERIFY(s.columns.types == ColumnLayout::defaults().types);
    QVERIFY(s.columns.widths == ColumnLayout::defaults().widths);
    QCOMPARE(s.sortColumn, 3);
    QVERIFY(s.sortAscending);
    QCOMPARE(s.updateMode, 1);
    QCOMPARE(s.lastCheck, QDate::currentDate());
    QCOMPARE(s.lastAppVerKTR, -1);
    QCOMPARE(s.useProxy, 2);
    QCOMPARE(s.proxyPort, 80);
    QCOMPARE(s.emailPort, 25);
    QVERIFY(s.showConfigConfirm && s.showCloseConfirm && !s.noPortCheck);
}

// Sets every field to a value other than its default, writes both copies, then reads them into a
// fresh object, so a field that is not stored or not loaded shows up as a mismatch.
void TestConsoleSettings::writeThenReadBack()
{
    ConsoleSettings s = make();
    s.read(96);
    s.LicenseDBLocation = QStringLiteral("db.example:/srv/zublicense.fdb");
    s.PhrasesDBLocation = QStringLiteral("db.example:/srv/zubphrases.fdb");
    s.StatsDBLocation = QStringLiteral("db.example:/srv/zubstats.fdb");
    s.AdminUserName = QStringLiteral("Jürgen");
    s.DBDriver = 3;
    s.DoOsAuth = true;
    s.ForceMSSQLDriver = QStringLiteral("ODBC Driver 17 for SQL Server");
    s.setSharedClientPassword(QStringLiteral("changed pw"));
    s.window = {96, false, true, 40, 30, 900, 700};
    s.columns.types = {0, 1, 2, 9, 4, 5, 7, 8, 6, 3, 10, 11};
    s.columns.visible[3] = false;
    s.columns.widths[9] = 321;
    s.sortColumn = 4;
    s.sortAscending = false;
    // The high bit is set on purpose: the read-back below expects only 2, so only the low part of
    // the update mode survives the round trip.
    s.updateMode = int(0x80000002u);
    s.autoInstall = true;
    s.lastCheck = QDate(2031, 12, 24);
    s.lastAppVer = 18000003;
    s.lastAppVerMac = 17000001;
    s.lastAppVerKTR = 5;
    s.useProxy = 1;
    s.proxyPort = 3128;
    s.proxyServer = QStringLiteral("proxy.lan");
    s.proxyUsername = QStringLiteral("pu");
    s.proxyPassword = QStringLiteral("proxy secret ü");
    s.doErrorEvent = s.doOutdatedEvent = true;
    s.emailAddress = QStringLiteral("ops@example.org");
    s.emailPort = 587;
    s.emailServer = QStringLiteral("mail.example.org");
    s.emailUsername = QStringLiteral("mu");
    s.emailAuth = true;
    s.emailPassword = QStringLiteral("mail secret");
    s.emailCAFile = QStringLiteral("/etc/site/mail-ca.pem");
    s.showConfigConfirm = false;
    s.showCloseConfirm = false;
    s.noPortCheck = true;
    QVERIFY2(s.write(), qPrintable(s.errorString()));

    // Per-user copy: owner only, no password in clear.
    QFile user(s.userFileName());
    // The per-user file must carry no group or other read or write bits, since it holds the stored
    // passwords, even though they are not in clear.
    QCOMPARE(user.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(user.open(QIODevice::ReadOnly));
    const QByteArray text = user.readAll();
    // Each plain-text secret must be absent from the raw bytes of the file, which proves the
    // passwords are stored in another form.
    for (const char *secret : {"proxy secret", "mail secret", "changed pw"})
        QVERIFY2(!text.contains(secret), secret);
    QVERIFY(text.contains("[EMail]"));

    // Shared copy: the connection only.
    const IniFile shared(s.sharedFileName());
    QVERIFY(shared.existed());
    // The shared copy is reduced to [Server] with the location and forced driver; AdminUser and
    // UserData are checked for absence because they belong to one user only.
    QCOMPARE(shared.sections(), QStringList{QStringLiteral("Server")});
    QCOMPARE(shared.readString("Server", "Location"), s.LicenseDBLocation);
    QCOMPARE(shared.readString("Server", "ForceMSSQLDriver"), s.ForceMSSQLDriver);
    QVERIFY(!shared.hasKey("Server", "AdminUser"));
    QVERIFY(!shared.hasKey("Server", "UserData"));

    // Cleared before reading, so the equality checked below can only come from what read() loaded
    // from the file.
    TAnyDBData::setSharedClientPassword(QString());
    ConsoleSettings r = make();
    r.read(96);
    QCOMPARE(r.LicenseDBLocation, s.LicenseDBLocation);
    QCOMPARE(r.PhrasesDBLocation, s.PhrasesDBLocation);
    QCOMPARE(r.StatsDBLocation, s.StatsDBLocation);
    QCOMPARE(r.AdminUserName, s.AdminUserName);
    QCOMPARE(r.DBDriver, 3);
    QVERIFY(r.DoOsAuth);
    QCOMPARE(r.ForceMSSQLDriver, s.ForceMSSQLDriver);
    // The data module's driver choice follows the setting that was read.
    QCOMPARE(TAnyDBData::forcedMSSQLDriver(), s.ForceMSSQLDriver);
    QCOMPARE(TAnyDBData::sharedClientPassword(), QStringLiteral("changed pw"));
    QVERIFY(r.window.hasPosition);
    QCOMPARE(QRect(r.window.left, r.window.top, r.window.width, r.window.height), QRect(40, 30, 900, 700));
    QVERIFY(r.columns.types == s.columns.types);
    QVERIFY(r.columns.visible == s.columns.visible);
    QVERIFY(r.columns.widths == s.columns.widths);
    QCOMPARE(r.sortColumn, 4);
    QVERIFY(!r.sortAscending);
    QCOMPARE(r.updateMode, 2);
    QVERIFY(r.autoInstall);
    QCOMPARE(r.lastCheck, QDate(2031, 12, 24));
    QCOMPARE(r.lastAppVer, 18000003);
    QCOMPARE(r.lastAppVerMac, 17000001);
    QCOMPARE(r.lastAppVerKTR, 5);
    QCOMPARE(r.useProxy, 1);
    QCOMPARE(r.proxyPort, 3128);
    QCOMPARE(r.proxyServer, s.proxyServer);
    QCOMPARE(r.proxyUsername, s.proxyUsername);
    QCOMPARE(r.proxyPassword, s.proxyPassword);
    // doUpdateEvent was never set above and must stay false, which shows the three event flags are
    // stored separately.
    QVERIFY(r.doErrorEvent && !r.doUpdateEvent && r.doOutdatedEvent);
    QCOMPARE(r.emailAddress, s.emailAddress);
    QCOMPARE(r.emailPort, 587);
    QCOMPARE(r.emailServer, s.emailServer);
    QCOMPARE(r.emailUsername, s.emailUsername);
    QVERIFY(r.emailAuth);
    QCOMPARE(r.emailPassword, s.emailPassword);
    QCOMPARE(r.emailCAFile, s.emailCAFile);
    QVERIFY(!r.showConfigConfirm && !r.showCloseConfirm && r.noPortCheck);
}

void TestConsoleSettings::lowerCaseNames()
{
    // Section and key names in odd letter case must still be found, whether all lower or all
    // upper.
    writeFile(m_user,
              "[server]\r\nlocation=srv:/data/zublicense.fdb\r\ndriver=0\r\nosauth=1\r\n"
              "[ui]\r\ndpi=96\r\nleft=10\r\ntop=20\r\nwidth=800\r\nheight=600\r\nmaximized=1\r\n"
              "[sortoptions]\r\ncolumn=4\r\ndirection=0\r\n"
              "[email]\r\naddress=a@b.c\r\nport=465\r\n"
              "[DIALOGS]\r\nSHOWCLOSECONFIRM=0\r\n");
    ConsoleSettings s = make();
    s.read(96);
    QCOMPARE(s.LicenseDBLocation, QStringLiteral("srv:/data/zublicense.fdb"));
    // The phrases location is not in the file; it is derived from the license location by
    // replacing the file name, so zublicense.fdb becomes zubphrases.mdf.
    QCOMPARE(s.PhrasesDBLocation, QStringLiteral("srv:/data/zubphrases.mdf"));
    QVERIFY(s.DoOsAuth);
    QVERIFY(s.window.maximized);
    QCOMPARE(s.window.width, 800);
    QCOMPARE(s.window.top, 20);
    QCOMPARE(s.sortColumn, 4);
    QVERIFY(!s.sortAscending);
    QCOMPARE(s.emailAddress, QStringLiteral("a@b.c"));
    QCOMPARE(s.emailPort, 465);
    QVERIFY(!s.showCloseConfirm);

    // Written back under the spelling found, then read again.
    QVERIFY(s.write());
    ConsoleSettings r = make();
    r.read(96);
    QCOMPARE(r.emailAddress, QStringLiteral("a@b.c"));
    QCOMPARE(r.LicenseDBLocation, s.LicenseDBLocation);
    QVERIFY(!r.showCloseConfirm);
}

void TestConsoleSettings::elevenColumnFile()
{
    // Written by a version without the private-folder column: types 0..10,
    // where today's types from 3 on were one lower.
    QByteArray ui = "[UI]\nDPI=96\n";
    // Position i of the old file held oldTypes[i]; the widths and the hidden flag at old position
    // 5 are keyed to those positions.
    const int oldTypes[11] = {0, 1, 3, 8, 4, 6, 7, 5, 2, 9, 10};
    const int oldWidths[11] = {65, 65, 210, 190, 100, 91, 92, 51, 101, 121, 0};
    for (int i = 0; i < 11; ++i) {
        ui += "ColumnType" + QByteArray::number(i) + "=" + QByteArray::number(oldTypes[i]) + "\n";
        ui += "ColumnVisible" + QByteArray::number(i) + "=" + (i == 5 ? "0" : "1") + "\n";
        ui += "Column" + QByteArray::number(i) + "=" + QByteArray::number(oldWidths[i]) + "\n";
    }
    writeFile(m_user, ui + "[SortOptions]\nColumn=2\n");
    ConsoleSettings s = make();
    s.read(96);
    QVERIFY(s.oldColumnFile);
    // Worked mapping: each old type from 2 on is raised by one (old 2 to 3, old 3 to 4, old 8 to
    // 9, old 10 to 11), and the new type 2 is inserted at position 2, so the old order 0,1,3,8,...
    // becomes 0,1,2,4,9,....
    const std::array<int, 12> types{0, 1, 2, 4, 9, 5, 7, 8, 6, 3, 10, 11};
    QVERIFY(s.columns.types == types);
    QVERIFY(s.columns.visible[2]);
    // The inserted column is visible with a width of 65, and widths and visibility are indexed by
    // type, not by position.
    QCOMPARE(s.columns.widths[2], 65);
    QCOMPARE(s.columns.widths[4], 210); // client, formerly at position 2
    QCOMPARE(s.columns.widths[9], 190); // status
    QCOMPARE(s.columns.widths[3], 101); // IP
    // Old position 5 held old type 6, which is type 7 today, so the hidden flag moves with it.
    QVERIFY(!s.columns.visible[7]);     // time saved was hidden at old position 5
    QVERIFY(!s.columns.visible[11]);
    QCOMPARE(s.columns.widths[11], 0);
    // The saved sort column 2 is shifted like a type and read back as 3.
    QCOMPARE(s.sortColumn, 3);
}

void TestConsoleSettings::sharedCopyFallback_data()
{
    QTest::addColumn<QByteArray>("userCopy"); // empty: no per-user copy
    QTest::addColumn<QString>("forcedDriver");
    // First row: the per-user copy has no Location, so the [Server] values come from the shared
    // copy, but its own forced driver wins over the shared one.
    QTest::newRow("per-user copy without location")
        << QByteArray("[UI]\nWidth=800\n[Server]\nForceMSSQLDriver=mine\nAdminUser=local\n") << "mine";
    QTest::newRow("no per-user copy") << QByteArray() << "shared driver";
}

void TestConsoleSettings::sharedCopyFallback()
{
    QFETCH(QByteArray, userCopy);
    QFETCH(QString, forcedDriver);
    if (!userCopy.isEmpty())
        writeFile(m_user, userCopy);
    writeFile(m_shared, "[Server]\nLocation=host:zublicense\nStatsLocation=host:zubstats\n"
                        "Driver=1\nOSAuth=1\nForceMSSQLDriver=shared driver\n");
    ConsoleSettings s = make();
    s.read(96);
    QCOMPARE(s.LicenseDBLocation, QStringLiteral("host:zublicense"));
    QCOMPARE(s.PhrasesDBLocation, QStringLiteral("host:zubphrases"));
    QCOMPARE(s.StatsDBLocation, QStringLiteral("host:zubstats"));
    QCOMPARE(s.DBDriver, 1);
    QVERIFY(s.DoOsAuth);
    QCOMPARE(s.ForceMSSQLDriver, forcedDriver);
    // Whichever row runs, the administrator name is never taken from the shared copy.
    QVERIFY(s.AdminUserName.isEmpty()); // the shared copy has none
}

void TestConsoleSettings::phrasesLocation_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("phrases");
    // Only the last name component changes, after a backslash, colon or slash; a name with no
    // extension keeps none, and one without any separator is used unchanged.
    QTest::newRow("server and name") << "sqlhost\\INST:zublicense" << "sqlhost\\INST:zubphrases";
    QTest::newRow("slash path") << "fbhost:/srv/db/zublicense.fdb" << "fbhost:/srv/db/zubphrases.mdf";
    QTest::newRow("drive path") << "C:\\Data\\zublicense.fdb" << "C:\\Data\\zubphrases.mdf";
    QTest::newRow("no separator") << "zublicense" << "zublicense";
}

void TestConsoleSettings::phrasesLocation()
{
    QFETCH(QString, location);
    QFETCH(QString, phrases);
    writeFile(m_user, "[Server]\nLocation=" + location.toUtf8() + "\n");
    ConsoleSettings s = make();
    s.read(96);
    QCOMPARE(s.PhrasesDBLocation, phrases);
}

void TestConsoleSettings::dpiScaling()
{
    writeFile(m_user, "[UI]\nDPI=96\nLeft=100\nTop=50\nWidth=800\nHeight=600\n"
                      "ColumnType4=9\nColumnVisible4=1\nColumn4=200\n");
    ConsoleSettings s = make();
    s.read(144);
    // Stored at 96 dpi and read at 144, every value is multiplied by 144/96: left 100 becomes 150,
    // top 50 becomes 75, and 800 by 600 becomes 1200 by 900.
    QCOMPARE(QRect(s.window.left, s.window.top, s.window.width, s.window.height), QRect(150, 75, 1200, 900));
    // The column width 200 stored for type 9 at 96 dpi becomes 300 at 144 dpi.
    QCOMPARE(s.columns.widths[9], 300);
    // A default width is also given at 96 dpi, so it is scaled by the same 1.5.
    QCOMPARE(s.columns.widths[0], 97); // a default width, scaled from 96 dpi

    // Below the minimum size (555 x 490 at 96 dpi, scaled).
    writeFile(m_user, "[UI]\nDPI=144\nWidth=300\nHeight=300\n");
    s.read(144);
    // The requested 300 by 300 is raised to the minimum; the width is compared through scale() so
    // the test does not depend on how 555 times 1.5 is rounded.
    QCOMPARE(s.window.width, WindowGeometry::scale(555, 144));
    // The minimum height 490 at 96 dpi scales to exactly 735 at 144 dpi.
    QCOMPARE(s.window.height, 735);
}

void TestConsoleSettings::offScreenCentring_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("expected");
    const QRect desktop(0, 0, 1920, 1080);
    QTest::newRow("on screen") << QRect(100, 100, 718, 490) << QRect(100, 100, 718, 490);
    // A window that overlaps the desktop at all keeps its position, even if most of it lies
    // outside.
    QTest::newRow("partly on screen") << QRect(1800, 1000, 718, 490) << QRect(1800, 1000, 718, 490);
    // Centring on the 1920 by 1080 desktop: left is (1920 - 718) / 2 = 601 and top is (1080 - 490)
    // / 2 = 295.
    QTest::newRow("right of every screen") << QRect(3000, 100, 718, 490) << QRect(601, 295, 718, 490);
    // Same rule for an 800 by 500 window: (1920 - 800) / 2 = 560 and (1080 - 500) / 2 = 290; the
    // size is kept.
    QTest::newRow("above the desktop") << QRect(0, -600, 800, 500) << QRect(560, 290, 800, 500);
}

void TestConsoleSettings::offScreenCentring()
{
    QFETCH(QRect, window);
    QFETCH(QRect, expected);
    QCOMPARE(WindowGeometry::centredIfOffScreen(window, QRect(0, 0, 1920, 1080)), expected);
}

void TestConsoleSettings::malformedValues_data()
{
    QTest::addColumn<QByteArray>("file");
    // The explicit length of 16 keeps the leading zero byte in the data instead of ending the
    // string there.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[\x01]=\n\n[UI\nDPI", 16);
    // Each value here is out of range or not a number; the checks below expect defaults for all of
    // them and a read that raises no error.
    QTest::newRow("bad numbers") << QByteArray("[UI]\nDPI=0\nWidth=abc\nColumnType0=zz\n[Server]\nDriver=77\n"
                                               "UserData=XYZ\n[Proxy]\nPassword=0102\n[SortOptions]\nColumn=-5\n");
    // A type above 11 and a type given twice both make the layout invalid, so the whole column
    // layout falls back to the defaults.
    QTest::newRow("column type out of range") << QByteArray("[UI]\nColumnType0=99\nColumnType11=11\n");
    QTest::newRow("column type twice") << QByteArray("[UI]\nColumnType0=4\nColumnType11=11\n");
    QTest::newRow("negative dpi") << QByteArray("[UI]\nDPI=-96\nWidth=1000\n");
}

void TestConsoleSettings::malformedValues()
{
    QFETCH(QByteArray, file);
    writeFile(m_user, file);
    ConsoleSettings s = make();
    s.read(96);
    // Whatever the file held, the layout after read() must pass its own check, and write() must
    // still succeed afterwards.
    QVERIFY(s.columns.isValid());
    QVERIFY(s.columns.types == ColumnLayout::defaults().types);
    QVERIFY(s.window.width >= 555);
    QCOMPARE(s.DBDriver, 0);
    QVERIFY(s.sortColumn >= 0 && s.sortColumn < 12);
    // A UserData value that cannot be read leaves the built-in shared client password in place,
    // and a broken proxy password leaves the field empty.
    QCOMPARE(TAnyDBData::sharedClientPassword(), Secrets::defaultValue(Secrets::SharedClientPassword));
    QVERIFY(s.proxyPassword.isEmpty());
    QVERIFY(s.write());
}

// The stored password is the data module's: the one value that every
// creation, grant and open of the shared client login uses.
void TestConsoleSettings::userData()
{
    ConsoleSettings s = make();
    s.setSharedClientPassword(QStringLiteral("n€w pass")); // as the "-pwd=" switch does
    // writeUserData() stores only the UserData key into the per-user file, without a full write().
    QVERIFY(s.writeUserData());
    const QString stored = IniFile(s.userFileName()).readString("Server", "UserData");
    QVERIFY(!stored.isEmpty());
    // The stored form must not hold the readable part of the password.
    QVERIFY(!stored.contains(QStringLiteral("pass")));

    TAnyDBData::setSharedClientPassword(QString());
    ConsoleSettings r = make();
    r.read(96);
    QCOMPARE(TAnyDBData::sharedClientPassword(), QStringLiteral("n€w pass"));

    // Another machine key cannot read it: the built-in password applies.
    ConsoleSettings other;
    other.setFolders(m_user, m_shared);
    other.setMachineKey(QStringLiteral("FFFF0000"));
    other.read(96);
    QCOMPARE(TAnyDBData::sharedClientPassword(), Secrets::defaultValue(Secrets::SharedClientPassword));

    // The built-in password is stored as an empty value.
    r.setSharedClientPassword(Secrets::value(Secrets::SharedClientPassword));
    QVERIFY(r.writeUserData());
    const IniFile after(r.userFileName());
    QVERIFY(after.hasKey("Server", "UserData"));
    QVERIFY(after.readString("Server", "UserData").isEmpty());
}

// Folders that cannot hold a file (a file stands in their place, which
// stops root as well as a user without rights).
void TestConsoleSettings::unwritableFiles()
{
    // A plain file named like the parent folder makes every path under it impossible to create,
    // whatever the rights of the running user.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // No machine key is set here; the test only looks at write failures.
    ConsoleSettings s;
    s.setFolders(blocker + QStringLiteral("/user/"), blocker + QStringLiteral("/shared/"));
    s.read(96);
    s.LicenseDBLocation = QStringLiteral("srv:zublicense");

    // The shared copy stays silent, but says why for the trace.
    QVERIFY(!s.writeSharedCopy());
    QVERIFY2(s.errorString().contains(blocker + QStringLiteral("/shared/")), qPrintable(s.errorString()));

    // The per-user copy: told once, naming the file and the reason.
    QVERIFY(!s.write());
    // The user-facing message is the file name, a colon and a space, then a reason that is not
    // empty; taking it clears it, so a second take returns nothing.
    const QString told = s.takeUserFileError();
    QVERIFY2(told.startsWith(s.userFileName() + QStringLiteral(": ")) && told.size() > s.userFileName().size() + 2,
             qPrintable(told));
    QVERIFY(s.takeUserFileError().isEmpty());
    // A later writeUserData() failure sets errorString() but does not queue a second message for
    // the user.
    QVERIFY(!s.writeUserData());
    QVERIFY(!s.errorString().isEmpty());
    QVERIFY(s.takeUserFileError().isEmpty());

    // Writable folders: nothing to tell.
    ConsoleSettings fine = make();
    QVERIFY(fine.write());
    QVERIFY(fine.takeUserFileError().isEmpty());

    // The portable layouts have no shared copy: nothing failed.
    ConsoleSettings portable;
    portable.setFolders(m_user, QString());
    QVERIFY(portable.writeSharedCopy());
}

void TestConsoleSettings::secretsOverrides()
{
    ConsoleSettings s = make();
    s.read(96);
    // Overrides of secrets set at runtime are stored in the per-user file, but none of them
    // appears there as plain text.
    Secrets::setValue(Secrets::SettingsKey, QStringLiteral("another settings key"));
    Secrets::setValue(Secrets::SQLiteFilePassword, QStringLiteral("file pw override"));
    s.proxyPassword = QStringLiteral("proxy pw");
    QVERIFY(s.write());
    QFile f(s.userFileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(!text.contains("another settings key"));
    QVERIFY(!text.contains("file pw override"));
    // A secret still at its default is not written at all, not even under its key name.
    QVERIFY(!text.contains("FirebirdSysdbaPassword")); // defaults are not written

    Secrets::resetAll();
    ConsoleSettings r = make();
    r.read(96);
    // After the global reset only the file can supply these values, so read() restores the
    // overrides and leaves the untouched secret at its default.
    QCOMPARE(Secrets::value(Secrets::SettingsKey), QStringLiteral("another settings key"));
    QCOMPARE(Secrets::value(Secrets::SQLiteFilePassword), QStringLiteral("file pw override"));
    QCOMPARE(Secrets::value(Secrets::FirebirdSysdbaPassword), Secrets::defaultValue(Secrets::FirebirdSysdbaPassword));
    QCOMPARE(r.proxyPassword, QStringLiteral("proxy pw"));
}

void TestConsoleSettings::adminPasswordInMemory()
{
    ConsoleSettings s;
    QVERIFY(s.adminPassword().isEmpty());
    s.setAdminPassword(QStringLiteral("sa pässword"));
    QCOMPARE(s.adminPassword(), QStringLiteral("sa pässword"));
    s.setAdminPassword(QString());
    QVERIFY(s.adminPassword().isEmpty());
}

namespace {

// Local users and the administrators' group for the shared copy tests.
constexpr uid_t Anna = 4201, Ben = 4202, Carl = 4203;
// Numeric ids that are not looked up by name; the tests give these users and this group to
// AsUser::run directly.
constexpr gid_t Admins = 4300;
constexpr uid_t Nobody = 65534;

// Returns the permission and special bits (setgid included), or 0 when stat fails, which no
// expected mode below can equal; the group is written only if a pointer is given.
mode_t fileMode(const QString &path, gid_t *group = nullptr)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    if (group)
        *group = st.st_gid;
    return st.st_mode & 07777;
}

// The shared settings folder as the package makes it: root's, the
// administrators' group, setgid, 2775.
bool makeSharedFolder(const QString &folder)
{
    // Owner root and group Admins with setgid, so new files in the folder take the Admins group;
    // this needs root.
    const QByteArray name = QFile::encodeName(QDir::cleanPath(folder));
    return QDir().mkpath(folder) && ::chown(name.constData(), 0, Admins) == 0
        && ::chmod(name.constData(), 02775) == 0;
}

} // namespace

void TestConsoleSettings::sharedCopyPublishesNetworkLocationsOnly_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("stats");
    QTest::addColumn<bool>("published");
    const QString home = QStringLiteral("/home/anna/.local/share/Wordlark Vantry/db/");
    // A license database in one user's home is never published, and neither is a server license
    // database whose statistics are local.
    QTest::newRow("embedded default") << home + "zublicense.fdb" << home + "zubstats.fdb" << false;
    QTest::newRow("server, local statistics") << "fb:zublicense" << home + "zubstats.fdb" << false;
    QTest::newRow("server") << "fb:/srv/zublicense.fdb" << "fb:/srv/zubstats.fdb" << true;
    // An empty statistics location still allows the SQL Server instance to be published.
    QTest::newRow("SQL Server instance") << "SRV\\SQLEXPRESS:zublicense" << QString() << true;
}

// The shared copy tells network clients where the databases are: files in
// one user's home never go there, and an older copy stays as it was.
void TestConsoleSettings::sharedCopyPublishesNetworkLocationsOnly()
{
    QFETCH(QString, location);
    QFETCH(QString, stats);
    QFETCH(bool, published);
    // An older shared copy is planted first, so a refused publication shows as that old location
    // still being there.
    writeFile(m_shared, "[Server]\r\nLocation=other:zublicense\r\n");
    ConsoleSettings s = make();
    s.read(96);
    s.LicenseDBLocation = location;
    s.PhrasesDBLocation = ServerSection::derivePhrasesLocation(location);
    s.StatsDBLocation = stats;
    // writeSharedCopy() returns true whether or not the location was published; only the file
    // content tells the two apart.
    QVERIFY(s.writeSharedCopy());
    QVERIFY(s.write());
    const IniFile shared(s.sharedFileName());
    QCOMPARE(shared.readString("Server", "Location"), published ? location : QStringLiteral("other:zublicense"));
    QCOMPARE(shared.readString("Server", "StatsLocation"), published ? stats : QString());
}

// Two administrators write the shared copy one after the other, and the
// connect service (an unprivileged user of its own) reads it: the file is
// group-writable, belongs to the folder's group and is readable by others.
void TestConsoleSettings::administratorsTakeTurnsOnTheSharedCopy()
{
    if (!AsUser::available())
        QSKIP("switching users needs root");
    // The temporary folder is opened to others so that users switched to can reach the folders
    // below it.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    QVERIFY(makeSharedFolder(m_shared));
    const QString file = QDir(m_shared).filePath(QStringLiteral("config.ini"));
    const auto writeAs = [this](uid_t user, const QString &location) {
        // Runs the body as the given user with Admins as an extra group; the body's return value
        // becomes exitCode and the text it sets becomes text.
        return AsUser::run({user, user, {Admins}}, [&](QString *text) {
            ConsoleSettings s;
            s.setFolders(QString(), m_shared); // the shared copy alone
            s.LicenseDBLocation = location;
            s.PhrasesDBLocation = ServerSection::derivePhrasesLocation(location);
            const bool ok = s.writeSharedCopy();
            *text = s.errorString();
            return ok ? 0 : 1;
        });
    };
    AsUser::Outcome o = writeAs(Anna, QStringLiteral("fb:/srv/anna/zublicense.fdb"));
    QVERIFY2(o.exitCode == 0, qPrintable(o.text));
    gid_t group = 0;
    // After the first write the file is 0664 and in the Admins group, so the next administrator
    // can write it and others can read it.
    QCOMPARE(int(fileMode(file, &group)), 0664);
    QCOMPARE(group, Admins);

    // A second administrator who does not own the file must be able to replace it, and mode and
    // group must stay the same.
    o = writeAs(Ben, QStringLiteral("fb:/srv/ben/zublicense.fdb"));
    QVERIFY2(o.exitCode == 0, qPrintable(o.text));
    QCOMPARE(int(fileMode(file, &group)), 0664);
    QCOMPARE(group, Admins);

    // The service's reading, as a user in no group.
    o = AsUser::run({Nobody, Nobody, {}}, [&file](QString *text) {
        // readFile() returns nothing when the file cannot be read; exit code 1 reports that case.
        const std::optional<ServerSection> s = ServerSection::readFile(file);
        if (!s)
            return 1;
        *text = s->location;
        return 0;
    });
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.text, QStringLiteral("fb:/srv/ben/zublicense.fdb"));
}

// A user outside the administrators' group cannot write the shared copy:
// the copy stays as it was, and the user is told once, with the commands
// that let him in.
void TestConsoleSettings::sharedCopyErrorToldOnceWithFix()
{
    if (!AsUser::available())
        QSKIP("switching users needs root");
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    QVERIFY(makeSharedFolder(m_shared));
    writeFile(m_shared, "[Server]\r\nLocation=fb:zublicense\r\n");
    // The user has no extra groups, so the setgid folder and the 0664 file both refuse the write.
    const AsUser::Outcome o = AsUser::run({Carl, Carl, {}}, [this](QString *text) {
        ConsoleSettings s;
        s.setFolders(QString(), m_shared);
        s.LicenseDBLocation = QStringLiteral("fb:/srv/carl/zublicense.fdb");
        if (s.writeSharedCopy())
            return 1;
        *text = s.takeSharedCopyError();
        // A second failed attempt must queue no new message: the user is told only once per
        // object.
        if (s.writeSharedCopy() || !s.takeSharedCopyError().isEmpty())
            return 2; // told once
        return 0;
    });
    QCOMPARE(o.exitCode, 0);
    const QString folder = QDir::cleanPath(m_shared);
    // The message quotes the cleaned folder path and names the group to create the folder with,
    // the usermod line that adds the user, and the chmod for the existing file.
    QVERIFY2(o.text.contains(QStringLiteral("sudo install -d -g zubvantry -m 2775 '%1'").arg(folder)),
             qPrintable(o.text));
    QVERIFY2(o.text.contains(QStringLiteral("sudo usermod -aG zubvantry")), qPrintable(o.text));
    QVERIFY2(o.text.contains(QStringLiteral("sudo chmod 664 '%1/config.ini'").arg(folder)), qPrintable(o.text));
    QCOMPARE(IniFile(QDir(m_shared).filePath("config.ini")).readString("Server", "Location"),
             QStringLiteral("fb:zublicense"));

    // Without the folder (no package) the same commands make it.
    ConsoleSettings blocked = make();
    // Without a folder, the blocker file makes it impossible to create, so the message must give
    // the commands that create the group and folder.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QFile blockerFile(blocker); // a file where a folder would be: stops root too
    QVERIFY(blockerFile.open(QIODevice::WriteOnly));
    blockerFile.close();
    blocked.setFolders(m_user, blocker + QStringLiteral("/Wordlark Vantry/"));
    blocked.LicenseDBLocation = QStringLiteral("fb:zublicense");
    QVERIFY(!blocked.writeSharedCopy());
    const QString told = blocked.takeSharedCopyError();
    QVERIFY2(told.contains(QStringLiteral("sudo groupadd -f --system zubvantry")), qPrintable(told));
    // There is no file to fix here, so the chmod line must not appear.
    QVERIFY2(!told.contains(QStringLiteral("chmod 664")), qPrintable(told));
}

// A per-user copy of the Windows edition (Windows-1252) keeps its
// characters through a read and a write.
void TestConsoleSettings::windowsFileKeepsItsCharacters()
{
    // The bytes are single-byte Windows-1252 text, not UTF-8; read() must turn them into the
    // strings compared below.
    writeFile(m_user, "[Server]\r\nLocation=srv:zublicense\r\nAdminUser=J\xfcrgen\r\n"
                      "[EMail]\r\nServer=m\xe4il.example\r\n"
                      "Address=b\xfcro@example.org\r\n[Proxy]\r\nUsername=\x80uro\r\n");
    ConsoleSettings s = make();
    s.read(96);
    QCOMPARE(s.AdminUserName, QString::fromUtf8("Jürgen"));
    QCOMPARE(s.emailServer, QString::fromUtf8("mäil.example"));
    QCOMPARE(s.emailAddress, QString::fromUtf8("büro@example.org"));
    QCOMPARE(s.proxyUsername, QString::fromUtf8("€uro"));
    // The write and the second read must keep the same characters.
    QVERIFY(s.write());
    ConsoleSettings back = make();
    back.read(96);
    QCOMPARE(back.AdminUserName, QString::fromUtf8("Jürgen"));
    QCOMPARE(back.emailAddress, QString::fromUtf8("büro@example.org"));
    QCOMPARE(back.proxyUsername, QString::fromUtf8("€uro"));
}

// A per-user copy that cannot be read is not written over (it would lose
// every key this run did not know), and the user hears why.
void TestConsoleSettings::unreadableUserFileIsKept()
{
    if (!AsUser::available())
        QSKIP("switching users needs root");
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    const QByteArray original("[Server]\r\nLocation=srv:zublicense\r\n[EMail]\r\nServer=mail.example\r\n");
    writeFile(m_user, original);
    const QString file = QDir(m_user).filePath(QStringLiteral("config.ini"));
    // Ownership is handed to the switched user for the file, its folder and the folder above, so
    // only the file's own mode stops the read.
    for (const QString &path : {file, QDir::cleanPath(m_user), m_dir->filePath(QStringLiteral("user"))})
        QVERIFY(::chown(QFile::encodeName(path).constData(), Anna, Anna) == 0);
    // Mode 0200 lets the owner write the file but not read it.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0200) == 0);

    // The body returns 1 if write() succeeds, since a successful write would mean the unread keys
    // were replaced.
    const AsUser::Outcome o = AsUser::run({Anna, Anna, {}}, [this](QString *text) {
        ConsoleSettings s;
        s.setFolders(m_user, QString());
        s.read(96);
        s.emailServer = QStringLiteral("changed.example");
        if (s.write())
            return 1;
        *text = s.takeUserFileError();
        return 0;
    });
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.text.contains(QLatin1String("could not be read")), qPrintable(o.text));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file must keep its original bytes exactly, the unchanged email server included.
    QCOMPARE(f.readAll(), original);
}

QTEST_GUILESS_MAIN(TestConsoleSettings)
#include "tst_consolesettings.moc"
