// The server address query: what a connected SQL Server is asked (through
// the recording backend, which speaks for the server that cannot run here)
// and every fall-back when it does not answer, is not connected or is no
// SQL Server.

#include "../dbaccess/RecordingBackend.h"
#include "AnyDBDataU.h"
#include "DbTransaction.h"
#include "ServerAddressQuery.h"

#include <QTest>

namespace {

// The address input() gives as this computer's own; rows expect it back when the phrases location
// names localhost, a local file, or the plain name SRV on SQL Server.
const QString LocalAddress = QStringLiteral("192.0.2.7");

// One answer of the server to a statement: "-" no row, "!" an error, else
// the row's values separated by "," ("NULL" for NULL; missing ones are NULL).
void script(RecordingLog &log, const QString &pattern, const QString &answer, int columns)
{
    // "-" scripts nothing for the pattern, which the rows read as the server giving no row.
    if (answer == u"-")
        return;
    // "!" makes the next statement matching the pattern fail with SQL Server error 208 of kind
    // ekObjNotExists, which the rows read as the server answering with an error.
    if (answer == u"!") {
        log.failNextStatement(DbException(dtMSSQL, "Invalid object name", TDBErrorKind::ekObjNotExists, 208),
                              pattern);
        return;
    }
    QList<QVariant> row;
    const QStringList values = answer.split(u',');
    for (int i = 0; i < columns; ++i)
        row << (i >= values.size() || values.at(i) == u"NULL" ? QVariant() : QVariant(values.at(i)));
    // Columns are named c0, c1, and so on by position, since the script gives no real column
    // names.
    QStringList names;
    for (int i = 0; i < columns; ++i)
        names << QStringLiteral("c%1").arg(i);
    // A single row is registered as the answer to statements matching the pattern.
    log.answer(pattern, names, {row});
}

// The registry location is always SRV:zublicense and the computer name HOST; driver, phrases
// location and the connected flag vary per test.
ServerAddressQuery::Input input(int driver, const QString &phrases, bool connected)
{
    ServerAddressQuery::Input in;
    in.settings.driver = driver;
    in.settings.phrasesLocation = phrases;
    in.settings.location = QStringLiteral("SRV:zublicense");
    in.connected = connected;
    in.localAddress = LocalAddress;
    in.computerName = QStringLiteral("HOST");
    return in;
}

} // namespace

class TestServerAddress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void askedFromSqlServer_data();
    void askedFromSqlServer();
    void fromPhrasesLocation_data();
    void fromPhrasesLocation();
    void databaseNames_data();
    void databaseNames();
    void localAddress();

private:
    // Shared with the backend factory, so every statement m_dm sends is recorded here and can be
    // scripted here.
    std::shared_ptr<RecordingLog> m_log;
    std::unique_ptr<TAnyDBData> m_dm;
    // The statements sent, by their kind: "name", "port", "endpoint".
    QStringList sent() const;
};

// Each test gets a fresh log and data module connected through the recording backend as MSSQL to
// SRV/zublicense.
void TestServerAddress::init()
{
    m_log = std::make_shared<RecordingLog>();
    m_dm = std::make_unique<TAnyDBData>();
    m_dm->setBackendFactory(RecordingBackend::factory(m_log));
    m_dm->OpenConnectionTarget(TConnectionTarget({"DriverID=MSSQL", "Server=SRV", "Database=zublicense"}));
    QVERIFY(m_dm->IsConnected());
    // Opening the connection may itself record statements; clearing them leaves only what the
    // query sends for sent() to see.
    m_log->statements.clear();
}

// Each text is compared exactly with TAnyDBData's three SQL strings; any other text is kept as it
// is, so an unexpected statement fails the comparison visibly.
QStringList TestServerAddress::sent() const
{
    QStringList kinds;
    for (const QString &sql : m_log->statementTexts()) {
        if (sql == TAnyDBData::MSServerNameSql())
            kinds << "name";
        else if (sql == TAnyDBData::MSServerPortSql())
            kinds << "port";
        else if (sql == TAnyDBData::MSServerEndpointSql())
            kinds << "endpoint";
        else
            kinds << sql;
    }
    return kinds;
}

// name, port and endpoint are the server's answers in script()'s notation; statements lists the
// kinds expected to be sent, in order.
void TestServerAddress::askedFromSqlServer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expectedPort");
    QTest::addColumn<QStringList>("statements");

    // A machine name that comes back leads to the port query; a NULL name, no row or an error
    // leads to the endpoint query instead, and the port is never asked.
    const QStringList namePort{"name", "port"};
    const QStringList nameEndpoint{"name", "endpoint"};
    QTest::newRow("machine name and port") << "SQLSRV01" << "49172" << "-" << "SQLSRV01" << "49172" << namePort;
    QTest::newRow("no port row: default port") << "SQLSRV01" << "-" << "-" << "SQLSRV01" << "1433" << namePort;
    QTest::newRow("port error: default port") << "SQLSRV01" << "!" << "-" << "SQLSRV01" << "1433" << namePort;
    QTest::newRow("no machine name: the endpoint")
        << "NULL" << "-" << "10.0.0.5,49172" << "10.0.0.5" << "49172" << nameEndpoint;
    QTest::newRow("no name row: the endpoint")
        << "-" << "-" << "10.0.0.5,49172" << "10.0.0.5" << "49172" << nameEndpoint;
    QTest::newRow("name error: the endpoint")
        << "!" << "-" << "10.0.0.5,49172" << "10.0.0.5" << "49172" << nameEndpoint;
    // The endpoint's address is NULL here, so its port 49172 is dropped too: the result falls back
    // to the phrases location's host with 1433.
    QTest::newRow("empty endpoint: the phrases location")
        << "NULL" << "-" << "NULL,49172" << "db.example.com" << "1433" << nameEndpoint;
    QTest::newRow("no endpoint row: the phrases location")
        << "NULL" << "-" << "-" << "db.example.com" << "1433" << nameEndpoint;
    QTest::newRow("all errors: the phrases location")
        << "!" << "-" << "!" << "db.example.com" << "1433" << nameEndpoint;
}

void TestServerAddress::askedFromSqlServer()
{
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(QString, endpoint);
    QFETCH(QString, server);
    QFETCH(QString, expectedPort);
    QFETCH(QStringList, statements);
    // Each pattern occurs in only one of the three statements pinned below: the port statement
    // begins "DISTINCT EXC.local_tcp_port", while the endpoint statement begins "DISTINCT
    // EXC.local_net_address".
    script(*m_log, "SERVERPROPERTY", name, 1);
    script(*m_log, "DISTINCT EXC.local_tcp_port", port, 1);
    script(*m_log, "local_net_address", endpoint, 2);
    // Driver 1 is SQL Server in these tests, and connected is true, so the server is asked.
    const auto r = ServerAddressQuery::query(m_dm.get(), input(1, "db.example.com:zubphrases", true));
    QCOMPARE(r.server, server);
    QCOMPARE(r.port, expectedPort);
    QCOMPARE(sent(), statements);
    // Pinning the exact SQL keeps sent()'s classification and the script patterns in step with the
    // statements actually sent.
    QCOMPARE(TAnyDBData::MSServerNameSql(), QString("SELECT SERVERPROPERTY('MachineName') AS [ServerName]"));
    QCOMPARE(TAnyDBData::MSServerPortSql(),
             QString("SELECT DISTINCT EXC.local_tcp_port FROM sys.dm_exec_connections EXC WHERE EXC.endpoint_id IS "
                     "NOT NULL AND local_tcp_port IS NOT NULL"));
    QCOMPARE(TAnyDBData::MSServerEndpointSql(),
             QString("SELECT DISTINCT EXC.local_net_address, EXC.local_tcp_port FROM sys.dm_exec_connections EXC "
                     "WHERE EXC.endpoint_id IS NOT NULL AND local_tcp_port IS NOT NULL"));
    // Nothing stays open on the main connection.
    QVERIFY(!m_dm->Transaction()->active());
}

// A row's server and port come from the phrases location alone; driver 0 is Firebird, 1 SQL
// Server, 2 SQLite and 3 MariaDB, with default ports 3050, 1433, none and 3306.
void TestServerAddress::fromPhrasesLocation_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("driver");
    QTest::addColumn<QString>("phrases");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");

    // The host is the part before ":"; a "/port" after it, as in "db.example.com/3307", overrides
    // the driver's default port.
    QTest::newRow("address") << false << 1 << "10.1.2.3:zubphrases" << "10.1.2.3" << "1433";
    QTest::newRow("plain name on SQL Server") << false << 1 << "SRV:zubphrases" << LocalAddress << "1433";
    QTest::newRow("full name") << false << 3 << "db.example.com:zubphrases" << "db.example.com" << "3306";
    QTest::newRow("localhost") << false << 3 << "LocalHost:zubphrases" << LocalAddress << "3306";
    QTest::newRow("plain name on Firebird") << false << 0 << "fbsrv:/var/lib/firebird/data/zubphrases.fdb"
                                            << "fbsrv" << "3050";
    QTest::newRow("embedded Firebird file") << false << 0 << "/home/u/.local/share/db/zubphrases.fdb"
                                            << LocalAddress << "3050";
    QTest::newRow("SQLite file") << false << 2 << "/data/zubphrases.db" << LocalAddress << "";
    // A port other than the standard one stands in the server part: the
    // clients get the host and that port, each in its place.
    QTest::newRow("MariaDB with its port") << false << 3 << "db.example.com/3307:zubphrases" << "db.example.com"
                                           << "3307";
    QTest::newRow("Firebird with its port") << false << 0 << "fbsrv/3051:/var/lib/firebird/data/zubphrases.fdb"
                                            << "fbsrv" << "3051";
    QTest::newRow("localhost with a port") << false << 3 << "localhost/3307:zubphrases" << LocalAddress << "3307";
    // Only a SQL Server is asked.
    QTest::newRow("connected to MariaDB") << true << 3 << "SRV:zubphrases" << LocalAddress << "3306";
}

// An empty sent() shows that nothing is asked of the server when it is not connected or not a SQL
// Server.
void TestServerAddress::fromPhrasesLocation()
{
    QFETCH(bool, connected);
    QFETCH(int, driver);
    QFETCH(QString, phrases);
    QFETCH(QString, server);
    QFETCH(QString, port);
    const auto r = ServerAddressQuery::query(m_dm.get(), input(driver, phrases, connected));
    QCOMPARE(r.server, server);
    QCOMPARE(r.port, port);
    QCOMPARE(sent(), QStringList());
}

// Each name is taken from the part after the server: a file's base name without its folder or
// extension.
void TestServerAddress::databaseNames_data()
{
    QTest::addColumn<int>("driver");
    QTest::addColumn<QStringList>("locations"); // phrases, registry, statistics
    QTest::addColumn<QStringList>("names");     // the same order

    QTest::newRow("SQL Server names") << 1 << QStringList{"SRV:zubphrases", "SRV:zublicense", ""}
                                      << QStringList{"zubphrases", "zublicense", ""};
    // "SRV:D:\\db\\phr.dat" gives "phr", whatever the extension; the statistics location, a folder
    // only, gives "zubstats", yet an empty statistics location gives an empty name.
    QTest::newRow("SQL Server files")
        << 1 << QStringList{"SRV:D:\\db\\phr.dat", "SRV:D:\\db\\lic.mdf", "SRV:D:\\db\\"}
        << QStringList{"phr", "lic", "zubstats"};
    QTest::newRow("Firebird files")
        << 0
        << QStringList{"fbsrv:/srv/fb/zubphrases.fdb", "fbsrv:/srv/fb/zublicense.fdb", "fbsrv:/srv/fb/zubstats.fdb"}
        << QStringList{"zubphrases", "zublicense", "zubstats"};
    QTest::newRow("bare names") << 3 << QStringList{"zubphrases", "zublicense", "zubstats"}
                                << QStringList{"zubphrases", "zublicense", "zubstats"};
}

void TestServerAddress::databaseNames()
{
    QFETCH(int, driver);
    QFETCH(QStringList, locations);
    QFETCH(QStringList, names);
    // A null data module with connected false: the names come from the settings alone.
    ServerAddressQuery::Input in = input(driver, locations.at(0), false);
    in.settings.location = locations.at(1);
    in.settings.statsLocation = locations.at(2);
    const auto r = ServerAddressQuery::query(nullptr, in);
    QCOMPARE((QStringList{r.phrasesName, r.registryName, r.statsName}), names);
}

void TestServerAddress::localAddress()
{
    const QList<QHostAddress> addresses{QHostAddress("127.0.0.1"), QHostAddress("fe80::1"), QHostAddress("::1"),
                                        QHostAddress("192.168.10.20"), QHostAddress("10.0.0.1")};
    QCOMPARE(ServerAddressQuery::localAddress(addresses), QString("192.168.10.20"));
    QCOMPARE(ServerAddressQuery::localAddress({QHostAddress("127.0.0.1")}), QString());
}

QTEST_GUILESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
