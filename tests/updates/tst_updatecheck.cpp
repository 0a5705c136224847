// The update check end to end: the controller asks the HTTPS stand-in of the
// update service, evaluates its answer on the check's thread and decides on
// the main thread through a scripted UI; downloads go to a scratch folder.

#include "ConsoleSettings.h"
#include "FTLanguage.h"
#include "PrivateFolder.h"
#include "ProgramInfo.h"
#include "ProxySettings.h"
#include "TextFormat.h"
#include "UpdateController.h"
#include "UpdatePeers.h"
#include "UpdateSelDlg.h"
#include "HTTPWrapper.h"
#include "UpdateUi.h"
#include "UpdatesPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace UpdatePeers;

namespace {

// Answers the check's questions as a row says and records what was shown.
class ScriptedUi : public UpdateUi
{
public:
    // Returned by selectChannel as the chosen channel; the default -1 is what the evaluation rows
    // rely on for a cancelled dialog, while the download tests set 1 to take channel 1.
    int selectAnswer = -1;
    // Returned by askQuestion; evaluation sets it from the row's answerYes, so true means the user
    // pressed Yes.
    bool questionAnswer = false;
    // Called while selectChannel is still running, so the check is still in progress;
    // onlyOneCheckAtATime uses it to try to start a second check at that moment.
    std::function<void()> duringSelection;
    // Each UI call appends one entry with a prefix (select:, question:, info:, error:, open:), so
    // a test compares the whole sequence of what was shown as one string list.
    QStringList log;

    // Logs the offered channels joined by commas; for example, channels {0, 1} give "select:0,1".
    // The optional callback runs before the answer is returned.
    int selectChannel(const UpdateAnswer &, const QList<int> &channels) override
    {
        QStringList c;
        for (int i : channels)
            c << QString::number(i);
        log << QStringLiteral("select:") + c.join(u',');
        if (duringSelection)
            duringSelection();
        return selectAnswer;
    }
    // Only the text is logged and the caption is ignored, which is why question() builds just the
    // text.
    bool askQuestion(const QString &, const QString &text) override
    {
        log << QStringLiteral("question:") + text;
        return questionAnswer;
    }
    // Caption and text are joined with '|' in the same form that info() produces.
    void showInformation(const QString &caption, const QString &text) override
    {
        log << QStringLiteral("info:") + caption + u'|' + text;
    }
    void showError(const QString &text) override { log << QStringLiteral("error:") + text; }
    void openUrl(const QString &url) override { log << QStringLiteral("open:") + url; }
};

// Builds the log entry expected from showInformation for two numbered texts; for example,
// info(400, 414) is the entry that rows finding nothing new expect from a manual check.
QString info(int caption, int text)
{
    return QStringLiteral("info:") + numberedText(caption) + u'|' + numberedText(text);
}

// Builds the log entry expected from askQuestion: numbered text 413 with the item filled in, for
// example "console 18.1.0".
QString question(const QString &item)
{
    return QStringLiteral("question:") + numberedText(413, {item});
}

QString clientPage(int channel)
{
    return QStringLiteral("https://pages.example/client-%1").arg(channel);
}

// The per-channel page written under the console's updatewebpage; consolePage(1) ends in
// console-1.
QString consolePage(int channel)
{
    return QStringLiteral("https://pages.example/console-%1").arg(channel);
}

// An answer with the given client and console versions per channel (empty:
// the element is missing); the client installers point at installer when
// it is set.
QByteArray answerXml(const QStringList &client, const QStringList &console, int info, const QString &installer)
{
    // The answer always carries interval 7 and the given info value; the rows with info 1 or 2
    // rely on this value to end the check before any evaluation.
    QString x = QStringLiteral("<?xml version=\"1.0\"?>\n<update><interval>7</interval><info>%1</info>").arg(info);
    // Emits one element per channel whose value is not empty, named by
    // UpdateAnswer::channelElement, and ignores entries past ChannelCount. For example, {"",
    // "18.5.0"} yields only channel 1's element.
    const auto channels = [](const QStringList &values, const std::function<QString(int)> &text) {
        QString out;
        for (int i = 0; i < values.size() && i < UpdateAnswer::ChannelCount; ++i) {
            // An empty string leaves the channel's element out, which is how rows express "no
            // version on this channel".
            if (!values[i].isEmpty())
                out += QStringLiteral("<%1>%2</%1>").arg(UpdateAnswer::channelElement(i), text(i));
        }
        return out;
    };
    // The client part reuses the same channel list for versions, web pages and, when an installer
    // is given, files. Each channel with a version therefore also gets a page and the same
    // installer URL.
    x += QStringLiteral("<client><versions>") + channels(client, [&](int i) { return client[i]; })
         + QStringLiteral("</versions><installationtype><standard><updatewebpage>")
         + channels(client, [](int i) { return clientPage(i); }) + QStringLiteral("</updatewebpage><files>")
         + (installer.isEmpty() ? QString() : channels(client, [&](int) { return installer; }))
         + QStringLiteral("</files></standard></installationtype></client>");
    // The console part has versions and pages but no files, so a console update can only be
    // offered by question and page, never by download.
    x += QStringLiteral("<vantryconsole><versions>") + channels(console, [&](int i) { return console[i]; })
         + QStringLiteral("</versions><updatewebpage>") + channels(console, [](int i) { return consolePage(i); })
         + QStringLiteral("</updatewebpage></vantryconsole></update>\n");
    // Served as update18.php by the tests as UTF-8 bytes.
    return x.toUtf8();
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void evaluation_data();
    void evaluation();
    void requestCarriesQueryKeys();
    void answerNotXml_data();
    void answerNotXml();
    void noServiceConfigured();
    void onlyOneCheckAtATime();
    void downloadAfterOk();
    void downloadNeedsPrivateFolder();
    void downloadCancelledHalfway();
    void plainHttpInstallerRefused();
    void failedDownloadNamesTheProxysRefusal();
    void selectionDialog();
    void updatesPage();

private:
    // A controller over the stand-in with the row's inputs.
    std::unique_ptr<UpdateController> controller(int oldest, int stored);
    // Returns false when CheckForUpdates refuses to start. Otherwise it spins the event loop for
    // up to 60 s until IsCheckingUpdate turns false, so results handed back to the main thread get
    // delivered.
    bool runCheck(UpdateController &c, bool silent);

    // Created once in initTestCase and shared by every test. Files put on it persist, and each
    // test replaces update18.php with its own answer.
    std::unique_ptr<HttpsStandin> m_standin;
    QTemporaryDir m_tmp;
    // Members are initialised in declaration order, so m_tmp already exists when its path is used
    // here. downloadAfterOk expects the download under m_tmp in a folder starting with this name
    // and a dot.
    PrivateFolder m_scratch{{m_tmp.path()}, QStringLiteral("WordlarkZubVANTRYTemp")};
    // Handed to each controller by pointer and reset in init; the controller writes back into it,
    // for example lastCheck.
    ConsoleSettings m_settings;
    ScriptedUi m_ui;
    // The values the controller passed to the storeMaxZubVer hook, in call order; cleared in init.
    QList<int> m_stored;
};

void TestUpdateCheck::initTestCase()
{
    TFTLanguage &lang = TFTLanguage::instance();
    // The language file is read from the source tree, so numbered texts resolve to real strings.
    lang.setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    // Language ID 9 is what makes the request carry langid=09 in requestCarriesQueryKeys.
    lang.setCurrentLanguage(lang.IndexOfLangID(9));
    // Ensures numbered texts actually load, otherwise comparisons between them could pass without
    // checking anything.
    QVERIFY(!numberedText(414).isEmpty());
    m_standin = std::make_unique<HttpsStandin>();
    QVERIFY2(m_standin->ok(), "the HTTPS stand-in did not start");
    // 200 KiB of 's'; downloadAfterOk checks exactly this size and the SHA-256 of these bytes.
    m_standin->put(QStringLiteral("setup.exe"), QByteArray(200 * 1024, 's'));
    // 3 MiB, large enough that downloadCancelledHalfway can cancel after 128 kB and still find a
    // partial file.
    m_standin->put(QStringLiteral("big.exe"), QByteArray(3 * 1024 * 1024, 'b'));
    // A manual proxy mode with no server; failedDownloadNamesTheProxysRefusal restores this same
    // value when it ends.
    ProxySettings::setCurrent({ProxySettings::ModeManual, QString(), 80, QString(), QString()});
}

void TestUpdateCheck::init()
{
    m_settings = ConsoleSettings();
    m_settings.updateServiceAddress = m_standin->base();
    m_settings.updateCaFile = m_standin->caFile();
    m_ui = ScriptedUi();
    m_stored.clear();
    // The beta flag is process-wide; cleanup clears it as well because evaluation rows set it.
    ProgramInfo::setBeta(false);
}

void TestUpdateCheck::cleanup()
{
    ProgramInfo::setBeta(false);
}

std::unique_ptr<UpdateController> TestUpdateCheck::controller(int oldest, int stored)
{
    UpdateController::Hooks hooks;
    // The hooks fix the environment: always connected, with the row's oldest client and stored
    // installer versions.
    hooks.connected = [] { return true; };
    hooks.oldestClientVersion = [oldest] { return oldest; };
    hooks.storedInstallerVersion = [stored] { return stored; };
    // Records every value the controller would store so rows can compare against maxzubver.
    hooks.storeMaxZubVer = [this](int v) { m_stored << v; };
    auto c = std::make_unique<UpdateController>(&m_settings, &m_ui, hooks);
    // Tests that need a missing or shared folder replace this after construction.
    c->setScratchFolder([this] { return m_scratch.path(); });
    return c;
}

bool TestUpdateCheck::runCheck(UpdateController &c, bool silent)
{
    if (!c.CheckForUpdates(silent))
        return false;
    // The 60 s limit covers the network round trip plus any download; a timeout makes runCheck
    // return false.
    return QTest::qWaitFor([&] { return !c.IsCheckingUpdate(); }, 60000);
}

void TestUpdateCheck::evaluation_data()
{
    QTest::addColumn<QStringList>("client");  // versions on channels 0..4
    QTest::addColumn<QStringList>("console");
    QTest::addColumn<bool>("installers");     // the client channels name an installer
    QTest::addColumn<int>("info");
    QTest::addColumn<int>("oldest");          // oldest registered Windows client
    QTest::addColumn<int>("stored");          // stored installer
    QTest::addColumn<int>("mode");            // configured UpdateMode
    QTest::addColumn<bool>("beta");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("answerYes");      // the question's answer (the dialog is cancelled)
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<int>>("maxzubver");

    // Versions are encoded as major*1000000 + minor*1000 + patch; for example, 18000001 is 18.0.1
    // and 18005000 is 18.5.0.
    const int o = 18000001; // 18.0.1
    const QStringList none;
    // Only channel 4 has a version, and it is offered only because the beta flag is set;
    // cancelling stores nothing.
    QTest::newRow("beta flag offers the beta channel in mode 1")
        << QStringList{"", "", "", "", "18.5.0"} << none << true << 0 << o << 0 << 1 << true << true << false
        << QStringList{"select:4"} << QList<int>{};
    QTest::newRow("without the beta flag mode 1 does not see it")
        << QStringList{"", "", "", "", "18.5.0"} << none << true << 0 << o << 0 << 1 << false << true << false
        << QStringList{} << QList<int>{};
    // 18.9.0 on channel 0 shares the oldest client's major 18, so nothing is offered and the
    // manual check reports up to date.
    QTest::newRow("channel 0 with the oldest client's major: nothing new")
        << QStringList{"18.9.0"} << none << true << 0 << o << 0 << 1 << false << false << false
        << QStringList{info(400, 414)} << QList<int>{};
    // Channel 1's 18.0.2 is above 18.0.1, so channels 0 and 1 are both listed. On cancel, the
    // stored value is channel 0's 18.9.0.
    QTest::newRow("a higher version on channel 1 is offered")
        << QStringList{"18.9.0", "18.0.2"} << none << true << 0 << o << 0 << 1 << false << false << false
        << QStringList{"select:0,1"} << QList<int>{18009000};
    // On cancel, the value stored is again channel 0's version, here 19.0.0, not channel 1's.
    QTest::newRow("cancel records the first important channel")
        << QStringList{"19.0.0", "18.5.0"} << none << true << 0 << o << 0 << 1 << false << false << false
        << QStringList{"select:0,1"} << QList<int>{19000000};
    // Same answer as above, but an oldest client version of 0 means there is nothing to compare
    // against, so nothing is offered.
    QTest::newRow("oldest client 0 offers nothing")
        << QStringList{"19.0.0", "18.5.0"} << none << true << 0 << 0 << 0 << 1 << false << false << false
        << QStringList{info(400, 414)} << QList<int>{};
    // With both kinds of update present, only the console question is shown. Yes opens the console
    // page and neither selects nor stores a client version.
    QTest::newRow("console update asked about, not the client update")
        << QStringList{"", "18.5.0"} << QStringList{"", "18.1.0"} << true << 0 << o << 0 << 1 << false << false
        << true << QStringList{question(QStringLiteral("console 18.1.0")), "open:" + consolePage(1)} << QList<int>{};
    // Channel 2's 18.4.0 is lower than channel 1's 18.5.0, so the question names 18.5.0; answering
    // No opens nothing.
    QTest::newRow("console versions must rise along the channels")
        << QStringList{} << QStringList{"", "18.5.0", "18.4.0"} << true << 0 << o << 0 << 1 << false << false
        << false << QStringList{question(QStringLiteral("console 18.5.0"))} << QList<int>{};
    // A manual check that ends without an offer says that the installation
    // is up to date; an automatic one says nothing.
    QTest::newRow("not newer than the stored installer")
        << QStringList{"", "18.5.0"} << none << true << 0 << o << 18005000 << 1 << false << false << false
        << QStringList{info(400, 414)} << QList<int>{};
    // The same answer with silent set: the up-to-date box is suppressed.
    QTest::newRow("not newer than the stored installer, automatic")
        << QStringList{"", "18.5.0"} << none << true << 0 << o << 18005000 << 1 << false << true << false
        << QStringList{} << QList<int>{};
    // info 2 produces the up-to-date box even though channel 1 would offer 18.5.0.
    QTest::newRow("info 2 ends without evaluation")
        << QStringList{"", "18.5.0"} << none << true << 2 << o << 0 << 1 << false << false << false
        << QStringList{info(400, 414)} << QList<int>{};
    QTest::newRow("info 1, automatic: nothing shown")
        << QStringList{"", "18.5.0"} << none << true << 1 << o << 0 << 1 << false << true << false
        << QStringList{} << QList<int>{};
    // 18.0.1 equals the oldest client, so a silent check finds nothing and shows nothing.
    QTest::newRow("silent check finding nothing shows nothing")
        << QStringList{"", "18.0.1"} << none << true << 0 << o << 0 << 1 << false << true << false
        << QStringList{} << QList<int>{};
    // Without an installer URL the client update becomes a question instead of the selection
    // dialog; Yes opens the client page and stores 18.5.0.
    QTest::newRow("client update without installer: question, Yes opens its page")
        << QStringList{"", "18.5.0"} << none << false << 0 << o << 0 << 1 << false << false << true
        << QStringList{question(QStringLiteral("client 18.5.0")), "open:" + clientPage(1)}
        << QList<int>{18005000};
}

void TestUpdateCheck::evaluation()
{
    QFETCH(QStringList, client);
    QFETCH(QStringList, console);
    QFETCH(bool, installers);
    QFETCH(int, info);
    QFETCH(int, oldest);
    QFETCH(int, stored);
    QFETCH(int, mode);
    QFETCH(bool, beta);
    QFETCH(bool, silent);
    QFETCH(bool, answerYes);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, maxzubver);

    // The installer URL is only written into the answer when the row asks for installers.
    m_standin->put(QStringLiteral("update18.php"),
                   answerXml(client, console, info, installers ? m_standin->url(QStringLiteral("setup.exe")) : QString()));
    m_settings.updateMode = mode;
    ProgramInfo::setBeta(beta);
    m_ui.questionAnswer = answerYes;
    auto c = controller(oldest, stored);
    QSignalSpy found(c.get(), &UpdateController::newVersionFound);
    QSignalSpy newest(c.get(), &UpdateController::newAppVer);
    QSignalSpy downloaded(c.get(), &UpdateController::installerDownloaded);
    QVERIFY(runCheck(*c, silent));
    // Delivers events still queued after IsCheckingUpdate turned false, before the log and the
    // spies are read.
    QCoreApplication::processEvents();

    QCOMPARE(m_ui.log, shown);
    QCOMPARE(m_stored, maxzubver);
    // newAppVer is emitted once for each stored value.
    QCOMPARE(newest.size(), maxzubver.size());
    // A version taken over after Yes triggers the event check.
    QCOMPARE(found.size(), answerYes && !maxzubver.isEmpty() ? 1 : 0);
    // No row picks a channel, since selectAnswer stays -1, so evaluation never downloads.
    QCOMPARE(downloaded.size(), 0);
}

void TestUpdateCheck::requestCarriesQueryKeys()
{
    // info 1 with no versions, so the check ends right after the request and only the query is of
    // interest.
    m_standin->put(QStringLiteral("update18.php"), answerXml({}, {}, 1, QString()));
    // Mode 3 shows up in the query as priority=3.
    m_settings.updateMode = 3;
    // 18000039 is sent as version=18.0.39 by the encoding above.
    auto c = controller(18000039, 0);
    const int before = m_standin->requests().size();
    QVERIFY(runCheck(*c, true));
    const QStringList requests = m_standin->requests().mid(before);
    QCOMPARE(requests, QStringList{"/update18.php?version=18.0.39&langid=09&priority=3"});
    QVERIFY(m_ui.log.isEmpty());
    // The controller records today's date as the last check even when nothing is shown.
    QCOMPARE(m_settings.lastCheck, QDate::currentDate());
}

void TestUpdateCheck::answerNotXml_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QStringList>("shown");
    // Text 850 is a template; the test compares only the part before its first %s.
    QTest::newRow("manual check: the invalid answer box") << false << QStringList{info(402, 850)};
    QTest::newRow("automatic check: nothing") << true << QStringList{};
}

// An answer came, but not the service's: the box says so (with what was
// wrong) instead of blaming the connection or the proxy (text 415).
void TestUpdateCheck::answerNotXml()
{
    QFETCH(bool, silent);
    QFETCH(QStringList, shown);
    // An HTML body instead of the XML answer.
    m_standin->put(QStringLiteral("update18.php"), "<html><body>Service unavailable<br></body>");
    auto c = controller(18000001, 0);
    QVERIFY(runCheck(*c, silent));
    QCoreApplication::processEvents();
    QCOMPARE(m_ui.log.size(), shown.size());
    if (shown.isEmpty())
        return;
    const QString box = m_ui.log.at(0);
    // Everything before the first %s of the expected text. The box must start with it and be more
    // than 5 characters longer, meaning the detail of what was wrong was filled in.
    const QString before = shown.at(0).section(QStringLiteral("%s"), 0, 0);
    QVERIFY2(box.startsWith(before) && box.size() > before.size() + 5, qPrintable(box));
    QVERIFY(!box.contains(numberedText(415)));
}

void TestUpdateCheck::noServiceConfigured()
{
    // With no address, neither kind of check may start or send a request.
    m_settings.updateServiceAddress.clear();
    auto c = controller(18000001, 0);
    const int before = m_standin->requests().size();
    // A silent check refuses without showing anything.
    QVERIFY(!c->CheckForUpdates(true));
    QVERIFY(m_ui.log.isEmpty());
    // A manual check refuses and explains why with texts 400 and 416.
    QVERIFY(!c->CheckForUpdates(false));
    QCOMPARE(m_ui.log, QStringList{info(400, 416)});
    QVERIFY(!c->IsCheckingUpdate());
    QCOMPARE(m_standin->requests().size(), before);
}

void TestUpdateCheck::onlyOneCheckAtATime()
{
    m_standin->put(QStringLiteral("update18.php"), answerXml({"", "18.5.0"}, {}, 0, m_standin->url("setup.exe")));
    auto c = controller(18000001, 0);
    // Starts true, so the check below fails if the callback never ran.
    bool second = true;
    // Tried from inside the selection dialog, while the first check is still running.
    m_ui.duringSelection = [&] { second = c->CheckForUpdates(false); };
    QVERIFY(runCheck(*c, false));
    // A single select entry shows that the second attempt neither started nor showed anything.
    QCOMPARE(m_ui.log, QStringList{"select:1"});
    QVERIFY(!second);
    // Once it has ended, the next one starts.
    m_ui.duringSelection = nullptr;
    // Once the first check has ended, a new one is accepted again.
    QVERIFY(runCheck(*c, false));
}

void TestUpdateCheck::downloadAfterOk()
{
    m_standin->put(QStringLiteral("update18.php"), answerXml({"", "18.5.0"}, {}, 0, m_standin->url("setup.exe")));
    auto c = controller(18000001, 0);
    // Choosing channel 1 in the dialog starts the installer download.
    m_ui.selectAnswer = 1;
    QSignalSpy downloading(c.get(), &UpdateController::downloadingChanged);
    QSignalSpy downloaded(c.get(), &UpdateController::installerDownloaded);
    QSignalSpy bytes(c.get(), &UpdateController::downloadBytes);
    QVERIFY(runCheck(*c, false));

    // The bytes received with the size, for the progress display: rising,
    // ending at the whole file, about a hundred steps at most.
    QVERIFY(bytes.size() >= 1);
    // Bounds the number of progress emissions for the 200 KiB file to roughly a hundred steps.
    QVERIFY(bytes.size() <= 102);
    // The last emission carries bytes received and the total size, both 204800.
    QCOMPARE(bytes.last().at(0).toLongLong(), qint64(200 * 1024));
    QCOMPARE(bytes.last().at(1).toLongLong(), qint64(200 * 1024));
    for (qsizetype i = 1; i < bytes.size(); ++i)
        QVERIFY(bytes.at(i).at(0).toLongLong() >= bytes.at(i - 1).at(0).toLongLong());

    // downloadingChanged fires exactly twice, true at the start and false at the end.
    QCOMPARE(downloading.size(), 2);
    QCOMPARE(downloading.at(0).at(0).toBool(), true);
    QCOMPARE(downloading.at(1).at(0).toBool(), false);
    QCOMPARE(downloaded.size(), 1);
    const QString file = downloaded.at(0).at(0).toString();
    QCOMPARE(file, c->installerFile());
    // The file lies in the scratch folder that PrivateFolder made under m_tmp, named with the
    // prefix and a dot.
    QVERIFY(file.startsWith(m_tmp.filePath(QStringLiteral("WordlarkZubVANTRYTemp."))));
    QVERIFY(file.endsWith(QLatin1String("/WordlarkSetup.exe")));
    QVERIFY(PrivateFolder::isPrivate(QFileInfo(file).absolutePath()));
    // Not a Windows program file: the version from the answer.
    QCOMPARE(downloaded.at(0).at(1).toInt(), 18005000);
    QCOMPARE(QFileInfo(file).size(), qint64(200 * 1024));
    // The hash of the bytes as they arrived, for the store to check.
    QCOMPARE(downloaded.at(0).at(2).toByteArray(),
             QCryptographicHash::hash(QByteArray(200 * 1024, 's'), QCryptographicHash::Sha256));
    // A completed download also stores the downloaded version.
    QCOMPARE(m_stored, QList<int>{18005000});
}

// The installer is only fetched into a private folder: a folder that other
// users may enter (or a missing one) gets no download.
void TestUpdateCheck::downloadNeedsPrivateFolder()
{
    m_standin->put(QStringLiteral("update18.php"), answerXml({"", "18.5.0"}, {}, 0, m_standin->url("setup.exe")));
    // A folder inside m_tmp that is opened up to everyone below.
    const QString open = m_tmp.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(open));
    // 0x7777 sets every Qt permission flag, so group and other users can read, write and enter the
    // folder.
    QVERIFY(QFile::setPermissions(open, QFile::Permissions(0x7777)));
    // Runs the check once with the opened-up folder and once with an empty path.
    for (const QString &folder : {open, QString()}) {
        auto c = controller(18000001, 0);
        c->setScratchFolder([folder] { return folder; });
        m_ui.selectAnswer = 1;
        QSignalSpy downloaded(c.get(), &UpdateController::installerDownloaded);
        QVERIFY(runCheck(*c, false));
        QCOMPARE(downloaded.size(), 0);
        // Neither run may leave an installer in the opened-up folder.
        QVERIFY(!QFileInfo::exists(open + QStringLiteral("/WordlarkSetup.exe")));
    }
}

void TestUpdateCheck::downloadCancelledHalfway()
{
    m_standin->put(QStringLiteral("update18.php"),
                   answerXml({"", "18.5.0"}, {}, 0, m_standin->url(QStringLiteral("slow/big.exe"))));
    auto c = controller(18000001, 0);
    m_ui.selectAnswer = 1;
    QSignalSpy downloaded(c.get(), &UpdateController::installerDownloaded);
    // Cancels the first time progress reaches 128 kB, as the Cancel button would. The
    // IsDownloading check keeps later progress signals from cancelling again.
    connect(c.get(), &UpdateController::downloadProgress, c.get(), [&c](qint64 kb) {
        if (kb >= 128 && c->IsDownloading())
            c->CancelDownload(); // the Cancel button
    });
    // Called directly instead of through runCheck, so the test can first wait for the download to
    // begin.
    QVERIFY(c->CheckForUpdates(false));
    QTRY_VERIFY_WITH_TIMEOUT(c->IsDownloading(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!c->IsCheckingUpdate(), 60000);
    QVERIFY(!c->IsDownloading());
    QCOMPARE(downloaded.size(), 0);
    QVERIFY(m_stored.isEmpty());
    // The partial file named by installerFile must be smaller than the 3 MiB it would have
    // reached.
    QVERIFY(QFileInfo(c->installerFile()).size() < 3 * 1024 * 1024);
}

void TestUpdateCheck::plainHttpInstallerRefused()
{
    // An installer that reaches every client is not fetched without TLS: the
    // plain address is never even connected to.
    QTcpServer plainServer;
    // Port 0 picks a free port; the server listens only so that any connection attempt would show
    // up.
    QVERIFY(plainServer.listen(QHostAddress::LocalHost, 0));
    const QString plain = QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(plainServer.serverPort());
    m_standin->put(QStringLiteral("update18.php"), answerXml({"", "18.5.0"}, {}, 0, plain));
    // Short timeouts keep the check from waiting long; the usual 30 and 60 are set again once the
    // check has run.
    THTTPWrapper::setTimeouts(2, 2);
    auto c = controller(18000001, 0);
    m_ui.selectAnswer = 1;
    QSignalSpy downloaded(c.get(), &UpdateController::installerDownloaded);
    QVERIFY(runCheck(*c, false));
    THTTPWrapper::setTimeouts(30, 60);
    QCOMPARE(downloaded.size(), 0);
    QVERIFY(!c->IsDownloading());
    QVERIFY(m_stored.isEmpty());
    // No pending connection proves the plain address was never contacted.
    QVERIFY(!plainServer.hasPendingConnections());
}

// Behind a proxy that refuses the password, a failed installer download
// shows what failed: the proxy's refusal beside the direct attempt's answer.
void TestUpdateCheck::failedDownloadNamesTheProxysRefusal()
{
    // A proxy that accepts only the user zubproxy with the password right.
    TinyProxy proxy(QStringLiteral("zubproxy"), QStringLiteral("right"));
    QVERIFY2(proxy.ok(), "tinyproxy did not start");
    // Restores the no-server proxy settings however the test ends, including an early return from
    // a failed check.
    const auto restore = qScopeGuard(
        [] { ProxySettings::setCurrent({ProxySettings::ModeManual, QString(), 80, QString(), QString()}); });
    // The wrong password makes the proxy refuse with HTTP 401.
    ProxySettings::setCurrent({ProxySettings::ModeManual, QStringLiteral("127.0.0.1:%1").arg(proxy.port()), 80,
                               QStringLiteral("zubproxy"), QStringLiteral("wrong")});
    m_standin->put(QStringLiteral("update18.php"),
                   answerXml({"", "18.5.0"}, {}, 0, m_standin->url(QStringLiteral("missing.exe"))));
    auto c = controller(18000001, 0);
    m_ui.selectAnswer = 1;
    QSignalSpy downloaded(c.get(), &UpdateController::installerDownloaded);
    QVERIFY(runCheck(*c, false));
    QCOMPARE(downloaded.size(), 0);
    QCOMPARE(m_ui.log.size(), 2);
    QCOMPARE(m_ui.log.at(0), QStringLiteral("select:1"));
    const QString shown = m_ui.log.at(1);
    QVERIFY2(shown.startsWith(QStringLiteral("error:Through the proxy: The proxy 127.0.0.1:%1 refused the user name "
                                             "or password (HTTP 401).").arg(proxy.port())),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Directly: 127.0.0.1: HTTP 404")), qPrintable(shown));
    // The password itself must not appear in the error shown.
    QVERIFY(!shown.contains(QLatin1String("wrong")));
}

void TestUpdateCheck::selectionDialog()
{
    UpdateAnswer a;
    // Channels 2 and 3 are 0, meaning no version on those channels.
    a.clientVersion = {19000000, 18005000, 0, 0, 18009001};
    {
        // A single offered channel hides the combo box and names the version in the label instead;
        // 18009001 is shown as v18.9.1.
        TUpdateSelDlg one(a, {4}, 9);
        auto *combo = one.findChild<QComboBox *>(QStringLiteral("SelUpdCombo"));
        auto *label = one.findChild<QLabel *>(QStringLiteral("SelLbl"));
        QVERIFY(combo && label);
        QVERIFY(combo->isHidden());
        QCOMPARE(label->text(), numberedText(494) + QStringLiteral(" v18.9.1"));
        QCOMPARE(one.selectedChannel(), 4);
        const QString html = one.findChild<QLabel *>(QStringLiteral("HTMLbl"))->text();
        QVERIFY2(html.contains(QLatin1String("18.9.1")) && !html.contains(QLatin1String("%ver"))
                     && !html.contains(QLatin1String("%s")),
                 qPrintable(html));
        QVERIFY(!one.findChild<QLabel *>(QStringLiteral("LogoImg"))->pixmap().isNull());
    }
    // With two channels the combo lists both, starts on channel 0 and follows the chosen item.
    TUpdateSelDlg two(a, {0, 1}, 9);
    auto *combo = two.findChild<QComboBox *>(QStringLiteral("SelUpdCombo"));
    QVERIFY(!combo->isHidden());
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), numberedText(491) + QStringLiteral(" v18.5.0"));
    QCOMPARE(two.selectedChannel(), 0);
    combo->setCurrentIndex(1);
    QCOMPARE(two.selectedChannel(), 1);
    QVERIFY(two.findChild<QLabel *>(QStringLiteral("HTMLbl"))->text().contains(QLatin1String("18.5.0")));
}

void TestUpdateCheck::updatesPage()
{
    UpdatesPage page;
    page.show();
    auto *autoCheck = page.findChild<QCheckBox *>(QStringLiteral("AutoCheck"));
    auto *combo = page.findChild<QComboBox *>(QStringLiteral("UpdatesCombo"));
    auto *label = page.findChild<QLabel *>(QStringLiteral("AutoCheckLbl"));
    QVERIFY(autoCheck && combo && label);

    // The mode: 0 unticks the box and disables the list; n ticks it and
    // selects item n - 1; clicking the label toggles the box.
    page.setUpdateMode(0);
    QCOMPARE(page.updateMode(), 0);
    QVERIFY(!combo->isEnabled());
    // Mode 3 ticks the box and selects item 2.
    page.setUpdateMode(3);
    QVERIFY(autoCheck->isChecked());
    QCOMPARE(combo->currentIndex(), 2);
    QSignalSpy modes(&page, &UpdatesPage::updateModeChanged);
    // Clicking the label unticks the box, giving mode 0 and exactly one updateModeChanged(0).
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(page.updateMode(), 0);
    QCOMPARE(modes.size(), 1);
    QCOMPARE(modes.at(0).at(0).toInt(), 0);

    // Checking and downloading states.
    auto *check = page.findChild<QPushButton *>(QStringLiteral("CheckBtn"));
    auto *cancel = page.findChild<QPushButton *>(QStringLiteral("CancelUpdBtn"));
    // While checking, the Check button is disabled and shows text 111.
    page.setChecking(true);
    QVERIFY(!check->isEnabled());
    QCOMPARE(check->text(), numberedText(111));
    page.setDownloading(true);
    QVERIFY(cancel->isVisible());
    QSignalSpy cancelled(&page, &UpdatesPage::cancelRequested);
    // Clicking Cancel emits cancelRequested once.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancelled.size(), 1);
    page.setDownloading(false);
    page.setChecking(false);
    QVERIFY(cancel->isHidden());
    QVERIFY(check->isEnabled());

    // The proxy edits follow the mode; every change is handed on at once.
    auto *server = page.findChild<QLineEdit *>(QStringLiteral("ProxyServerEdit"));
    auto *manual = page.findChild<QRadioButton *>(QStringLiteral("ManualProxyBtn"));
    auto *system = page.findChild<QRadioButton *>(QStringLiteral("SystemProxyBtn"));
    // A system-proxy state with sys.example:3128 shown, so the server edit is disabled.
    page.showProxy({false, QStringLiteral("sys.example"), 3128, QString(), QString()});
    QVERIFY(!server->isEnabled());
    QSignalSpy edited(&page, &UpdatesPage::proxyEdited);
    QSignalSpy systemChosen(&page, &UpdatesPage::systemProxyChosen);
    manual->click();
    QVERIFY(server->isEnabled());
    // Typing appends to the server shown, giving sys.examplex, while the port stays 3128.
    QTest::keyClicks(server, QStringLiteral("x"));
    QVERIFY(edited.size() >= 2);
    const auto last = edited.last().at(0).value<UpdatesPage::ProxyValues>();
    QVERIFY(last.manual);
    QCOMPARE(last.server, QStringLiteral("sys.examplex"));
    QCOMPARE(last.port, 3128);
    // Choosing the system proxy emits systemChosen once and disables the edit again.
    system->click();
    QCOMPARE(systemChosen.size(), 1);
    QVERIFY(!server->isEnabled());
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
