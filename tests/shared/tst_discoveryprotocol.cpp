/*
 * Tests the Discovery functions on plain values, without sockets. isRequest and answer read a
 * datagram: the lowercase marker "where_are_you" anywhere makes it a request, and the text after
 * the datagram's first colon picks the reply port. serviceReply and consoleReply build the
 * "i_am_sql_on: " text from a ServerSection. The console's variant first passes each location
 * through consolePhrasesLocation, consoleStatsLocation or consoleRegistryLocation together with
 * the computer name, and the rows below pin those rules case by case.
 */
#include "DiscoveryProtocol.h"

#include <QTest>

using namespace Discovery;

namespace {

// Fills the flags and the three locations a reply depends on: stats goes to statsLocation and
// registry to location.
ServerSection section(bool osAuth, int driver, const QString &phrases, const QString &registry,
                      const QString &stats)
{
    ServerSection s;
    s.osAuth = osAuth;
    s.driver = driver;
    s.phrasesLocation = phrases;
    s.location = registry;
    s.statsLocation = stats;
    return s;
}

} // namespace

class TestDiscoveryProtocol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestAndPort_data();
    void requestAndPort();
    void serviceReply_data();
    void serviceReply();
    void clientFacingLocations_data();
    void clientFacingLocations();
    void locationsPerBackEnd_data();
    void locationsPerBackEnd();
    void consoleReplyExample();
    void computerNameIsShort();
};

void TestDiscoveryProtocol::requestAndPort_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("isRequest");
    QTest::addColumn<int>("port"); // 0: no answer

    // A missing or non-numeric port falls back to 1036, while a number outside 1 to 65535 drops
    // the answer.
    QTest::newRow("bare marker") << QByteArray("where_are_you") << true << 1036;
    QTest::newRow("port") << QByteArray("where_are_you:5000") << true << 5000;
    QTest::newRow("blanks around port") << QByteArray("where_are_you: 5000 ") << true << 5000;
    // The explicit length 22 keeps the trailing NUL byte in the datagram; tab, CR, LF and NUL
    // around the number are trimmed like blanks.
    QTest::newRow("control characters around port") << QByteArray("where_are_you:\t5000\r\n\0", 22) << true << 5000;
    QTest::newRow("not a number") << QByteArray("where_are_you:abc") << true << 1036;
    QTest::newRow("number with tail") << QByteArray("where_are_you:5000x") << true << 1036;
    QTest::newRow("empty after colon") << QByteArray("where_are_you:") << true << 1036;
    QTest::newRow("plus sign") << QByteArray("where_are_you:+5000") << true << 5000;
    QTest::newRow("highest port") << QByteArray("where_are_you:65535") << true << 65535;
    QTest::newRow("above 65535") << QByteArray("where_are_you:65536") << true << 0;
    QTest::newRow("huge number") << QByteArray("where_are_you:99999999999999999999999") << true << 0;
    QTest::newRow("negative") << QByteArray("where_are_you:-1036") << true << 0;
    QTest::newRow("zero") << QByteArray("where_are_you:0") << true << 0;
    QTest::newRow("marker anywhere") << QByteArray("xxwhere_are_youxx") << true << 1036;
    // Only the datagram's first colon counts: here "5000 where_are_you:6000" follows it, which is
    // not a number, so the answer goes to 1036.
    QTest::newRow("first colon of the datagram") << QByteArray("a:5000 where_are_you:6000") << true << 1036;
    // The colon comes before the marker and "6000where_are_you" follows it, which is not a number,
    // so 1036 is used.
    QTest::newRow("colon before marker") << QByteArray(":6000where_are_you") << true << 1036;
    QTest::newRow("upper case") << QByteArray("WHERE_ARE_YOU") << false << 0;
    QTest::newRow("partial marker") << QByteArray("where_are_yo:5000") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    // The literal is split so that \xa0 does not take the following digits into its hex escape;
    // that byte is not trimmed, so the port text is not a number and 1036 is used.
    QTest::newRow("high bytes") << QByteArray("\xffwhere_are_you:\xa0""5000") << true << 1036;
}

void TestDiscoveryProtocol::requestAndPort()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, isRequest);
    QFETCH(int, port);
    QCOMPARE(Discovery::isRequest(datagram), isRequest);
    // The provider here always supplies a text, so whether an answer comes depends on the port
    // alone.
    const auto a = answer(datagram, [] { return std::optional<QByteArray>("x"); });
    QCOMPARE(a.has_value(), port != 0);
    if (a)
        QCOMPARE(int(a->port), port);
}

void TestDiscoveryProtocol::serviceReply_data()
{
    QTest::addColumn<bool>("osAuth");
    QTest::addColumn<int>("driver");
    QTest::addColumn<QString>("phrases");
    QTest::addColumn<QString>("registry");
    QTest::addColumn<QString>("stats");
    QTest::addColumn<QByteArray>("reply"); // empty: none

    // The reply is "i_am_sql_on: ", then the osAuth flag as 1 or 0 and the driver number, then the
    // phrases, registry and statistics locations with a bar after each but the last; osAuth true
    // and driver 1 give 11, osAuth false and driver 12 give 012.
    QTest::newRow("example") << true << 1 << "SRV:zubphrases" << "SRV:zublicense" << QString()
                             << QByteArray("i_am_sql_on: 11|SRV:zubphrases|SRV:zublicense|");
    QTest::newRow("statistics, SQL login") << false << 3 << "db:/p" << "db:/r" << "db:/s"
                                           << QByteArray("i_am_sql_on: 03|db:/p|db:/r|db:/s");
    // Bars inside a location are copied unchanged.
    QTest::newRow("bar not escaped") << false << 0 << "a|b" << "c" << QString()
                                     << QByteArray("i_am_sql_on: 00|a|b|c|");
    QTest::newRow("only registry") << false << 2 << QString() << "/data/lic.db" << QString()
                                   << QByteArray("i_am_sql_on: 02||/data/lic.db|");
    QTest::newRow("only phrases") << false << 12 << "p" << QString() << QString()
                                  << QByteArray("i_am_sql_on: 012|p||");
    QTest::newRow("non-ASCII as UTF-8") << false << 0 << QString::fromUtf8("SRV:/daten/phrasen-ä€")
                                        << "SRV:lic" << QString()
                                        << QByteArray("i_am_sql_on: 00|SRV:/daten/phrasen-\xc3\xa4\xe2\x82\xac|SRV:lic|");
    // Without phrases and registry locations there is no reply, even when a statistics location is
    // set.
    QTest::newRow("no locations") << true << 1 << QString() << QString() << "SRV:zubstats" << QByteArray();
}

void TestDiscoveryProtocol::serviceReply()
{
    QFETCH(bool, osAuth);
    QFETCH(int, driver);
    QFETCH(QString, phrases);
    QFETCH(QString, registry);
    QFETCH(QString, stats);
    QFETCH(QByteArray, reply);
    const auto r = Discovery::serviceReply(section(osAuth, driver, phrases, registry, stats));
    QCOMPARE(r.value_or(QByteArray()), reply);
}

void TestDiscoveryProtocol::clientFacingLocations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("phrases"); // sent as phrases location
    QTest::addColumn<QString>("stats");   // sent as statistics location
    QTest::addColumn<QString>("registry"); // sent as registry location

    // the examples the clients rely on
    QTest::newRow("server and name") << "SRV:zubphrases" << "SRV:zubphrases" << "SRV:zubphrases" << "SRV:zubphrases";
    // A location without a server part gets the computer name and a colon in front; the local
    // file, drive after bar and colon first rows show that a single letter before the colon, also
    // after a bar, or nothing before it, does not count as a server.
    QTest::newRow("bare name") << "zubphrases" << "PC1:zubphrases" << "PC1:zubphrases" << "PC1:zubphrases";
    // A folder ending in a backslash gets zubphrases.mdf or zubstats.mdf appended for phrases and
    // statistics, while the registry location is sent unchanged.
    QTest::newRow("folder") << "SRV:D:\\db\\" << "SRV:D:\\db\\zubphrases.mdf" << "SRV:D:\\db\\zubstats.mdf" << "SRV:D:\\db\\";
    // For phrases and statistics the extension is replaced by .mdf; the registry location keeps
    // its own.
    QTest::newRow("other extension") << "SRV:D:\\db\\phr.dat" << "SRV:D:\\db\\phr.mdf" << "SRV:D:\\db\\phr.mdf" << "SRV:D:\\db\\phr.dat";
    QTest::newRow("local file") << "D:\\db\\zubphrases.mdf" << "PC1:D:\\db\\zubphrases.mdf" << "PC1:D:\\db\\zubphrases.mdf" << "PC1:D:\\db\\zubphrases.mdf";
    // further cases of the same rules
    QTest::newRow("extension in capitals") << "SRV:D:\\db\\x.MDF" << "SRV:D:\\db\\x.MDF" << "SRV:D:\\db\\x.MDF" << "SRV:D:\\db\\x.MDF";
    // Everything from the first dot of the file name on is the extension, so a.b.mdf becomes
    // a.mdf.
    QTest::newRow("first dot counts") << "SRV:D:\\db\\a.b.mdf" << "SRV:D:\\db\\a.mdf" << "SRV:D:\\db\\a.mdf" << "SRV:D:\\db\\a.b.mdf";
    QTest::newRow("no extension") << "srv:/var/db/phr" << "srv:/var/db/phr.mdf" << "srv:/var/db/phr.mdf" << "srv:/var/db/phr";
    // A name that is only a dot is treated like a folder.
    QTest::newRow("only a dot") << "SRV:D:\\db\\." << "SRV:D:\\db\\zubphrases.mdf" << "SRV:D:\\db\\zubstats.mdf" << "SRV:D:\\db\\.";
    QTest::newRow("unix folder without server") << "/var/db/" << "PC1:/var/db/zubphrases.mdf" << "PC1:/var/db/zubstats.mdf" << "PC1:/var/db/";
    QTest::newRow("server part after bar") << "x|SRV:D:\\db\\" << "x|SRV:D:\\db\\zubphrases.mdf" << "x|SRV:D:\\db\\zubstats.mdf" << "x|SRV:D:\\db\\";
    QTest::newRow("drive after bar") << "SRV|D:\\p.mdf" << "PC1:SRV|D:\\p.mdf" << "PC1:SRV|D:\\p.mdf" << "PC1:SRV|D:\\p.mdf";
    QTest::newRow("colon first") << ":zub" << "PC1::zub" << "PC1::zub" << "PC1::zub";
    // "srv/3050" before the colon counts as a server part, so no computer name is added.
    QTest::newRow("server with port") << "srv/3050:/db/phr.fdb" << "srv/3050:/db/phr.mdf" << "srv/3050:/db/phr.mdf" << "srv/3050:/db/phr.fdb";
}

void TestDiscoveryProtocol::clientFacingLocations()
{
    QFETCH(QString, location);
    QFETCH(QString, phrases);
    QFETCH(QString, stats);
    QFETCH(QString, registry);
    ServerSection s;
    s.driver = SqlServerDriver; // the back-end whose file names these rules make
    s.phrasesLocation = location;
    s.statsLocation = location;
    s.location = location;
    QCOMPARE(consolePhrasesLocation(s, "PC1"), phrases);
    QCOMPARE(consoleStatsLocation(s, "PC1"), stats);
    QCOMPARE(consoleRegistryLocation(s, "PC1"), registry);
}

void TestDiscoveryProtocol::locationsPerBackEnd_data()
{
    QTest::addColumn<int>("driver");
    QTest::addColumn<QString>("phrases"); // stored
    QTest::addColumn<QString>("stats");   // stored
    QTest::addColumn<QByteArray>("reply"); // the console's answer

    // The registry location is never rewritten; only the row with driver 1, named SQL Server,
    // changes file names, turning .fdb into .mdf and the statistics folder into zubstats.mdf,
    // while the SQLite row keeps its folder.
    QTest::newRow("Firebird file") << 0 << "SRV:/db/zubphrases.fdb" << "SRV:/db/zubstats.fdb"
                                   << QByteArray("i_am_sql_on: 00|SRV:/db/zubphrases.fdb|SRV:/db/zublicense.fdb|SRV:/db/zubstats.fdb");
    QTest::newRow("Firebird alias") << 0 << "SRV:phrases" << QString()
                                    << QByteArray("i_am_sql_on: 00|SRV:phrases|SRV:/db/zublicense.fdb|");
    QTest::newRow("SQL Server file") << 1 << "SRV:D:\\db\\zubphrases.fdb" << "SRV:D:\\db\\"
                                     << QByteArray("i_am_sql_on: 01|SRV:D:\\db\\zubphrases.mdf|SRV:/db/zublicense.fdb|SRV:D:\\db\\zubstats.mdf");
    QTest::newRow("SQLite file") << 2 << "SRV:/db/zubphrases.db" << "SRV:/db/"
                                 << QByteArray("i_am_sql_on: 02|SRV:/db/zubphrases.db|SRV:/db/zublicense.fdb|SRV:/db/");
    QTest::newRow("MariaDB database") << 3 << "SRV:zubphrases" << "SRV:zubstats"
                                      << QByteArray("i_am_sql_on: 03|SRV:zubphrases|SRV:/db/zublicense.fdb|SRV:zubstats");
}

void TestDiscoveryProtocol::locationsPerBackEnd()
{
    QFETCH(int, driver);
    QFETCH(QString, phrases);
    QFETCH(QString, stats);
    QFETCH(QByteArray, reply);
    const ServerSection s = section(false, driver, phrases, "SRV:/db/zublicense.fdb", stats);
    // Every stored location here has a server part, so no computer name is added, and the replies
    // differ only in the renamed files.
    QCOMPARE(consoleReply(s, "PC1"), reply);
    // Only SQL Server's data files are renamed: on the other back-ends the
    // console and the connect service give clients the same answer.
    if (driver != SqlServerDriver)
        QCOMPARE(Discovery::serviceReply(s).value_or(QByteArray()), reply);
}

void TestDiscoveryProtocol::consoleReplyExample()
{
    ServerSection s;
    s.driver = 1;
    s.osAuth = false;
    s.phrasesLocation = "C:\\Data\\zubphrases.mdf";
    s.location = "SRV01:zublicense";
    // osAuth false and driver 1 give 01; the phrases path starts with a drive letter, so SRV01: is
    // put in front, and with no statistics location the reply ends with a bar after the registry.
    QCOMPARE(consoleReply(s, "SRV01"),
             QByteArray("i_am_sql_on: 01|SRV01:C:\\Data\\zubphrases.mdf|SRV01:zublicense|"));
    s.statsLocation = "SRV01:D:\\db\\";
    s.osAuth = true;
    // A statistics folder adds a third field with zubstats.mdf appended and no bar after it;
    // osAuth true changes the flags to 11.
    QCOMPARE(consoleReply(s, "SRV01"),
             QByteArray("i_am_sql_on: 11|SRV01:C:\\Data\\zubphrases.mdf|SRV01:zublicense|SRV01:D:\\db\\zubstats.mdf"));
}

void TestDiscoveryProtocol::computerNameIsShort()
{
    // The computer name must be non-empty, at most 16 characters long and free of dots.
    const QString name = computerName();
    QVERIFY(!name.isEmpty());
    QVERIFY(name.size() <= 16);
    QVERIFY(!name.contains(u'.'));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no widgets are needed.
QTEST_GUILESS_MAIN(TestDiscoveryProtocol)
#include "tst_discoveryprotocol.moc"
