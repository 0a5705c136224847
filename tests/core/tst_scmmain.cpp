/*
 * Drives the main console window through its debug page, first activation, close question,
 * termination signals, settings storage, scratch folder and shared-copy warning. ScriptedMain
 * swaps the connect step, the service query, the close question and the shared-copy warning for
 * scripted answers and recorders, so no server, service or user is needed. init gives each test a
 * fresh temporary folder, and context() points the program folder, XDG_CONFIG_HOME,
 * XDG_CONFIG_DIRS and TEMP into it. Because of this, settings written when one window is destroyed
 * are read back by the next window in the same test. cleanup deletes the folder and everything in
 * it.
 */
#include "TerminationSignals.h"

#include <csignal>
#include "AnyDBDataU.h"
#include "CheckboxDlg.h"
#include "ConsoleFixture.h"
#include "DebugPage.h"
#include "IniFile.h"
#include "PrivateFolder.h"
#include "ShellPages.h"
#include "ProgramInfo.h"
#include "TscmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// The main window with the close question and the service query answered
// by the test.
class ScriptedMain : public TscmMain
{
public:
    using TscmMain::TscmMain;
    // Returned by connectServiceRuns; while true, close() skips the question, as closeQuestion
    // checks.
    bool serviceRuns = false;
    // Returned as the answer of the scripted question; it is ignored when realDialog is set.
    bool answerYes = false;
    // Written to *checkBoxTicked by the scripted question; a ticked box switches showCloseConfirm
    // off.
    bool tick = false;
    // When set, askCloseQuestion shows the base class's real dialog instead of the scripted
    // answer.
    bool realDialog = false;
    // Counts every askCloseQuestion call, real dialog included, because it is incremented before
    // the branch.
    int questions = 0;
    // One "location|admin" entry per connectStep call; firstActivation also appends "wizard" from
    // its wizard callback, so both paths land in one list.
    QStringList connectCalls;

protected:
    // Records the request instead of connecting, so the first activation can be checked without a
    // database.
    void connectStep(const QString &location, const QString &admin) override
    {
        connectCalls << location + u'|' + admin;
    }
    bool connectServiceRuns() const override { return serviceRuns; }
    // Records each warning text and hands back tickDontShowAgain as the box state, standing in for
    // the modal dialog.
    void showSharedCopyWarning(const QString &text, bool *dontShowAgain) override
    {
        sharedCopyWarnings << text;
        *dontShowAgain = tickDontShowAgain;
    }

public:
    QStringList sharedCopyWarnings;
    bool tickDontShowAgain = false;
    using TscmMain::afterConnected;

protected:
    // Counts before branching, so a real dialog ended by a signal still counts as one question.
    bool askCloseQuestion(bool *checkBoxTicked) override
    {
        ++questions;
        if (realDialog)
            return TscmMain::askCloseQuestion(checkBoxTicked);
        *checkBoxTicked = tick;
        return answerYes;
    }
};

} // namespace

class TestScmMain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void debugPageHeader();
    void debugPageBoundsWhatItKeeps();
    void withoutDebugTheTabIsHidden();
    void firstActivation_data();
    void firstActivation();
    void closeQuestion();
    void closeQuestionDialog_data();
    void closeQuestionDialog();
    void terminationSignalEndsTheConsole();
    void destroyWritesSettingsAndRemovesScratch();
    void passwordSwitchIsStored();
    void scratchRemovalFollowsNoLink();
    void sharedCopyWarningShownOnce();

private:
    // Builds start-up input whose environment holds only the three variables set here, since a
    // default QProcessEnvironment is empty.
    StartupContext context(const QStringList &args) const;
    // Lies under the XDG_CONFIG_HOME that context() sets, so it is where the window writes its
    // user settings.
    QString userConfig() const { return m_dir->filePath(QStringLiteral("cfg/Wordlark Vantry/config.ini")); }

    // Owned by the test; init replaces it and cleanup deletes it, which also removes the folder.
    QTemporaryDir *m_dir = nullptr;
};

void TestScmMain::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // "prog" becomes the program folder and "temp" the TEMP folder, which must outlive the scratch
    // folder made inside it.
    QDir(m_dir->path()).mkpath(QStringLiteral("prog"));
    QDir(m_dir->path()).mkpath(QStringLiteral("temp"));
}

void TestScmMain::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

StartupContext TestScmMain::context(const QStringList &args) const
{
    StartupContext c;
    c.arguments = args;
    c.programFolder = m_dir->filePath(QStringLiteral("prog"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("cfg")));
    // The shared copy of the settings is expected below this folder ("xdg/...").
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_dir->filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("TEMP"), m_dir->filePath(QStringLiteral("temp")));
    c.environment = env;
    return c;
}

void TestScmMain::debugPageHeader()
{
    // Mixed case on purpose: switch parsing ignores case, as tst_startup checks.
    TscmMain w(context({QStringLiteral("-Debug")}));
    ConsoleFixture::installShellPages(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.switches().doDebug);
    // The Debug page is the last tab.
    QCOMPARE(int(MainPage::Debug), MainPages::Count - 1);
    QCOMPARE(w.pageCaption(MainPage::Debug), QStringLiteral("Debug"));
    QVERIFY(w.pageVisible(MainPage::Debug));
    // Looked up by object name.
    auto *memo = ConsoleFixture::child<QPlainTextEdit>(w, "DebugMemo");
    QVERIFY(memo);
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The first two lines are the header written when the page is created.
    const QStringList lines = w.debugText().split(u'\n');
    QVERIFY(lines.size() >= 2);
    QCOMPARE(ProgramInfo::versionText(), QStringLiteral("%1.%2.%3").arg(ZUB_VERSION_MAJOR).arg(ZUB_VERSION_MINOR).arg(ZUB_VERSION_RELEASE));
    QCOMPARE(lines[0], QStringLiteral("Wordlark Vantry ") + ProgramInfo::versionText() + QStringLiteral(" debug file"));
    // The header's second line is 72 dashes.
    QCOMPARE(lines[1], QString(72, u'-'));

    w.DebugLog(QStringLiteral("LoadClients -> lost"));
    QVERIFY(w.debugText().endsWith(QStringLiteral("\nLoadClients -> lost")));
    // The error flag adds the "ERROR: " prefix; a null first argument is accepted.
    w.DataModuleLog(nullptr, QStringLiteral("Locking database"), false);
    w.DataModuleLog(nullptr, QStringLiteral("Could not determine a path for converted DB"), true);
    QVERIFY(w.debugText().endsWith(
        QStringLiteral("\nLocking database\nERROR: Could not determine a path for converted DB")));
    // The title carries "v" plus the version and, without -nobeta, ends in " Beta".
    QVERIFY(w.windowTitle().startsWith(QStringLiteral("Wordlark Vantry v") + ProgramInfo::versionText()));
    QVERIFY(w.windowTitle().endsWith(QStringLiteral(" Beta")));
}

void TestScmMain::debugPageBoundsWhatItKeeps()
{
    TscmMain w(context({QStringLiteral("-debug")}));
    ConsoleFixture::installShellPages(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A location of 10 MB in a trace line: the page shows its start and its
    // length, not the whole line.
    const QString huge = QStringLiteral("OpenLicense -> ") + QString(10 * 1000 * 1000, u'x');
    w.DebugLog(huge);
    w.DebugLog(QStringLiteral("next"));
    const QStringList lines = w.debugText().split(u'\n');
    // Second to last, because "next" follows it.
    const QString shown = lines.at(lines.size() - 2);
    // The 40 extra characters leave room for the length suffix.
    QVERIFY(shown.size() <= DebugPage::MaxLineLength + 40);
    QVERIFY(shown.startsWith(QStringLiteral("OpenLicense -> xxx")));
    QVERIFY(shown.endsWith(QStringLiteral("(%1 characters)").arg(huge.size())));
    QCOMPARE(lines.last(), QStringLiteral("next"));

    // In total the page keeps the newest lines only.
    for (int i = 0; i < DebugPage::MaxLines + 10; ++i)
        w.DebugLog(QStringLiteral("line %1").arg(i));
    // After MaxLines + 10 new lines, only the newest MaxLines remain; the header and older lines
    // are dropped.
    const QStringList kept = w.debugText().split(u'\n');
    QCOMPARE(kept.size(), DebugPage::MaxLines);
    QCOMPARE(kept.last(), QStringLiteral("line %1").arg(DebugPage::MaxLines + 9));
}

void TestScmMain::withoutDebugTheTabIsHidden()
{
    // No debug switch here, and -nobeta removes the " Beta" suffix.
    TscmMain w(context({QStringLiteral("-nobeta")}));
    ConsoleFixture::installShellPages(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.switches().doDebug);
    QVERIFY(!w.pageVisible(MainPage::Debug));
    w.DebugLog(QStringLiteral("not shown"));
    w.DataModuleLog(nullptr, QStringLiteral("not shown"), true);
    // With debugging off, both log calls are dropped.
    QVERIFY(w.debugText().isEmpty());
    QVERIFY(!w.windowTitle().endsWith(QStringLiteral("Beta")));
    // The minimum size is designed at 144 dpi (1024 x 840); the default
    // size (718 x 490 at 96 dpi) is raised to it.
    const int dpi = w.windowDpi();
    // Integer division; at 96 dpi the minimum is 682 x 560, and the size becomes max(718, 682) x
    // max(490, 560) = 718 x 560.
    QCOMPARE(w.minimumSize(), QSize(1024 * dpi / 144, 840 * dpi / 144));
    QCOMPARE(w.size(), QSize(qMax(718 * dpi / 96, 1024 * dpi / 144), qMax(490 * dpi / 96, 840 * dpi / 144)));
}

void TestScmMain::firstActivation_data()
{
    // An empty file cell means no settings file is written.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<bool>("fails");
    QTest::newRow("no location: the wizard") << QByteArray() << false << false;
    QTest::newRow("stored location: connect") << QByteArray("[Server]\nLocation=srv:zublicense\nAdminUser=sa\n") << true << false;
}

void TestScmMain::firstActivation()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, connects);
    // The folder is made in both rows so only the file's presence differs.
    QDir().mkpath(QFileInfo(userConfig()).path());
    if (!file.isEmpty()) {
        QFile f(userConfig());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    ScriptedMain w(context({QStringLiteral("-debug")}));
    // The wizard callback writes into connectCalls, so one comparison covers both outcomes.
    w.setConfigWizard([&] { w.connectCalls << QStringLiteral("wizard"); });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QEvent activate(QEvent::WindowActivate);
    // Sent twice: only the first activation may connect or start the wizard, so the list holds
    // exactly one entry.
    QApplication::sendEvent(&w, &activate);
    QApplication::sendEvent(&w, &activate);
    QCOMPARE(w.connectCalls, QStringList{connects ? QStringLiteral("srv:zublicense|sa") : QStringLiteral("wizard")});
    QVERIFY(!w.firstActivationPending());
    QVERIFY(!w.UIEnabled());
}

void TestScmMain::closeQuestion()
{
    ScriptedMain w(context({}));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Without this the close question is never asked; the question needs uiEnabled, as in
    // tst_startup's "not connected" row.
    w.setUIEnabled(true);

    // Answer No: the window stays and the question stays on.
    QVERIFY(!w.close());
    QCOMPARE(w.questions, 1);
    QVERIFY(w.settings().showCloseConfirm);

    // The service runs: no question.
    w.serviceRuns = true;
    // The question is skipped, so the counter stays at 1.
    QVERIFY(w.close());
    QCOMPARE(w.questions, 1);

    // Service stopped, box ticked, Yes: closes and switches the question off.
    w.show();
    w.serviceRuns = false;
    w.answerYes = true;
    w.tick = true;
    QVERIFY(w.close());
    QCOMPARE(w.questions, 2);
    QVERIFY(!w.settings().showCloseConfirm);
}

void TestScmMain::terminationSignalEndsTheConsole()
{
    TerminationSignals termination;
    // Fails if the signal handlers could not be set up.
    QVERIFY(termination.installed());

    // Connected, the service stopped: a close would ask. The signal does not.
    ScriptedMain w(context({}));
    connect(&termination, &TerminationSignals::received, &w, &TscmMain::endSession);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setUIEnabled(true);
    ::raise(SIGTERM);
    QTRY_VERIFY(!w.isVisible());
    // No question: endSession closes without asking.
    QCOMPARE(w.questions, 0);

    // The signal comes while the close question is open: the question goes
    // and the window closes with it.
    ScriptedMain asking(context({}));
    asking.realDialog = true;
    connect(&termination, &TerminationSignals::received, &asking, &TscmMain::endSession);
    asking.show();
    QVERIFY(QTest::qWaitForWindowExposed(&asking));
    asking.setUIEnabled(true);
    // Fires while close() waits inside the real dialog's own event loop.
    QTimer::singleShot(300, [] { ::raise(SIGINT); });
    QVERIFY(asking.close()); // returns once the signal has ended the question
    QCOMPARE(asking.questions, 1);
    QVERIFY(!asking.isVisible());
    // The dialog ended without a tick, so the question stays on.
    QVERIFY(asking.settings().showCloseConfirm);
}

void TestScmMain::closeQuestionDialog_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("yes");
    QTest::newRow("tick and Yes") << true << true;
    QTest::newRow("No, box clear") << false << false;
    // No keeps the window open, but the ticked box still switches the question off.
    QTest::newRow("tick and No") << true << false;
}

void TestScmMain::closeQuestionDialog()
{
    QFETCH(bool, tick);
    QFETCH(bool, yes);
    ScriptedMain w(context({}));
    w.realDialog = true;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setUIEnabled(true);

    // Answers the console's check-box question as a user would, once it is up.
    bool answered = false;
    // Polls every 10 ms because close() blocks inside the modal dialog; the timer still fires in
    // that dialog's loop.
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        // The dialog may not be up yet on early ticks; the next tick tries again.
        auto *dlg = qobject_cast<TCheckboxDlg *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        // Stopped first so the buttons are clicked once only.
        answer.stop();
        dlg->CheckBox->setChecked(tick);
        (yes ? dlg->OkBtn : dlg->CancelBtn)->click();
        answered = true;
    });
    answer.start();
    QCOMPARE(w.close(), yes);
    QVERIFY(answered);
    QCOMPARE(w.settings().showCloseConfirm, !tick);
}

void TestScmMain::destroyWritesSettingsAndRemovesScratch()
{
    // Declared outside the block so the folder can be checked after the window is destroyed.
    QString scratch;
    {
        TscmMain w(context({}));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A private folder of a random name in the temporary folder (the
        // test gives no runtime folder).
        scratch = w.scratchFolder().path();
        // The name continues with a random part after this prefix.
        QVERIFY(scratch.startsWith(m_dir->filePath(QStringLiteral("temp/WordlarkZubVANTRYTemp."))));
        QVERIFY(PrivateFolder::isPrivate(scratch));
        QVERIFY(QDir().mkpath(scratch + QStringLiteral("sub")));
        // Set before destruction, so the destructor must store both the location and the size.
        w.settings().LicenseDBLocation = QStringLiteral("srv:zublicense");
        w.resize(800, 600);
    }
    QVERIFY(!QFileInfo::exists(scratch));
    // Only the scratch folder goes; its parent stays.
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("temp"))));
    const IniFile user(userConfig());
    QVERIFY(user.existed());
    QCOMPARE(user.readString("Server", "Location"), QStringLiteral("srv:zublicense"));
    QCOMPARE(user.readInteger("UI", "Width", 0), 800);
    // The user file must have no group or other read bits.
    QCOMPARE(QFile(userConfig()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // The location also goes into the shared copy under XDG_CONFIG_DIRS.
    const IniFile shared(m_dir->filePath(QStringLiteral("xdg/Wordlark Vantry/config.ini")));
    QCOMPARE(shared.readString("Server", "Location"), QStringLiteral("srv:zublicense"));

    // The next run reads them back.
    TscmMain next(context({}));
    QCOMPARE(next.settings().LicenseDBLocation, QStringLiteral("srv:zublicense"));
    // Only the license location was set, yet the next run is expected to report this phrases
    // location too.
    QCOMPARE(next.settings().PhrasesDBLocation, QStringLiteral("srv:zubphrases"));
    QCOMPARE(next.size(), QSize(800, 600));
}

void TestScmMain::passwordSwitchIsStored()
{
    {
        TscmMain w(context({QStringLiteral("-PWD=new shared pw")}));
        // Applied during construction, before anything is read from the settings.
        QCOMPARE(TAnyDBData::sharedClientPassword(), QStringLiteral("new shared pw"));
        // Stored at once, protected with the machine key.
        const QString stored = IniFile(userConfig()).readString("Server", "UserData");
        QVERIFY(!stored.isEmpty());
        // The stored value must not hold the plain password text.
        QVERIFY(!stored.contains(QStringLiteral("shared")));
    }
    // Cleared, so the second window can only get the password back from the stored settings.
    TAnyDBData::setSharedClientPassword(QString());
    TscmMain again(context({}));
    QCOMPARE(TAnyDBData::sharedClientPassword(), QStringLiteral("new shared pw"));
    // Cleared again because the password is shared state that later tests would otherwise see.
    TAnyDBData::setSharedClientPassword(QString());
}

// The scratch folder goes at the end; a link that took its place is not
// followed, so the folder it points to keeps its files.
void TestScmMain::scratchRemovalFollowsNoLink()
{
    const QString victim = m_dir->filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkpath(victim));
    QFile precious(victim + QStringLiteral("/precious.txt"));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();
    QString scratch;
    {
        TscmMain w(context({}));
        // cleanPath drops any trailing separator, so the link below gets the folder's own name.
        scratch = QDir::cleanPath(w.scratchFolder().path());
        QVERIFY(!scratch.isEmpty());
        QVERIFY(QDir(scratch).removeRecursively());
        // The removed folder is replaced by a link to the victim folder.
        QVERIFY(QFile::link(victim, scratch));
    }
    QVERIFY(QFileInfo::exists(victim + QStringLiteral("/precious.txt")));
}

// A shared copy that cannot be written is told once per run, with the
// commands that fix it; ticking the box keeps it quiet in later runs.
void TestScmMain::sharedCopyWarningShownOnce()
{
    // A file where the shared folder's parent would be: not even root can
    // make the folder.
    StartupContext c = context({});
    const QString blocker = m_dir->filePath(QStringLiteral("blocked"));
    QFile block(blocker);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    // With this entry a file now stands where the shared folder's parent should be.
    c.environment->insert(QStringLiteral("XDG_CONFIG_DIRS"), blocker);
    {
        ScriptedMain w(c);
        w.settings().LicenseDBLocation = QStringLiteral("fb:zublicense");
        w.afterConnected();
        // A second call in the same run adds no second warning.
        w.afterConnected(); // a reconnect
        QCOMPARE(w.sharedCopyWarnings.size(), 1);
        // On failure, QVERIFY2 prints the warning text.
        QVERIFY2(w.sharedCopyWarnings.first().contains(QStringLiteral("sudo usermod -aG zubvantry")),
                 qPrintable(w.sharedCopyWarnings.first()));
        QVERIFY(w.sharedCopyWarnings.first().contains(blocker + QStringLiteral("/Wordlark Vantry")));
        w.tickDontShowAgain = true;
    }
    {
        // The next run tells it again; the box is ticked this time.
        ScriptedMain w(c);
        w.settings().LicenseDBLocation = QStringLiteral("fb:zublicense");
        w.tickDontShowAgain = true;
        w.afterConnected();
        // The warning is shown again in a new run; this time the ticked box is stored as
        // showSharedCopyWarning = false.
        QCOMPARE(w.sharedCopyWarnings.size(), 1);
        QVERIFY(!w.settings().showSharedCopyWarning);
    }
    ScriptedMain quiet(c);
    quiet.settings().LicenseDBLocation = QStringLiteral("fb:zublicense");
    quiet.afterConnected();
    // The third run reads the stored setting and warns no more.
    QVERIFY(quiet.sharedCopyWarnings.isEmpty());

    // The embedded default is not published at all: nothing to tell.
    ScriptedMain local(context({}));
    // Turned back on because this window reads the same user settings, where the earlier runs
    // switched the warning off.
    local.settings().showSharedCopyWarning = true;
    // A local database file path instead of an "fb:" location.
    local.settings().LicenseDBLocation = m_dir->filePath(QStringLiteral("data/zublicense.fdb"));
    local.afterConnected();
    QVERIFY(local.sharedCopyWarnings.isEmpty());
    // No shared copy is written for such a location.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("xdg/Wordlark Vantry/config.ini"))));
}

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(TestScmMain)
#include "tst_scmmain.moc"
