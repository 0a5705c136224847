// The main window's part in offering schema upgrades: after the first
// connection the schema check runs, an upgrade delays the automatic update
// check by CheckUpdatesTimer and otherwise it is due at once, the SQL Server
// port check follows, errors of this step go to the trace only; the status
// bar's version panel shows the phrase database's version with the upgrade
// link for an older one, and the link asks for the upgrade.

#include "ConsoleFixture.h"
#include "FTLanguage.h"
#include "TextFormat.h"
#include "TscmMain.h"
#include "ShellPages.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

namespace {

// The main window whose connection step succeeds (or not) without a server.
class ConnectingMain : public TscmMain
{
public:
    using TscmMain::TscmMain;
    bool connects = true;

protected:
    void connectStep(const QString &, const QString &) override
    {
        if (connects)
            setUIEnabled(true);
    }
};

} // namespace

class TestSchemaOffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void firstActivation_data();
    void firstActivation();
    void versionPanel_data();
    void versionPanel();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSchemaOffer::initTestCase()
{
    // CheckUpdatesTimer fires soon in this test.
    qputenv("ZUB_TEST_TIMER_INTERVALS", "CheckUpdatesTimer=50");
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestSchemaOffer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSchemaOffer::firstActivation_data()
{
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("check"); // "none", "upgraded", "raises"
    QTest::addColumn<int>("driver");
    QTest::addColumn<bool>("noPortCheck");
    QTest::addColumn<int>("schemaChecks");
    QTest::addColumn<bool>("timerStarted");
    QTest::addColumn<int>("portChecks");
    QTest::addColumn<QString>("traced");

    QTest::newRow("nothing upgraded: the update check at once")
        << true << "none" << int(dtFirebird) << false << 1 << false << 0 << QString();
    QTest::newRow("upgraded: CheckUpdatesTimer")
        << true << "upgraded" << int(dtFirebird) << false << 1 << true << 0 << QString();
    QTest::newRow("not connected: nothing") << false << "none" << int(dtMSSQL) << false << 0 << false << 0 << QString();
    QTest::newRow("SQL Server: the port check") << true << "none" << int(dtMSSQL) << false << 1 << false << 1 << QString();
    QTest::newRow("SQL Server, NoPortCheck") << true << "none" << int(dtMSSQL) << true << 1 << false << 0 << QString();
    QTest::newRow("an error goes to the trace only")
        << true << "raises" << int(dtMSSQL) << false << 1 << false << 0 << "FormActivate -> schema check failed";
}

void TestSchemaOffer::firstActivation()
{
    QFETCH(bool, connects);
    QFETCH(QString, check);
    QFETCH(int, driver);
    QFETCH(bool, noPortCheck);
    QFETCH(int, schemaChecks);
    QFETCH(bool, timerStarted);
    QFETCH(int, portChecks);
    QFETCH(QString, traced);

    ConnectingMain w(ConsoleFixture::context(*m_dir, {QStringLiteral("-debug")}));
    ConsoleFixture::installShellPages(w);
    w.connects = connects;
    ConsoleSettings &s = w.settings();
    s.LicenseDBLocation = QStringLiteral("srv:zublicense");
    s.DBDriver = driver;
    s.noPortCheck = noPortCheck;
    s.showCloseConfirm = false;
    int checks = 0;
    int ports = 0;
    w.setSchemaCheck([&] {
        ++checks;
        if (check == QLatin1String("raises"))
            throw std::runtime_error("schema check failed");
        return check == QLatin1String("upgraded");
    });
    w.setPortCheck([&] { ++ports; });
    QSignalSpy due(&w, &TscmMain::automaticUpdateCheckDue);
    auto *timer = ConsoleFixture::child<QTimer>(w, "CheckUpdatesTimer");

    ConsoleFixture::DialogCloser closer;
    QVERIFY(ConsoleFixture::activate(w));
    QCOMPARE(w.UIEnabled(), connects);
    QCOMPARE(checks, schemaChecks);
    QCOMPARE(ports, portChecks);
    QCOMPARE(timer->isActive(), timerStarted);
    const bool dueAtOnce = connects && check == QLatin1String("none");
    QCOMPARE(due.size(), dueAtOnce ? 1 : 0);
    if (timerStarted)
        QTRY_COMPARE(due.size(), 1);
    if (!traced.isEmpty())
        QVERIFY2(w.debugText().contains(traced), qPrintable(w.debugText()));
    QCOMPARE(closer.seen(), QString());
    // Activating again does not repeat the step.
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activation);
    QCOMPARE(checks, schemaChecks);
}

void TestSchemaOffer::versionPanel_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("link");
    QTest::newRow("unknown") << "phrases.db" << 0 << numberedText(77) << 120 << false;
    QTest::newRow("no phrase database") << "" << 18000003 << numberedText(77) << 120 << false;
    QTest::newRow("current") << "phrases.db" << 18000003 << numberedText(68, {"18.0.3"}) << 180 << false;
    // Newer than this program: no claim that it is older, no upgrade link.
    QTest::newRow("newer") << "phrases.db" << 18000004 << numberedText(68, {"18.0.4"}) << 180 << false;
    QTest::newRow("older: the upgrade link")
        << "phrases.db" << 17000009 << numberedText(69, {"17.0.9", "18.0.3", numberedText(8)}) << 350 << true;
}

void TestSchemaOffer::versionPanel()
{
    QFETCH(QString, location);
    QFETCH(int, version);
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, link);
    ConnectingMain w(ConsoleFixture::context(*m_dir));
    w.settings().PhrasesDBLocation = location;
    w.settings().showCloseConfirm = false;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setUIEnabled(true);
    w.setPhrasesVersion(version);
    auto *panel = ConsoleFixture::child<QLabel>(w, "StatusPanel1");
    QCOMPARE(panel->text(), text);
    QCOMPARE(panel->width(), width * w.windowDpi() / 96);
    QCOMPARE(panel->text().contains(QStringLiteral("<a href=")), link);

    if (link) {
        // The link asks for the upgrade (the label opens no address itself).
        QVERIFY(!panel->openExternalLinks());
        QVERIFY(panel->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        QSignalSpy asked(&w, &TscmMain::upgradeLinkActivated);
        Q_EMIT panel->linkActivated(QStringLiteral("upgrade"));
        QCOMPARE(asked.size(), 1);
    }
    // Disconnected, the panel shows "not available" again.
    w.setUIEnabled(false);
    QCOMPARE(panel->text(), numberedText(77));
}

QTEST_MAIN(TestSchemaOffer)
#include "tst_schemaoffer.moc"
