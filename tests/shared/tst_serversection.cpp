/*
 * Unit tests for ServerSection, which turns the Server section of an IniFile into typed fields and
 * back. read and readFile take one file; readConsole merges a per-user copy with a shared copy and
 * drops locations that only one computer's user can open; writeShared and writeUser store the
 * fields. Helpers for the derived phrases location, the shared config path under XDG_CONFIG_DIRS
 * and the network check are tested through table rows.
 */
#include "IniFile.h"
#include "ServerSection.h"

#include <QTemporaryDir>
#include <QTest>

class TestServerSection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsKeysWithDefaults();
    void missingFileGivesNothing();
    void consoleFallsBackToSharedCopy();
    void derivedPhrasesLocation_data();
    void derivedPhrasesLocation();
    void sharedFolder_data();
    void sharedFolder();
    void sharedCopyKeys();
    void networkLocations_data();
    void networkLocations();
    void personalLocationsAreNotAdopted_data();
    void personalLocationsAreNotAdopted();
};

void TestServerSection::readsKeysWithDefaults()
{
    IniFile ini;
    // Lowercase section and key names still fill every field, and DRIVER and osauth become 3 and
    // true.
    ini.parse("[server]\nlocation=SRV:zublicense\nDRIVER=3\nosauth=1\nPhrasesLocation=SRV:p\n"
              "StatsLocation=SRV:s\nAdminUser=adm\nForceMSSQLDriver=ODBC Driver 17\n");
    const ServerSection s = ServerSection::read(ini);
    QCOMPARE(s.location, QString("SRV:zublicense"));
    QCOMPARE(s.phrasesLocation, QString("SRV:p"));
    QCOMPARE(s.statsLocation, QString("SRV:s"));
    QCOMPARE(s.adminUser, QString("adm"));
    QCOMPARE(s.forceMSSQLDriver, QString("ODBC Driver 17"));
    QCOMPARE(s.driver, 3);
    QCOMPARE(s.osAuth, true);

    IniFile odd;
    odd.parse("[Server]\nDriver=abc\nOSAuth=yes\n");
    // Values that do not parse leave the defaults, so the result equals a default-built
    // ServerSection.
    QCOMPARE(ServerSection::read(odd), ServerSection());
}

void TestServerSection::missingFileGivesNothing()
{
    QTemporaryDir dir;
    // readFile gives an empty optional both for a missing file and for a path that is a folder.
    QVERIFY(!ServerSection::readFile(dir.filePath("config.ini")).has_value());
    QVERIFY(!ServerSection::readFile(dir.path()).has_value()); // a folder is no file
}

void TestServerSection::consoleFallsBackToSharedCopy()
{
    QTemporaryDir dir;
    IniFile user;
    // The per-user copy has Driver and ForceMSSQLDriver but no Location.
    user.writeString("Server", "Driver", "1");
    user.writeString("Server", "ForceMSSQLDriver", "ODBC Driver 18");
    QVERIFY(user.save(dir.filePath("user.ini")));
    IniFile shared;
    shared.writeString("Server", "Location", "SRV:D:\\db\\zublicense.mdf");
    shared.writeString("Server", "Driver", "2");
    shared.writeString("Server", "OSAuth", "1");
    shared.writeString("Server", "ForceMSSQLDriver", "ignored");
    QVERIFY(shared.save(dir.filePath("shared.ini")));

    // per-user copy without Location: the connection keys come from the shared copy
    ServerSection s = ServerSection::readConsole(IniFile(dir.filePath("user.ini")), IniFile(dir.filePath("shared.ini")));
    QCOMPARE(s.location, QString("SRV:D:\\db\\zublicense.mdf"));
    // PhrasesLocation was never written, so it is derived from Location.
    QCOMPARE(s.phrasesLocation, QString("SRV:D:\\db\\zubphrases.mdf"));
    QCOMPARE(s.driver, 2);
    QCOMPARE(s.osAuth, true);
    QCOMPARE(s.forceMSSQLDriver, QString("ODBC Driver 18"));

    // no per-user copy: the shared copy is read
    s = ServerSection::readConsole(IniFile(dir.filePath("none.ini")), IniFile(dir.filePath("shared.ini")));
    QCOMPARE(s.driver, 2);
    QCOMPARE(s.forceMSSQLDriver, QString("ignored"));
}

void TestServerSection::derivedPhrasesLocation_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("phrases");
    // The part after the last colon, slash or backslash becomes zubphrases; with no extension none
    // is added.
    QTest::newRow("server and name") << "SRV:zublicense" << "SRV:zubphrases";
    QTest::newRow("backslash") << "SRV:D:\\db\\zublicense.mdf" << "SRV:D:\\db\\zubphrases.mdf";
    // Any extension on the old name becomes .mdf, so lic.fdb gives zubphrases.mdf.
    QTest::newRow("slash") << "srv:/var/db/lic.fdb" << "srv:/var/db/zubphrases.mdf";
    // With no separator the location comes back unchanged.
    QTest::newRow("no separator") << "zublicense" << "zublicense";
}

void TestServerSection::derivedPhrasesLocation()
{
    QFETCH(QString, location);
    QFETCH(QString, phrases);
    QCOMPARE(ServerSection::derivePhrasesLocation(location), phrases);
}

void TestServerSection::sharedFolder_data()
{
    QTest::addColumn<QByteArray>("xdgConfigDirs"); // "-": unset
    QTest::addColumn<QString>("file");
    // An unset or empty variable falls back to /etc/xdg.
    QTest::newRow("unset") << QByteArray("-") << "/etc/xdg/Wordlark Vantry/config.ini";
    QTest::newRow("empty") << QByteArray("") << "/etc/xdg/Wordlark Vantry/config.ini";
    // The last entry of the list wins, here /etc/xdg.
    QTest::newRow("desktop entry in front") << QByteArray("/etc/xdg/xdg-plasma:/etc/xdg")
                                            << "/etc/xdg/Wordlark Vantry/config.ini";
    // The trailing slash of the chosen entry is dropped before the folder name is added.
    QTest::newRow("last of several") << QByteArray("/opt/a/:/srv/conf/") << "/srv/conf/Wordlark Vantry/config.ini";
    // Empty and relative entries are skipped, so the last absolute one, /opt/a, is used.
    QTest::newRow("empty and relative entries") << QByteArray("/opt/a::conf:") << "/opt/a/Wordlark Vantry/config.ini";
    // With no absolute entry the default /etc/xdg is used.
    QTest::newRow("no valid entry") << QByteArray(":conf") << "/etc/xdg/Wordlark Vantry/config.ini";
}

void TestServerSection::sharedFolder()
{
    QFETCH(QByteArray, xdgConfigDirs);
    QFETCH(QString, file);
    // The old value and whether it was set are kept so the variable is restored before QCOMPARE,
    // which returns early on failure.
    const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
    if (xdgConfigDirs == "-")
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", xdgConfigDirs);
    const QString result = ServerSection::sharedConfigFile();
    if (wasSet)
        qputenv("XDG_CONFIG_DIRS", saved);
    else
        qunsetenv("XDG_CONFIG_DIRS");
    QCOMPARE(result, file);
}

void TestServerSection::sharedCopyKeys()
{
    ServerSection s;
    s.location = "SRV:lic";
    s.phrasesLocation = "SRV:phr";
    s.adminUser = "adm";
    s.driver = 1;
    s.osAuth = true;
    IniFile shared;
    // writeShared writes six keys in this order, StatsLocation and ForceMSSQLDriver included
    // though empty, and leaves AdminUser out.
    s.writeShared(shared);
    QCOMPARE(shared.keys("Server"), (QStringList{"Location", "PhrasesLocation", "StatsLocation", "Driver",
                                                 "OSAuth", "ForceMSSQLDriver"}));
    // A true osAuth is stored as the text 1.
    QCOMPARE(shared.readString("Server", "OSAuth"), QString("1"));
    // The shared copy holds no AdminUser, so it reads back equal only once adminUser is cleared.
    s.adminUser.clear();
    QCOMPARE(ServerSection::read(shared), s);
    IniFile user;
    s.adminUser = "adm";
    // writeUser keeps adminUser, so the read-back equals the whole section.
    s.writeUser(user);
    QCOMPARE(ServerSection::read(user), s);
}

void TestServerSection::networkLocations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("network");
    // A server part before the colon counts as network, whether it carries an instance after a
    // backslash, a host name or a port after a slash.
    QTest::newRow("SQL Server") << "SRV\\SQLEXPRESS:zublicense" << true;
    QTest::newRow("MySQL") << "db.example.org:zublicense" << true;
    QTest::newRow("Firebird server, path") << "fb:/var/lib/firebird/data/zublicense.fdb" << true;
    QTest::newRow("Firebird server, port") << "fb/3051:zublicense" << true;
    QTest::newRow("Firebird server, Windows path") << "fb:C:\\data\\zublicense.fdb" << true;
    // Two leading backslashes or slashes mark a network path.
    QTest::newRow("UNC path") << "\\\\files\\zub\\zublicense.db" << true;
    QTest::newRow("UNC path, slashes") << "//files/zub/zublicense.db" << true;
    QTest::newRow("embedded default in a home") << "/home/anna/.local/share/Wordlark Vantry/db/zublicense.fdb" << false;
    QTest::newRow("local file") << "/srv/zub/zublicense.db" << false;
    // A single letter before the colon is a drive letter, not a server.
    QTest::newRow("drive letter") << "C:\\zub\\zublicense.fdb" << false;
    // A colon after the first slash makes no server part.
    QTest::newRow("colon in a folder name") << "/home/anna/a:b/zublicense.fdb" << false;
    QTest::newRow("bare name") << "zublicense" << false;
    // Empty text is not a network location.
    QTest::newRow("empty") << "" << false;
}

// Only a location with a server part or a network path reaches clients on
// the network; a file of this computer does not.
void TestServerSection::networkLocations()
{
    QFETCH(QString, location);
    QFETCH(bool, network);
    QCOMPARE(ServerSection::isNetworkLocation(location), network);
}

void TestServerSection::personalLocationsAreNotAdopted_data()
{
    QTest::addColumn<bool>("userCopy"); // a per-user copy without Location exists
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("stats");
    QTest::addColumn<bool>("adopted");
    const QString home = QStringLiteral("/home/anna/.local/share/Wordlark Vantry/db/");
    QTest::newRow("home files, per-user copy") << true << home + "zublicense.fdb" << home + "zubstats.fdb" << false;
    QTest::newRow("home files, no per-user copy") << false << home + "zublicense.fdb" << QString() << false;
    // One personal location is enough to drop both Location and StatsLocation.
    QTest::newRow("server, home statistics") << true << "fb:zublicense" << home + "zubstats.fdb" << false;
    QTest::newRow("server") << true << "fb:zublicense" << "fb:zubstats" << true;
    // Without a per-user copy the shared copy is still filtered the same way.
    QTest::newRow("server, no per-user copy") << false << "fb:zublicense" << QString() << true;
}

// A console never takes over another user's personal locations (files in
// that user's home, which it cannot open) from the shared copy.
void TestServerSection::personalLocationsAreNotAdopted()
{
    QFETCH(bool, userCopy);
    QFETCH(QString, location);
    QFETCH(QString, stats);
    QFETCH(bool, adopted);
    QTemporaryDir dir;
    IniFile user;
    // The per-user copy holds only a UI key, so readConsole turns to the shared copy for the
    // connection keys.
    user.writeString("UI", "Width", "800");
    QVERIFY(user.save(dir.filePath("user.ini")));
    IniFile shared;
    shared.writeString("Server", "Location", location);
    shared.writeString("Server", "StatsLocation", stats);
    shared.writeString("Server", "Driver", "0");
    QVERIFY(shared.save(dir.filePath("shared.ini")));

    // userCopy chooses between the saved user file and a path that does not exist.
    const ServerSection s = ServerSection::readConsole(IniFile(dir.filePath(userCopy ? "user.ini" : "none.ini")),
                                                       IniFile(dir.filePath("shared.ini")));
    QCOMPARE(s.location, adopted ? location : QString());
    QCOMPARE(s.statsLocation, adopted ? stats : QString());
    // phrasesLocation is derived only when Location was adopted.
    QCOMPARE(s.phrasesLocation.isEmpty(), !adopted);
}

// QTEST_GUILESS_MAIN builds a main with a QCoreApplication and no widgets.
QTEST_GUILESS_MAIN(TestServerSection)
#include "tst_serversection.moc"
