// The console's discovery listener as the program wires it: a port that
// stays held by a program that does not answer the clients is told to the
// user (a box that does not hold the window) and traced.
#include "../core/ConsoleFixture.h"
#include "ConsoleApplication.h"
#include "ConsoleAssembly.h"
#include "DiscoveryListener.h"
#include "UdpProbe.h"

#include <QMessageBox>
#include <QTest>

class TestDiscoveryConsole : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heldPortIsToldToTheUser();
    void portFreedMeanwhileIsTaken();
};

void TestDiscoveryConsole::heldPortIsToldToTheUser()
{
    QTemporaryDir dir;
    TscmMain w(ConsoleFixture::context(dir, {QStringLiteral("-debug")}));
    ConsoleAssembly assembly(w);
    const quint16 port = UdpProbe::freePort();
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
    assembly.enableDiscovery(port);
    assembly.discoveryListener()->setRetry(2, 20, 200);
    w.setUIEnabled(true);
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = w.findChild<QMessageBox *>(QStringLiteral("DiscoveryUnavailableBox"))) && box->isVisible());
    QVERIFY(!box->isModal());
    QVERIFY2(box->text().contains(QString::number(port)), qPrintable(box->text()));
    QVERIFY(w.debugText().contains(QStringLiteral("UDP Server: ")));
    box->close();
}

// A console closed a moment ago frees the port while this one tries again:
// the listener answers without a box.
void TestDiscoveryConsole::portFreedMeanwhileIsTaken()
{
    QTemporaryDir dir;
    TscmMain w(ConsoleFixture::context(dir));
    ConsoleAssembly assembly(w);
    const quint16 port = UdpProbe::freePort();
    auto closing = std::make_unique<QUdpSocket>();
    QVERIFY(closing->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
    assembly.enableDiscovery(port);
    assembly.discoveryListener()->setRetry(50, 50, 200);
    w.setUIEnabled(true);
    QTest::qWait(150);
    closing.reset();
    QTRY_VERIFY(assembly.discoveryListener()->isActive());
    UdpProbe probe;
    QVERIFY(probe.ask(port).has_value());
    QVERIFY(!w.findChild<QMessageBox *>(QStringLiteral("DiscoveryUnavailableBox")));
}

int main(int argc, char *argv[])
{
    ConsoleApplication app(argc, argv);
    TestDiscoveryConsole test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_discovery_console.moc"
