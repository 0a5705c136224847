// The clients' configuration file config.xml: a new file as the clients
// read it, the update of an existing file, and the locations it cannot hold.

#include "ClientConfigFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one in the comparisons.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates and replaces the whole file; the tests use it to lay down earlier contents that the
// write under test must keep, back up or leave alone.
void writeAll(const QString &name, const QByteArray &data)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Back-end 1, SQL authentication, on server SRV.
ClientConfigFile::Content sqlServerContent(const QString &stats)
{
    // The locations name the server SRV while the address holds an IP and a port; the expected
    // bytes show the locations going into PhraseFile and General, and the address form
    // server:port:name going into ZBM.
    ClientConfigFile::Content c;
    c.osAuth = false;
    c.driver = 1;
    c.phrasesLocation = QStringLiteral("SRV:zubphrases");
    c.registryLocation = QStringLiteral("SRV:zublicense");
    c.statsLocation = stats;
    c.address.server = QStringLiteral("192.0.2.7");
    c.address.port = QStringLiteral("1433");
    c.address.phrasesName = QStringLiteral("zubphrases");
    c.address.registryName = QStringLiteral("zublicense");
    c.address.statsName = stats.isEmpty() ? QString() : QStringLiteral("zubstats");
    return c;
}

// The ZBM section of sqlServerContent() and the end of the file.
const QByteArray zbmSectionToEnd = "    <ZBM>\n"
                                   "      <SQLPhrasesDatabase>01|192.0.2.7:1433:zubphrases</SQLPhrasesDatabase>\n"
                                   "      <SQLLicenseDatabase>01|192.0.2.7:1433:zublicense</SQLLicenseDatabase>\n"
                                   "    </ZBM>\n"
                                   "  </zubconfig>\n"
                                   "</xml>\n";

// Builds the Data element the writer puts inside PhraseFile. Only the sql value varies, so the
// new-file and update tests share the fixed version, flag and file fields.
QByteArray dataElement(const QByteArray &sql)
{
    return "      <Data>\n"
           "        <phrases>\n"
           "          <min_ver>9.0.84</min_ver>\n"
           "          <version>4.0.21</version>\n"
           "          <autolearn/>\n"
           "          <clipboard/>\n"
           "          <lastused/>\n"
           "          <file>\n"
           "            <description>SQL</description>\n"
           "            <sql>" + sql + "</sql>\n"
           "            <type>4</type>\n"
           "            <autofind>False</autofind>\n"
           "            <cacheloaded>False</cacheloaded>\n"
           "          </file>\n"
           "        </phrases>\n"
           "      </Data>\n";
}

} // namespace

// init() runs before each test and makes a fresh temporary folder, so files written by one test or
// data row never reach the next.
class TestClientConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void newFile_data();
    void newFile();
    void updateKeepsOtherValues();
    void invalidLocationSavesNothing_data();
    void invalidLocationSavesNothing();
    void unwritableFileRaises();
    void fileInFolder_data();
    void fileInFolder();
    void contentFromSettings();
    void loopbackHost_data();
    void loopbackHost();
    void notOursAsksFirst_data();
    void notOursAsksFirst();
    void backupKeptAndNeverWrittenOver();

private:
    // Held by pointer so init() can replace it; dropping the previous QTemporaryDir removes its
    // folder and everything written into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TestClientConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath("config.xml");
}

void TestClientConfig::newFile_data()
{
    QTest::addColumn<QString>("stats");
    QTest::addColumn<QByteArray>("statsLine");
    QTest::newRow("with statistics") << "SRV:zubstats"
                                     << QByteArray("      <SQLStatsDatabase>01|SRV:zubstats</SQLStatsDatabase>\n");
    // Without a statistics location, General gets no SQLStatsDatabase line at all, not an empty
    // one.
    QTest::newRow("no statistics location") << "" << QByteArray();
}

void TestClientConfig::newFile()
{
    QFETCH(QString, stats);
    QFETCH(QByteArray, statsLine);
    // Writes to a path that does not exist yet; the expected bytes fix the exact layout, the
    // two-space indentation and the element order, down to the final newline.
    ClientConfigFile::write(m_file, sqlServerContent(stats));
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<xml>\n"
                                "  <zubconfig>\n"
                                "    <PhraseFile>\n"
                                + dataElement("01|SRV:zubphrases")
                                + "    </PhraseFile>\n"
                                  "    <General>\n"
                                  "      <SQLLicenseDatabase>01|SRV:zublicense</SQLLicenseDatabase>\n"
                                + statsLine
                                + "      <FirstStart>0</FirstStart>\n"
                                  "    </General>\n"
                                + zbmSectionToEnd;
    QCOMPARE(readAll(m_file), expected);
    // Writing again gives the same file.
    ClientConfigFile::write(m_file, sqlServerContent(stats));
    QCOMPARE(readAll(m_file), expected);
}

void TestClientConfig::updateKeepsOtherValues()
{
    // A file the administrator extended: another section, another value in
    // General, a statistics location from an earlier run and an old Data.
    writeAll(m_file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<xml><zubconfig>"
                     "<Updates><Server>updates.example.com</Server></Updates>"
                     "<PhraseFile><Data><phrases><file><sql>00|OLD:zubphrases</sql></file></phrases></Data></PhraseFile>"
                     "<General><SQLStatsDatabase>01|OLD:zubstats</SQLStatsDatabase><Language>de</Language>"
                     "<FirstStart>1</FirstStart></General>"
                     "</zubconfig></xml>\n");
    const QByteArray before = readAll(m_file);
    // The new content has no statistics location, yet the expected output keeps OLD:zubstats: an
    // empty value does not remove the one already in the file.
    const ClientConfigFile::Result r = ClientConfigFile::write(m_file, sqlServerContent(QString()));
    QVERIFY(r.written);
    // An existing file is copied to config.xml.bak before it is replaced, and the copy holds
    // exactly the bytes read just before the write.
    QCOMPARE(r.backup, m_file + ".bak");
    QCOMPARE(readAll(r.backup), before);
    // Unknown sections and values stay in their place and order, FirstStart is set to 0, the old
    // Data is replaced whole, SQLLicenseDatabase is added at the end of General, and the compact
    // input comes back indented.
    QCOMPARE(readAll(m_file), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                         "<xml>\n"
                                         "  <zubconfig>\n"
                                         "    <Updates>\n"
                                         "      <Server>updates.example.com</Server>\n"
                                         "    </Updates>\n"
                                         "    <PhraseFile>\n"
                                         + dataElement("01|SRV:zubphrases")
                                         + "    </PhraseFile>\n"
                                           "    <General>\n"
                                           "      <SQLStatsDatabase>01|OLD:zubstats</SQLStatsDatabase>\n"
                                           "      <Language>de</Language>\n"
                                           "      <FirstStart>0</FirstStart>\n"
                                           "      <SQLLicenseDatabase>01|SRV:zublicense</SQLLicenseDatabase>\n"
                                           "    </General>\n"
                                         + zbmSectionToEnd));
}

// Each row puts a character that XML text cannot hold as is into the phrases location: one row
// with no file yet, one over an existing file, so both the create and the replace paths are
// checked.
void TestClientConfig::invalidLocationSavesNothing_data()
{
    QTest::addColumn<QString>("phrases");
    QTest::addColumn<bool>("existing");
    QTest::newRow("< in a new file") << "SRV:D:\\db<1>\\" << false;
    QTest::newRow("& over an existing file") << "SRV:R&D" << true;
}

void TestClientConfig::invalidLocationSavesNothing()
{
    QFETCH(QString, phrases);
    QFETCH(bool, existing);
    const QByteArray before = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml><zubconfig><General>"
                              "<FirstStart>1</FirstStart></General></zubconfig></xml>\n";
    if (existing)
        writeAll(m_file, before);
    ClientConfigFile::Content c = sqlServerContent(QString());
    c.phrasesLocation = phrases;
    // The write is expected to throw std::runtime_error; QFAIL is reached only if no exception
    // came.
    try {
        ClientConfigFile::write(m_file, c);
        QFAIL("the write went through");
    } catch (const std::runtime_error &e) {
        // The message names the location and says that nothing was written.
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(phrases) && message.contains("not written"), qPrintable(message));
    }
    // A rejected location leaves the disk as it was: no new file, or the existing file unchanged
    // byte for byte.
    QCOMPARE(QFile::exists(m_file), existing);
    if (existing)
        QCOMPARE(readAll(m_file), before);
}

void TestClientConfig::unwritableFileRaises()
{
    // A folder that cannot be made: its parent is a file.
    QFile blocker(m_dir->filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = m_dir->filePath("blocker/config.xml");
    // blocker is a regular file, so the folder for the target cannot be made; the write must raise
    // rather than return, and it must leave no file behind.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ClientConfigFile::write(file, sqlServerContent(QString())));
    QVERIFY(!QFile::exists(file));
}

void TestClientConfig::fileInFolder_data()
{
    // The root folder and a folder ending in a slash must not produce a doubled slash in the
    // joined name.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::newRow("folder") << "/home/u/Desktop" << "/home/u/Desktop/config.xml";
    QTest::newRow("folder ending in /") << "/home/u/Desktop/" << "/home/u/Desktop/config.xml";
    QTest::newRow("root") << "/" << "/config.xml";
}

void TestClientConfig::fileInFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QCOMPARE(ClientConfigFile::fileInFolder(folder), file);
}

void TestClientConfig::contentFromSettings()
{
    // The locations as the discovery reply names them: a location without
    // server part gets this computer's name; SQL Server files their ".mdf".
    ServerAddressQuery::Input in;
    in.settings.driver = 1;
    in.settings.osAuth = true;
    in.settings.phrasesLocation = QStringLiteral("SRV:D:\\db\\");
    in.settings.location = QStringLiteral("zublicense");
    in.settings.statsLocation = QStringLiteral("SRV:zubstats");
    in.localAddress = QStringLiteral("192.0.2.7");
    in.computerName = QStringLiteral("HOST");
    // contentFor is called with a null first argument. The expected values show how it builds the
    // locations: zubphrases.mdf is added to the folder after SRV:, the registry location without a
    // server part gets HOST from computerName, and driver 1 gives port 1433.
    const ClientConfigFile::Content c = ClientConfigFile::contentFor(nullptr, in);
    QCOMPARE(c.osAuth, true);
    QCOMPARE(c.driver, 1);
    QCOMPARE(c.phrasesLocation, QString("SRV:D:\\db\\zubphrases.mdf"));
    QCOMPARE(c.registryLocation, QString("HOST:zublicense"));
    QCOMPARE(c.statsLocation, QString("SRV:zubstats"));
    QCOMPARE(c.address.server, QString("192.0.2.7"));
    QCOMPARE(c.address.port, QString("1433"));
    ClientConfigFile::write(m_file, c);
    // The sql prefix is 11 here against 01 in sqlServerContent: its first digit follows osAuth and
    // its second the driver, as 03 does for driver 3 without OS authentication.
    QVERIFY(readAll(m_file).contains("<sql>11|SRV:D:\\db\\zubphrases.mdf</sql>"));
}

void TestClientConfig::loopbackHost_data()
{
    QTest::addColumn<QString>("phrases");
    QTest::addColumn<QString>("registry");
    QTest::addColumn<QString>("zbmServer");
    QTest::addColumn<QString>("loopback");
    QTest::newRow("server by name") << "db.example.com/3307:zubphrases" << "db.example.com/3307:zublicense"
                                    << "db.example.com" << "";
    QTest::newRow("127.0.0.1 with a port") << "127.0.0.1/3307:zubphrases" << "127.0.0.1/3307:zublicense"
                                           << "127.0.0.1" << "127.0.0.1";
    QTest::newRow("another loopback address") << "127.1.2.3:/srv/zubphrases.fdb" << "fbsrv:/srv/zublicense.fdb"
                                              << "fbsrv" << "127.1.2.3";
    QTest::newRow("localhost in the registry") << "HOST:zubphrases" << "LocalHost:zublicense" << "192.0.2.7"
                                               << "LocalHost";
    QTest::newRow("IPv6 loopback for ZBM") << "HOST:zubphrases" << "HOST:zublicense" << "::1" << "::1";
    QTest::newRow("this computer's name") << "HOST:zubphrases" << "HOST:zublicense" << "192.0.2.7" << "";
    QTest::newRow("files without a server") << "/srv/zubphrases.fdb" << "/srv/zublicense.fdb" << "" << "";
}

// A loopback host sends every client to itself: found wherever it stands.
void TestClientConfig::loopbackHost()
{
    QFETCH(QString, phrases);
    QFETCH(QString, registry);
    QFETCH(QString, zbmServer);
    QFETCH(QString, loopback);
    ClientConfigFile::Content c;
    c.phrasesLocation = phrases;
    c.registryLocation = registry;
    c.address.server = zbmServer;
    QCOMPARE(ClientConfigFile::loopbackHost(c), loopback);
}

void TestClientConfig::notOursAsksFirst_data()
{
    // typo closes General as Genral, so it is not well-formed; other is well-formed but rooted in
    // configuration; <xml/> holds no zubconfig. reason is the part of the question text that each
    // case must show.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("reason"); // part of what the question says
    QTest::addColumn<bool>("replace");
    const QByteArray typo = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml><zubconfig><General>"
                            "<FirstStart>1</FirstStart></Genral></zubconfig></xml>\n";
    const QByteArray other = "<?xml version=\"1.0\"?>\n<configuration><appSettings><add key=\"a\" value=\"b\"/>"
                             "</appSettings></configuration>\n";
    QTest::newRow("typo, kept") << typo << "not well-formed XML" << false;
    QTest::newRow("typo, replaced") << typo << "not well-formed XML" << true;
    QTest::newRow("another program's file, kept") << other << "<configuration>" << false;
    QTest::newRow("another program's file, replaced") << other << "<configuration>" << true;
    QTest::newRow("no root node") << QByteArray("<xml/>") << "<xml>" << true;
    QTest::newRow("not text") << QByteArray("\x01\x02\xff\xfe") << "not well-formed XML" << false;
}

// A file that is not ours (a hand-edited one with a typo, or another
// program's) is replaced only after the user said so, and then kept beside
// it; declined, nothing is written.
void TestClientConfig::notOursAsksFirst()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, reason);
    QFETCH(bool, replace);
    writeAll(m_file, before);
    QStringList asked;
    // The callback gets the file, the reason and the backup name that would be used, and returns
    // the row's answer; three recorded arguments show it was asked exactly once.
    const auto confirm = [&](const QString &file, const QString &why, const QString &backup) {
        asked << file << why << backup;
        return replace;
    };
    const ClientConfigFile::Result r = ClientConfigFile::write(m_file, sqlServerContent(QString()), confirm);
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked[0], m_file);
    QVERIFY2(asked[1].contains(reason), qPrintable(asked[1]));
    QCOMPARE(asked[2], m_file + ".bak");
    QCOMPARE(r.written, replace);
    if (!replace) {
        QCOMPARE(readAll(m_file), before);
        // When the user declines, no backup is made either: the copy is taken only after the
        // replacement is confirmed.
        QVERIFY(!QFile::exists(m_file + ".bak"));
        return;
    }
    QCOMPARE(r.backup, m_file + ".bak");
    QCOMPARE(readAll(m_file + ".bak"), before);
    // The new file holds our sections alone.
    const QByteArray written = readAll(m_file);
    // The replacement starts from an empty document, so nothing from the foreign or broken file is
    // carried over.
    QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml>\n  <zubconfig>\n    <PhraseFile>"));
    QVERIFY(!written.contains("configuration") && !written.contains("Genral"));

    // Without anybody to ask, such a file is left alone.
    writeAll(m_file, before);
    QVERIFY(!ClientConfigFile::write(m_file, sqlServerContent(QString())).written);
    QCOMPARE(readAll(m_file), before);
}

// Every replaced file is kept first; a backup is never written over, and a
// write that changes nothing keeps none.
void TestClientConfig::backupKeptAndNeverWrittenOver()
{
    ClientConfigFile::Result r = ClientConfigFile::write(m_file, sqlServerContent(QString()));
    QVERIFY(r.written);
    // The second write below has the same content: written is still true, but the file is left
    // without a backup because nothing changed.
    QVERIFY(r.backup.isEmpty()); // a new file replaces nothing
    const QByteArray first = readAll(m_file);

    r = ClientConfigFile::write(m_file, sqlServerContent(QString()));
    QVERIFY(r.written);
    QVERIFY(r.backup.isEmpty());
    QVERIFY(!QFile::exists(m_file + ".bak"));

    writeAll(m_file + ".bak", "an older backup");
    // config.xml.bak is taken, so backupName moves on to .bak.2.
    QCOMPARE(ClientConfigFile::backupName(m_file), m_file + ".bak.2");
    // Adding a statistics location changes the content, so this write does replace the file: the
    // first version goes to .bak.2 and the older backup is left untouched.
    r = ClientConfigFile::write(m_file, sqlServerContent(QStringLiteral("SRV:zubstats")));
    QCOMPARE(r.backup, m_file + ".bak.2");
    QCOMPARE(readAll(m_file + ".bak.2"), first);
    QCOMPARE(readAll(m_file + ".bak"), QByteArray("an older backup"));
    QVERIFY(readAll(m_file).contains("<SQLStatsDatabase>01|SRV:zubstats</SQLStatsDatabase>"));
}

// Builds a QCoreApplication-based main with no GUI, since these tests only write and read files.
QTEST_GUILESS_MAIN(TestClientConfig)
#include "tst_clientconfig.moc"
