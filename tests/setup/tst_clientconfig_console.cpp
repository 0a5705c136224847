// "Generate a configuration file for the clients" on the Phrases page of the
// console as it runs: the folder dialog, config.xml in the chosen folder,
// the boxes that follow, and a cancelled dialog.

#include "../core/ConsoleFixture.h"
#include "ConsoleApplication.h"
#include "ConsoleAssembly.h"
#include "DiscoveryProtocol.h"
#include "ServerAddressQuery.h"
#include "TscmMain.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the modal dialogs as they come: the folder dialog with a folder
// (or Cancel when none is given), every message box with OK; notes what
// each box said.
class DialogDriver
{
public:
    explicit DialogDriver(const QString &folder) : m_folder(folder)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (auto *fd = qobject_cast<QFileDialog *>(w)) {
                m_seen << "folder dialog: " + fd->windowTitle();
                if (m_folder.isEmpty()) {
                    fd->reject();
                } else {
                    fd->setDirectory(m_folder);
                    static_cast<QDialog *>(fd)->accept(); // as the dialog's Choose button
                }
            } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                m_seen << box->text();
                if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                    (answerYes ? yes : box->button(QMessageBox::No))->click();
                else
                    box->accept();
            }
        });
        m_timer.start();
    }
    QStringList seen() const { return m_seen; }
    bool answerYes = false; // the answer to a question

private:
    QString m_folder;
    QTimer m_timer;
    QStringList m_seen;
};

} // namespace

class TestClientConfigConsole : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void writesIntoChosenFolder();
    void localSqlServerShowsWhatClientsGet();
    void cancelWritesNothing();
    void loopbackServerAsksFirst_data();
    void loopbackServerAsksFirst();
    void invalidLocationIsReported();
    void foreignFileReplacedOnlyWhenConfirmed_data();
    void foreignFileReplacedOnlyWhenConfirmed();

private:
    void setLocations(const QString &phrases);
    // Clicks the enabled button the way a user's click arrives: through the
    // event loop, which reports what the click's handler raises.
    bool clickGenerate();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TscmMain> m_window;
    std::unique_ptr<ConsoleAssembly> m_assembly;
    QString m_out;
};

void TestClientConfigConsole::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<TscmMain>(ConsoleFixture::context(*m_dir));
    m_assembly = std::make_unique<ConsoleAssembly>(*m_window);
    // Not activated: the console stays unconnected.
    m_out = m_dir->filePath("out");
    QVERIFY(QDir().mkpath(m_out));
}

void TestClientConfigConsole::cleanup()
{
    m_assembly.reset();
    m_window.reset();
    m_dir.reset();
}

void TestClientConfigConsole::setLocations(const QString &phrases)
{
    ConsoleSettings &s = m_window->settings();
    s.DBDriver = 3;
    s.DoOsAuth = false;
    s.LicenseDBLocation = QStringLiteral("db.example.com:zublicense");
    s.PhrasesDBLocation = phrases;
    s.StatsDBLocation.clear();
    m_window->UpdateLocationFields();
}

bool TestClientConfigConsole::clickGenerate()
{
    auto *b = ConsoleFixture::child<QPushButton>(*m_window, "GenerateBtn");
    if (!b || !b->isEnabled())
        return false;
    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
    return true;
}

void TestClientConfigConsole::writesIntoChosenFolder()
{
    setLocations(QStringLiteral("db.example.com:zubphrases"));
    DialogDriver driver(m_out);
    QVERIFY(clickGenerate());
    QTRY_COMPARE(driver.seen().size(), 2);

    const QByteArray file = readAll(m_out + "/config.xml");
    QVERIFY2(file.contains("<sql>03|db.example.com:zubphrases</sql>"), file.constData());
    QVERIFY(file.contains("<SQLLicenseDatabase>03|db.example.com:zublicense</SQLLicenseDatabase>"));
    QVERIFY(file.contains("<SQLPhrasesDatabase>03|db.example.com:3306:zubphrases</SQLPhrasesDatabase>"));
    // The box says where the file went.
    QCOMPARE(driver.seen(),
             (QStringList{"folder dialog: Choose the folder for the configuration file",
                          "The configuration file for the clients has been written.\n\n" + m_out
                              + "/config.xml"}));
}

// A loopback server would send every client to itself: asked first; No
// writes nothing, Yes writes the file with the server and its port apart.
void TestClientConfigConsole::loopbackServerAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestClientConfigConsole::loopbackServerAsksFirst()
{
    QFETCH(bool, yes);
    setLocations(QStringLiteral("127.0.0.1/3307:zubphrases"));
    DialogDriver driver(m_out);
    driver.answerYes = yes;
    QVERIFY(clickGenerate());
    QTRY_COMPARE(driver.seen().size(), yes ? 3 : 2);
    QVERIFY2(driver.seen().at(1).startsWith("The configuration file names the database server as 127.0.0.1."),
             qPrintable(driver.seen().at(1)));
    if (!yes) {
        QTest::qWait(200); // no information box follows
        QCOMPARE(driver.seen().size(), 2);
        QVERIFY(!QFile::exists(m_out + "/config.xml"));
        return;
    }
    const QByteArray file = readAll(m_out + "/config.xml");
    QVERIFY2(file.contains("<sql>03|127.0.0.1/3307:zubphrases</sql>"), file.constData());
    QVERIFY(file.contains("<SQLPhrasesDatabase>03|127.0.0.1:3307:zubphrases</SQLPhrasesDatabase>"));
    QVERIFY(file.contains("<SQLLicenseDatabase>03|127.0.0.1:3307:zublicense</SQLLicenseDatabase>"));
}

// A SQL Server of this computer (locations without server part): the page
// shows the computer's name, as the clients get it, and the button writes
// the file that says so.
void TestClientConfigConsole::localSqlServerShowsWhatClientsGet()
{
    ConsoleSettings &s = m_window->settings();
    s.DBDriver = 1;
    s.DoOsAuth = false;
    s.LicenseDBLocation = QStringLiteral("zublicense");
    s.PhrasesDBLocation = QStringLiteral("zubphrases");
    s.StatsDBLocation.clear();
    m_window->UpdateLocationFields();
    const QString computer = Discovery::computerName();
    QCOMPARE(ConsoleFixture::child<QLineEdit>(*m_window, "ServerEdit")->text(), computer);
    QCOMPARE(ConsoleFixture::child<QLineEdit>(*m_window, "LicenseEdit")->text(), QStringLiteral("zublicense"));
    const QString address = ServerAddressQuery::localAddress();
    QCOMPARE(ConsoleFixture::child<QLineEdit>(*m_window, "MacServerEdit")->text(), address);
    QCOMPARE(ConsoleFixture::child<QLineEdit>(*m_window, "MacPortEdit")->text(), QStringLiteral("1433"));

    DialogDriver driver(m_out);
    QVERIFY(clickGenerate());
    QTRY_COMPARE(driver.seen().size(), 2);
    const QByteArray file = readAll(m_out + "/config.xml");
    QVERIFY2(file.contains("<SQLLicenseDatabase>01|" + computer.toUtf8() + ":zublicense</SQLLicenseDatabase>"),
             file.constData());
    QVERIFY2(file.contains("<SQLPhrasesDatabase>01|" + address.toUtf8() + ":1433:zubphrases</SQLPhrasesDatabase>"),
             file.constData());
}

void TestClientConfigConsole::cancelWritesNothing()
{
    setLocations(QStringLiteral("db.example.com:zubphrases"));
    DialogDriver driver{QString()};
    QVERIFY(clickGenerate());
    QTRY_COMPARE(driver.seen().size(), 1);
    QCOMPARE(driver.seen(), QStringList{"folder dialog: Choose the folder for the configuration file"});
    QCOMPARE(QDir(m_out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestClientConfigConsole::invalidLocationIsReported()
{
    // The error reaches the console's error box; no file, no information box.
    setLocations(QStringLiteral("db.example.com:R&D"));
    DialogDriver driver(m_out);
    QVERIFY(clickGenerate());
    QTRY_COMPARE(driver.seen().size(), 2);
    QVERIFY2(driver.seen().at(1).contains("db.example.com:R&D") && driver.seen().at(1).contains("not written"),
             qPrintable(driver.seen().at(1)));
    QVERIFY(!QFile::exists(m_out + "/config.xml"));
}

void TestClientConfigConsole::foreignFileReplacedOnlyWhenConfirmed_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps it") << false;
    QTest::newRow("Yes replaces it, keeping a copy") << true;
}

// Another program's config.xml in the chosen folder: the console asks
// first (No is the default answer); replaced, the old file stays beside it.
void TestClientConfigConsole::foreignFileReplacedOnlyWhenConfirmed()
{
    QFETCH(bool, yes);
    const QByteArray foreign = "<configuration><appSettings/></configuration>\n";
    QFile f(m_out + "/config.xml");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(foreign);
    f.close();
    setLocations(QStringLiteral("db.example.com:zubphrases"));
    DialogDriver driver(m_out);
    driver.answerYes = yes;
    QVERIFY(clickGenerate());
    QTRY_COMPARE(driver.seen().size(), yes ? 3 : 2);
    const QString question = driver.seen().at(1);
    QVERIFY2(question.contains(m_out + "/config.xml") && question.contains("<configuration>")
                 && question.contains(m_out + "/config.xml.bak"),
             qPrintable(question));
    if (!yes) {
        QTest::qWait(200); // no information box follows
        QCOMPARE(driver.seen().size(), 2);
        QCOMPARE(readAll(m_out + "/config.xml"), foreign);
        QVERIFY(!QFile::exists(m_out + "/config.xml.bak"));
        return;
    }
    QVERIFY(readAll(m_out + "/config.xml").contains("<sql>03|db.example.com:zubphrases</sql>"));
    QCOMPARE(readAll(m_out + "/config.xml.bak"), foreign);
    QVERIFY2(driver.seen().at(2).contains(m_out + "/config.xml.bak"), qPrintable(driver.seen().at(2)));
}

int main(int argc, char *argv[])
{
    ConsoleApplication app(argc, argv);
    TestClientConfigConsole test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clientconfig_console.moc"
