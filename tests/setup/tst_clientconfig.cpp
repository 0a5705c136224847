// The clients' configuration file config.xml: a new file as the clients
// read it, the update of an existing file, and the locations it cannot hold.

#include "ClientConfigFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &name, const QByteArray &data)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Back-end 1, SQL authentication, on server SRV.
ClientConfigFile::Content sqlServerContent(const QString &stats)
{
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

private:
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
    QTest::newRow("no statistics location") << "" << QByteArray();
}

void TestClientConfig::newFile()
{
    QFETCH(QString, stats);
    QFETCH(QByteArray, statsLine);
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
    ClientConfigFile::write(m_file, sqlServerContent(QString()));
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
    try {
        ClientConfigFile::write(m_file, c);
        QFAIL("the write went through");
    } catch (const std::runtime_error &e) {
        // The message names the location and says that nothing was written.
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(phrases) && message.contains("not written"), qPrintable(message));
    }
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
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ClientConfigFile::write(file, sqlServerContent(QString())));
    QVERIFY(!QFile::exists(file));
}

void TestClientConfig::fileInFolder_data()
{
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
    const ClientConfigFile::Content c = ClientConfigFile::contentFor(nullptr, in);
    QCOMPARE(c.osAuth, true);
    QCOMPARE(c.driver, 1);
    QCOMPARE(c.phrasesLocation, QString("SRV:D:\\db\\zubphrases.mdf"));
    QCOMPARE(c.registryLocation, QString("HOST:zublicense"));
    QCOMPARE(c.statsLocation, QString("SRV:zubstats"));
    QCOMPARE(c.address.server, QString("192.0.2.7"));
    QCOMPARE(c.address.port, QString("1433"));
    ClientConfigFile::write(m_file, c);
    QVERIFY(readAll(m_file).contains("<sql>11|SRV:D:\\db\\zubphrases.mdf</sql>"));
}

QTEST_GUILESS_MAIN(TestClientConfig)
#include "tst_clientconfig.moc"
