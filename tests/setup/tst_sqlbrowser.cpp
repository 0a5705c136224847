// The SQL Server instance search: the Browser protocol's answers as they
// come over the wire, and the search thread against a stand-in Browser
// service on loopback that answers in the real format.

#include "SQLSearchThread.h"
#include "SqlBrowserClient.h"

#include <QHostAddress>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

namespace {

// SVR_RESP: 0x05, the length of the data (16 bits, little-endian), the data.
QByteArray svrResp(const QByteArray &data)
{
    QByteArray d(1, char(0x05));
    d.append(char(data.size() & 0xff));
    d.append(char((data.size() >> 8) & 0xff));
    return d + data;
}

QByteArray record(const QByteArray &server, const QByteArray &instance, const QByteArray &port)
{
    return "ServerName;" + server + ";InstanceName;" + instance + ";IsClustered;No;Version;15.0.2000.5;tcp;" + port
           + ";;";
}

// A SQL Server Browser service on 127.0.0.1: answers every request with
// the datagrams it was given and keeps the requests.
class BrowserStandIn : public QObject
{
public:
    explicit BrowserStandIn(const QList<QByteArray> &answers) : m_answers(answers)
    {
        m_ok = m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams()) {
                QByteArray request(int(m_socket.pendingDatagramSize()), Qt::Uninitialized);
                QHostAddress from;
                quint16 fromPort = 0;
                m_socket.readDatagram(request.data(), request.size(), &from, &fromPort);
                requests << request;
                for (const QByteArray &a : std::as_const(m_answers))
                    m_socket.writeDatagram(a, from, fromPort);
            }
        });
    }
    bool isBound() const { return m_ok; }
    quint16 port() const { return m_socket.localPort(); }

    QList<QByteArray> requests;

private:
    QUdpSocket m_socket;
    QList<QByteArray> m_answers;
    bool m_ok = false;
};

} // namespace

class TestSqlBrowser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseReply_data();
    void parseReply();
    void searchReportsAnsweringNamedInstances();
    void stoppingEndsTheSearch();
};

void TestSqlBrowser::parseReply_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("instances"); // name and tcp port

    QTest::newRow("one named instance")
        << svrResp(record("SRV", "SQLEXPRESS", "49172")) << QStringList{"SRV\\SQLEXPRESS 49172"};
    QTest::newRow("several records, default instance, pipe entry")
        << svrResp(record("SRV", "MSSQLSERVER", "1433")
                   + "ServerName;SRV;InstanceName;SALES;IsClustered;No;Version;16.0.1000.6;"
                     "np;\\\\SRV\\pipe\\MSSQL$SALES\\sql\\query;tcp;50001;;"
                   + record("SRV2", "SQLEXPRESS", "49172"))
        << QStringList{"SRV 1433", "SRV\\SALES 50001", "SRV2\\SQLEXPRESS 49172"};
    QTest::newRow("keys in other case") << svrResp("servername;SRV;instancename;A;TCP;1500;;")
                                        << QStringList{"SRV\\A 1500"};
    QTest::newRow("record without instance name")
        << svrResp("ServerName;SRV;IsClustered;No;;" + record("SRV", "B", "1501")) << QStringList{"SRV\\B 1501"};
    QTest::newRow("not a response") << QByteArray("\x04" "\x10\x00" "ServerName;SRV;InstanceName;A;;", 34)
                                    << QStringList{};
    QTest::newRow("length beyond the datagram")
        << QByteArray("\x05\xff\x00" "ServerName;SRV;InstanceName;A;;", 34) << QStringList{};
    QTest::newRow("header only") << QByteArray("\x05\x00\x00", 3) << QStringList{};
    QTest::newRow("too short") << QByteArray("\x05\x01", 2) << QStringList{};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("text without records") << svrResp("hello world") << QStringList{};
}

void TestSqlBrowser::parseReply()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, instances);
    QStringList got;
    for (const SqlServerInstance &i : SqlBrowserClient::parseReply(datagram))
        got << i.name() + u' ' + i.tcpPort;
    QCOMPARE(got, instances);
}

void TestSqlBrowser::searchReportsAnsweringNamedInstances()
{
    // Garbage first, then one answer with a default instance and three named
    // ones, one of which does not answer the probe; the answer comes twice.
    const QByteArray answer = svrResp(record("SRV", "MSSQLSERVER", "1433") + record("SRV", "SQLEXPRESS", "49172")
                                      + record("SRV", "BROKEN", "49173") + record("SRV", "SALES", "49174"));
    BrowserStandIn browser({QByteArray("\x05\x20", 2), QByteArray("garbage"), answer, answer});
    QVERIFY(browser.isBound());

    TSQLSearchThread search;
    search.setBroadcast(false);
    search.setHosts({QStringLiteral("127.0.0.1")});
    search.setBrowserPort(browser.port());
    search.setListenTime(1500);
    QMutex mutex;
    QStringList probed;
    search.setProbe([&](const QString &name) {
        QMutexLocker lock(&mutex);
        probed << name;
        return name != QLatin1String("SRV\\BROKEN");
    });
    // The reports reach this (the main) thread.
    QStringList names;
    connect(&search, &TSQLSearchThread::OnComputerFound, this, [&](const QString &name) {
        QCOMPARE(QThread::currentThread(), thread());
        names << name;
    });
    QSignalSpy finished(&search, &QThread::finished);
    search.start();
    QVERIFY(finished.wait(30000));
    QCoreApplication::processEvents(); // the queued reports

    QCOMPARE(names, (QStringList{"SRV\\SQLEXPRESS", "SRV\\SALES"}));
    QCOMPARE(probed, (QStringList{"SRV\\SQLEXPRESS", "SRV\\BROKEN", "SRV\\SALES"}));
    // A direct request for all instances of the host (CLNT_UCAST_EX).
    QCOMPARE(browser.requests, QList<QByteArray>{QByteArray(1, char(0x03))});
    QVERIFY(search.errorString().isEmpty());
}

void TestSqlBrowser::stoppingEndsTheSearch()
{
    // A search that would listen for ten minutes ends when it is asked to,
    // as when the wizard closes; destroying the thread waits for that.
    BrowserStandIn browser({});
    QVERIFY(browser.isBound());
    auto search = std::make_unique<TSQLSearchThread>();
    search->setBroadcast(false);
    search->setHosts({QStringLiteral("127.0.0.1")});
    search->setBrowserPort(browser.port());
    search->setListenTime(600000);
    search->setProbe([](const QString &) { return true; });
    search->start();
    QTRY_COMPARE(browser.requests.size(), 1);
    search.reset();
}

QTEST_GUILESS_MAIN(TestSqlBrowser)
#include "tst_sqlbrowser.moc"
