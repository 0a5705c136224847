// The console's discovery listener on real loopback sockets.
#include "DiscoveryListener.h"
#include "UdpProbe.h"

#include <QSignalSpy>
#include <QTest>

// Each test runs against the listener from init, bound to a freshly found free port, and talks to
// it through UdpProbe clients on loopback.
class TestDiscoveryListener : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void answersRequests_data();
    void answersRequests();
    void answersAtDefaultReplyPort();
    void ignoresOtherDatagrams_data();
    void ignoresOtherDatagrams();
    void switchedOffAndOn();
    void answersCurrentSettings();
    void bindFailureIsReported();
    void excludesOtherListeners();
    void takenPortIsTriedAgainUntilFree();
    void holderThatAnswersIsOnlyTraced();
    void silentHolderIsReported();
    void switchedOffStopsTrying();

private:
    DiscoveryListener *listener = nullptr;
    quint16 port = 0;
};

// Driver 1 with a phrases file on a drive letter and a registry location with a server part, so
// the answer puts the computer name PC1 in front of the phrases location only.
void TestDiscoveryListener::init()
{
    listener = new DiscoveryListener;
    port = UdpProbe::freePort();
    listener->setPort(port);
    listener->setComputerName("PC1");
    ServerSection s;
    s.driver = 1;
    s.phrasesLocation = "C:\\Data\\zubphrases.mdf";
    s.location = "SRV01:zublicense";
    listener->setSettings(s);
    listener->setActive(true);
    QVERIFY(listener->isActive());
}

void TestDiscoveryListener::cleanup()
{
    delete listener;
    listener = nullptr;
}

void TestDiscoveryListener::answersRequests_data()
{
    // Blanks around the port and text wrapped around the marker still draw an answer.
    QTest::addColumn<QByteArray>("form"); // %1: the probe's port
    QTest::newRow("port") << QByteArray("where_are_you:%1");
    QTest::newRow("blanks") << QByteArray("where_are_you: %1 ");
    QTest::newRow("marker in the middle") << QByteArray("xxwhere_are_youxx:%1");
}

void TestDiscoveryListener::answersRequests()
{
    QFETCH(QByteArray, form);
    UdpProbe probe;
    probe.send(QByteArray(form).replace("%1", QByteArray::number(probe.port())), port);
    quint16 from = 0;
    // osAuth stays false and driver is 1, giving the flags 01; the statistics field is empty, so
    // the answer ends with a bar.
    QCOMPARE(probe.receive(5000, &from).value_or("none"),
             QByteArray("i_am_sql_on: 01|PC1:C:\\Data\\zubphrases.mdf|SRV01:zublicense|"));
    QCOMPARE(from, port); // the answer leaves from the listening port
}

void TestDiscoveryListener::answersAtDefaultReplyPort()
{
    // Binding 1036 here lets the test see answers sent to the default port; the test is skipped
    // when another program holds that port.
    UdpProbe at1036(1036);
    if (!at1036.isBound())
        QSKIP("port 1036 is in use on this machine");
    UdpProbe probe;
    // A bare marker and a port that is not a number both make the listener answer at 1036.
    for (const QByteArray &d : {QByteArray("where_are_you"), QByteArray("where_are_you:abc")}) {
        probe.send(d, port);
        QVERIFY2(at1036.receive(5000).has_value(), d.constData());
    }
}

void TestDiscoveryListener::ignoresOtherDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram"); // %1: the probe's port
    // Each row must draw no answer: the marker is case-sensitive, 70000 and a negative number lie
    // outside the port range, and in the last row the marker starts at byte 8190, so it does not
    // fit in the first 8192 bytes.
    QTest::newRow("upper case") << QByteArray("WHERE_ARE_YOU:%1");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no marker") << QByteArray("hello:%1");
    QTest::newRow("port out of range") << QByteArray("where_are_you:70000");
    QTest::newRow("negative port") << QByteArray("where_are_you:-%1");
    QTest::newRow("marker beyond 8192 bytes") << QByteArray(8190, 'x') + "where_are_you:%1";
}

void TestDiscoveryListener::ignoresOtherDatagrams()
{
    QFETCH(QByteArray, datagram);
    UdpProbe probe;
    probe.send(QByteArray(datagram).replace("%1", QByteArray::number(probe.port())), port);
    // Datagrams are handled in order: only the request after it is answered.
    probe.send(probe.request(), port);
    QVERIFY(probe.receive(5000).has_value());
    // The 200 ms wait checks that the first datagram drew no late answer either.
    QVERIFY(!probe.receive(200).has_value());
}

void TestDiscoveryListener::switchedOffAndOn()
{
    UdpProbe probe;
    listener->setActive(false);
    QVERIFY(!listener->isActive());
    // Switched off, the port gives no answer within 300 ms.
    QVERIFY(!probe.ask(port, 300).has_value());
    listener->setActive(true);
    listener->setActive(true); // switching on twice keeps the one socket
    QVERIFY(listener->isActive());
    QVERIFY(probe.ask(port).has_value());
}

void TestDiscoveryListener::answersCurrentSettings()
{
    ServerSection s;
    s.osAuth = true;
    s.driver = 0;
    s.phrasesLocation = QString::fromUtf8("srv:/daten/phräsen.fdb");
    s.location = "srv:/daten/lic.fdb";
    // The lambda captures s by reference, so changing s after this call shows up in the next
    // answer: the provider is asked again for each request.
    listener->setSettingsProvider([&s] { return s; });
    UdpProbe probe;
    // osAuth true and driver 0 give the flags 10; the phrases location keeps its own server part.
    QCOMPARE(probe.ask(port).value_or("none"),
             QByteArray("i_am_sql_on: 10|srv:/daten/phr\xc3\xa4sen.fdb|srv:/daten/lic.fdb|"));
    s.location.clear();
    s.phrasesLocation.clear(); // the console answers even without locations
    // With both locations empty the console still answers, putting PC1: in place of each empty
    // location.
    QCOMPARE(probe.ask(port).value_or("none"), QByteArray("i_am_sql_on: 10|PC1:|PC1:|"));
}

void TestDiscoveryListener::bindFailureIsReported()
{
    // A second listener on the port the fixture's listener holds, with no retry settings of its
    // own.
    DiscoveryListener second;
    second.setPort(port);
    QSignalSpy spy(&second, &DiscoveryListener::failed);
    second.setActive(true);
    QVERIFY(!second.isActive());
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(0).toString().startsWith("UDP Server: "));
    // The message starts with "UDP Server: ", which is 12 characters, so a length above 12 shows
    // that some reason follows.
    QVERIFY(spy.at(0).at(0).toString().size() > 12);
}

void TestDiscoveryListener::excludesOtherListeners()
{
    // Not even a socket that asks for address sharing gets in.
    QUdpSocket other;
    // While the listener is active, even a bind that asks for sharing is refused.
    QVERIFY(!other.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    listener->setActive(false);
    // After switching off, an exclusive bind succeeds, so switching off releases the port.
    QVERIFY(other.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
}

// A console closed a moment ago still holds the port: the new one gets it
// once it is free, without being switched off and on.
void TestDiscoveryListener::takenPortIsTriedAgainUntilFree()
{
    listener->setActive(false);
    QUdpSocket closing;
    QVERIFY(closing.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
    DiscoveryListener next;
    next.setPort(port);
    next.setRetry(40, 50, 300);
    QSignalSpy failed(&next, &DiscoveryListener::failed);
    QSignalSpy note(&next, &DiscoveryListener::note);
    QSignalSpy unavailable(&next, &DiscoveryListener::unavailable);
    next.setActive(true);
    QVERIFY(!next.isActive());
    // The first bind fails once with failed, and the listener then keeps trying by itself.
    QVERIFY(next.isRetrying());
    QCOMPARE(failed.count(), 1);
    // The port is still held after 200 ms, so the listener must still be inactive.
    QTest::qWait(200);
    QVERIFY(!next.isActive());
    closing.close();
    QTRY_VERIFY(next.isActive());
    QVERIFY(!next.isRetrying());
    // Taking the port later emits note once, but neither unavailable nor a second failed.
    QCOMPARE(note.count(), 1);
    QCOMPARE(unavailable.count(), 0);
    QCOMPARE(failed.count(), 1);
    UdpProbe probe;
    QVERIFY(probe.ask(port).has_value());
}

// The connect service (or another console) holds the port and answers:
// the clients are served, the trace says so, nothing is shown.
void TestDiscoveryListener::holderThatAnswersIsOnlyTraced()
{
    DiscoveryListener second;
    second.setPort(port);
    // Here the holder of the port is the fixture's listener, which answers discovery requests
    // itself.
    second.setRetry(2, 20, 2000);
    QSignalSpy note(&second, &DiscoveryListener::note);
    QSignalSpy unavailable(&second, &DiscoveryListener::unavailable);
    second.setActive(true);
    // The note says the holder answers the clients; after it the second listener stops trying and
    // stays off.
    QTRY_COMPARE(note.count(), 1);
    QVERIFY2(note.at(0).at(0).toString().contains(QStringLiteral("answers the clients")),
             qPrintable(note.at(0).at(0).toString()));
    QVERIFY(!second.isRetrying());
    QVERIFY(!second.isActive());
    QCOMPARE(unavailable.count(), 0);
    // The holder still answers alone.
    UdpProbe probe;
    QVERIFY(probe.ask(port).has_value());
    // Only one answer arrives, showing that the second listener did not start answering too.
    QVERIFY(!probe.receive(200).has_value());
}

// A program that holds the port and does not answer: the user is told.
void TestDiscoveryListener::silentHolderIsReported()
{
    listener->setActive(false);
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
    DiscoveryListener next;
    next.setPort(port);
    next.setRetry(2, 20, 300);
    QSignalSpy unavailable(&next, &DiscoveryListener::unavailable);
    next.setActive(true);
    QTRY_COMPARE(unavailable.count(), 1);
    // unavailable carries the port and a non-empty text for the user.
    QCOMPARE(unavailable.at(0).at(0).value<quint16>(), port);
    QVERIFY(!unavailable.at(0).at(1).toString().isEmpty());
    QVERIFY(!next.isRetrying());
    QVERIFY(!next.isActive());
}

void TestDiscoveryListener::switchedOffStopsTrying()
{
    listener->setActive(false);
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
    DiscoveryListener next;
    next.setPort(port);
    next.setRetry(40, 20, 300);
    QSignalSpy unavailable(&next, &DiscoveryListener::unavailable);
    next.setActive(true);
    QVERIFY(next.isRetrying());
    next.setActive(false);
    // Switching off while retrying ends the retries at once.
    QVERIFY(!next.isRetrying());
    holder.close();
    // The port is free during this wait, yet the listener must not take it.
    QTest::qWait(200);
    QVERIFY(!next.isActive());
    QCOMPARE(unavailable.count(), 0);
}

QTEST_GUILESS_MAIN(TestDiscoveryListener)
#include "tst_discoverylistener.moc"
