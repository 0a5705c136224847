// The connection supervisor's decisions and the connection step's loop,
// with scripted open results and a window stand-in without widgets; the
// status texts and tab captions of the main window.

#include "CloseQuery.h"
#include "ConnectDecisions.h"
#include "ConnectionSupervisor.h"
#include "ConnectionUi.h"
#include "ConsoleSettings.h"
#include "FTLanguage.h"
#include "MainPages.h"
#include "StatusBarPresenter.h"
#include "TextFormat.h"
#include "TimerIntervals.h"
#include "ZubExceptions.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using ConnectDecisions::OpenAction;
using ConnectDecisions::ReconnectAction;
Q_DECLARE_METATYPE(OpenAction)
Q_DECLARE_METATYPE(ReconnectAction)

namespace {

// The window as the supervisor sees it, recording what it was asked.
class RecordingUi : public ConnectionUi
{
public:
    // One entry per askAdminLogin call, holding the repeated flag. Tests compare the whole list,
    // so {false} means exactly one first dialog and no repeat.
    QList<bool> loginRequests; // repeated flag of each dialog
    // Taken from the front, one per dialog. Once it is empty the dialog answers as cancelled, so a
    // script that runs out of passwords ends the loop instead of repeating it.
    QStringList passwords;     // what the "user" types, in order
    bool cancelLogin = false;
    bool answerUpgrade = false;
    QStringList questions;
    QStringList errors;
    // Stands for the window's connected state as the supervisor sets it through setUiEnabled; the
    // tests read it as whether the step ended connected.
    bool enabled = false;
    int connectedCalls = 0;
    // Starts true. reconnectTickAction treats a false reload flag as an attempt already running
    // and waits (the "attempt running" row).
    bool reload = true;
    int reloadRuns = 0;
    bool wizard = false;
    bool skip = false;

    // Returning false means cancel, either when asked to or when no typed password is left. The
    // user name is filled with "admin" only when the supervisor passed an empty one, so a given
    // name such as "root" is kept.
    bool askAdminLogin(bool repeated, QString *userName, QString *password) override
    {
        loginRequests << repeated;
        if (cancelLogin || passwords.isEmpty())
            return false;
        if (userName->isEmpty())
            *userName = QStringLiteral("admin");
        *password = passwords.takeFirst();
        return true;
    }
    // Keeps the question text so connectStep can check which versions it names.
    bool askUpgradeQuestion(const QString &text) override
    {
        questions << text;
        return answerUpgrade;
    }
    void showConnectError(const QString &text) override { errors << text; }
    bool uiEnabled() const override { return enabled; }
    void setUiEnabled(bool e) override { enabled = e; }
    void afterConnected() override { ++connectedCalls; }
    bool reloadEnabled() const override { return reload; }
    void setReloadEnabled(bool e) override { reload = e; }
    void runReloadAction() override { ++reloadRuns; }
    void showConnectAnimation(bool) override {}
    void updateInformation() override {}
    bool wizardOpen() const override { return wizard; }
    bool skipDisconnect() const override { return skip; }
    void trace(const QString &) override {}
};

// The arguments of one OpenLicense call, exactly as the supervisor passed them.
struct OpenCall {
    QString location;
    QString user;
    QString password;
    bool canUpdate;
};

// An open of the registry that notes its arguments and answers with the
// scripted results in turn (2, a failure, once they run out).
std::function<int(const QString &, const QString &, const QString &, bool)> recordingOpen(QList<OpenCall> &calls,
                                                                                          QList<int> results)
{
    // calls is captured by reference and must outlive the supervisor's use of the function;
    // results is a copy. The index is read after the append, so the first call gets results[0].
    // For results {3, 3, 0}, calls one to three get 3, 3 and 0, and a fourth would get the
    // fallback 2.
    return [&calls, results](const QString &loc, const QString &user, const QString &pwd, bool canUpdate) {
        calls << OpenCall{loc, user, pwd, canUpdate};
        return results.value(calls.size() - 1, 2);
    };
}

} // namespace

class TestConnectionSupervisor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void openResultActions_data();
    void openResultActions();
    void reconnectTick_data();
    void reconnectTick();
    void license2Location_data();
    void license2Location();
    void kindTexts_data();
    void kindTexts();
    void connectStep_data();
    void connectStep();
    void ownLoginUsesItsPassword();
    void cancelEndsWithoutConnection();
    void emptyPasswordIsTried();
    void failedStepLeavesDisconnected_data();
    void failedStepLeavesDisconnected();
    void wrapText_data();
    void wrapText();
    void outdatedClientsText();
    void reconnectTimerRunsReload();
    void backgroundAttemptWithoutLocationDoesNothing();
    void versionPanel_data();
    void versionPanel();
    void connectionPanelWidth();
    void tabVisibility();
    void tabCaption_data();
    void tabCaption();
    void timerOverrides_data();
    void timerOverrides();
    void formatTextPlaceholders();
};

// Loads the language list from the source tree and picks language 0. The check matters:
// connectStep compares exception messages with the start of text 427, and an empty text would make
// that startsWith pass for any message.
void TestConnectionSupervisor::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
    QVERIFY(!TFTLanguage::instance().TranslateStr(427).isEmpty());
}

// Each open result is paired with the skip flag and with whether the license2 retry or an upgrade
// was already tried. Skip silences results 5 and 2 but not 3, and results 6 and 8 lead to an error
// once their retry has been used.
void TestConnectionSupervisor::openResultActions_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<bool>("license2Tried");
    QTest::addColumn<bool>("upgradeAllowed");
    QTest::addColumn<OpenAction>("action");
    QTest::newRow("0 connected") << 0 << false << false << false << OpenAction::Connected;
    QTest::newRow("0 connected, skip set") << 0 << true << false << false << OpenAction::Connected;
    QTest::newRow("3 login again") << 3 << false << false << false << OpenAction::AskLoginAgain;
    QTest::newRow("3 login again even with skip") << 3 << true << false << false << OpenAction::AskLoginAgain;
    QTest::newRow("6 ask upgrade") << 6 << false << false << false << OpenAction::AskUpgrade;
    QTest::newRow("6 after allowed upgrade fails") << 6 << false << false << true << OpenAction::RaiseError;
    QTest::newRow("8 retry as license2") << 8 << false << false << false << OpenAction::RetryAsLicense2;
    QTest::newRow("8 twice fails") << 8 << false << true << false << OpenAction::RaiseError;
    QTest::newRow("5 newer database") << 5 << false << false << false << OpenAction::ReportNewerDatabase;
    QTest::newRow("5 with skip: silent") << 5 << true << false << false << OpenAction::EndSilently;
    QTest::newRow("2 failed") << 2 << false << false << false << OpenAction::RaiseError;
    QTest::newRow("2 with skip: silent") << 2 << true << false << false << OpenAction::EndSilently;
    QTest::newRow("7 exists: failure") << 7 << false << false << false << OpenAction::RaiseError;
}

void TestConnectionSupervisor::openResultActions()
{
    QFETCH(int, result);
    QFETCH(bool, skip);
    QFETCH(bool, license2Tried);
    QFETCH(bool, upgradeAllowed);
    QFETCH(OpenAction, action);
    QCOMPARE(ConnectDecisions::actionForOpenResult(result, skip, license2Tried, upgradeAllowed), action);
}

// Only one combination yields Attempt: window disabled, no wizard, data module present, not
// connected and reload enabled. Each single blocker yields Restart, and an enabled window yields
// Nothing.
void TestConnectionSupervisor::reconnectTick_data()
{
    QTest::addColumn<bool>("uiEnabled");
    QTest::addColumn<bool>("wizard");
    QTest::addColumn<bool>("dm");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<ReconnectAction>("action");
    QTest::newRow("enabled: nothing") << true << false << true << true << true << ReconnectAction::Nothing;
    QTest::newRow("disconnected: attempt") << false << false << true << false << true << ReconnectAction::Attempt;
    QTest::newRow("wizard open: wait") << false << true << true << false << true << ReconnectAction::Restart;
    QTest::newRow("attempt running: wait") << false << false << true << false << false << ReconnectAction::Restart;
    QTest::newRow("still open: wait") << false << false << true << true << true << ReconnectAction::Restart;
    QTest::newRow("no data module: wait") << false << false << false << false << true << ReconnectAction::Restart;
}

void TestConnectionSupervisor::reconnectTick()
{
    QFETCH(bool, uiEnabled);
    QFETCH(bool, wizard);
    QFETCH(bool, dm);
    QFETCH(bool, connected);
    QFETCH(bool, reload);
    QFETCH(ReconnectAction, action);
    QCOMPARE(ConnectDecisions::reconnectTickAction(uiEnabled, wizard, dm, connected, reload), action);
}

void TestConnectionSupervisor::license2Location_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare name with server") << "srv\\SQLEXPRESS:zublicense" << "srv\\SQLEXPRESS:license2";
    QTest::newRow("file with server") << "127.0.0.1/3050:/data/zublicense.fdb" << "127.0.0.1/3050:/data/license2.fdb";
    QTest::newRow("embedded file") << "/var/lib/zub/zublicense.fdb" << "/var/lib/zub/license2.fdb";
    QTest::newRow("drive letter") << "C:\\dbs\\zublicense.fdb" << "C:\\dbs\\license2.fdb";
}

void TestConnectionSupervisor::license2Location()
{
    QFETCH(QString, location);
    QFETCH(QString, expected);
    QCOMPARE(ConnectDecisions::license2Location(location), expected);
}

// The code column changes the outcome only in the first row, where ekOther with that code gets 471
// instead of the 452 of the "other" row. Unique and foreign key violations share one text, and so
// do invalid and expired passwords.
void TestConnectionSupervisor::kindTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("text");
    QTest::newRow("security database") << int(TDBErrorKind::ekOther) << 335545029 << 471;
    QTest::newRow("locked") << int(TDBErrorKind::ekRecordLocked) << 0 << 453;
    QTest::newRow("unique") << int(TDBErrorKind::ekUKViolated) << 0 << 454;
    QTest::newRow("foreign key") << int(TDBErrorKind::ekFKViolated) << 0 << 454;
    QTest::newRow("password") << int(TDBErrorKind::ekUserPwdInvalid) << 1045 << 455;
    QTest::newRow("expired") << int(TDBErrorKind::ekUserPwdExpired) << 0 << 455;
    QTest::newRow("gone") << int(TDBErrorKind::ekServerGone) << 2013 << 456;
    QTest::newRow("other") << int(TDBErrorKind::ekObjNotExists) << 0 << 452;
}

void TestConnectionSupervisor::kindTexts()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(int, text);
    QCOMPARE(ConnectDecisions::kindTextNumber(TDBErrorKind(kind), code), text);
}

// Each row gives the scripted open results, the passwords typed into successive dialogs and the
// answer to the upgrade question. It then gives the expected outcome, the repeated flags of the
// dialogs shown, the number of opens and whether Connect throws.
void TestConnectionSupervisor::connectStep_data()
{
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("answerUpgrade");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QList<bool>>("dialogs");
    QTest::addColumn<int>("opens");
    QTest::addColumn<bool>("raises");

    QTest::newRow("opens at once") << QList<int>{0} << QStringList{} << false << true << QList<bool>{} << 1 << false;
    // Both dialogs carry repeated = true because each follows a rejected password. The third open,
    // the successful one, uses "b".
    QTest::newRow("wrong twice, then right")
        << QList<int>{3, 3, 0} << QStringList{"a", "b"} << false << true << QList<bool>{true, true} << 3 << false;
    QTest::newRow("upgrade accepted") << QList<int>{6, 0} << QStringList{} << true << true << QList<bool>{} << 2 << false;
    QTest::newRow("upgrade declined") << QList<int>{6} << QStringList{} << false << false << QList<bool>{} << 1 << false;
    QTest::newRow("license2 retry") << QList<int>{8, 0} << QStringList{} << false << true << QList<bool>{} << 2 << false;
    QTest::newRow("newer database") << QList<int>{5} << QStringList{} << false << false << QList<bool>{} << 1 << false;
    QTest::newRow("failure raises") << QList<int>{2} << QStringList{} << false << false << QList<bool>{} << 1 << true;
}

void TestConnectionSupervisor::connectStep()
{
    QFETCH(QList<int>, results);
    QFETCH(QStringList, typed);
    QFETCH(bool, answerUpgrade);
    QFETCH(bool, connected);
    QFETCH(QList<bool>, dialogs);
    QFETCH(int, opens);
    QFETCH(bool, raises);

    ConsoleSettings settings;
    // A driver number other than 2. With 2, ownLoginUsesItsPassword shows the supervisor replacing
    // the given login with its own.
    settings.DBDriver = 3;
    RecordingUi ui;
    ui.passwords = typed;
    ui.answerUpgrade = answerUpgrade;
    QTimer reconnect;
    // The supervisor holds pointers to settings, ui and the timer. All three are declared before
    // it, so they are destroyed after it.
    ConnectionSupervisor sup(nullptr, &settings, &ui, &reconnect);
    QList<OpenCall> calls;
    // OpenLicense is replaced so no database is touched; every open goes through the recorder.
    sup.OpenLicense = recordingOpen(calls, results);

    bool ok = false;
    bool raised = false;
    // Connect either returns its result or throws EZubException. In the raising rows ok stays
    // false.
    try {
        ok = sup.Connect(QStringLiteral("db:zublicense"), QStringLiteral("admin"), QStringLiteral("stored"));
    } catch (const EZubException &e) {
        raised = true;
        // Only the first ten characters of text 427 are compared, so the rest of the message may
        // differ from the raw text.
        QVERIFY(e.message().startsWith(TFTLanguage::instance().TranslateStr(427).left(10)));
    }
    QCOMPARE(raised, raises);
    QCOMPARE(ok, connected);
    // The window is enabled and afterConnected runs once only when the step ends connected; every
    // failing row leaves both untouched.
    QCOMPARE(ui.enabled, connected);
    QCOMPARE(ui.connectedCalls, connected ? 1 : 0);
    QCOMPARE(ui.loginRequests, dialogs);
    QCOMPARE(calls.size(), opens);
    // The extra checks are keyed on the first scripted result. For 6, the one question names
    // 17.0.18, and an accepted upgrade reopens with canUpdate set.
    if (results.value(0) == 6) {
        QCOMPARE(ui.questions.size(), 1);
        QVERIFY(ui.questions.at(0).contains(QStringLiteral("17.0.18")));
        if (opens > 1)
            QVERIFY(calls.at(1).canUpdate);
    }
    // The retry opens the license2 form of the location passed in, "db:zublicense" becoming
    // "db:license2".
    if (results.value(0) == 8)
        QCOMPARE(calls.at(1).location, QStringLiteral("db:license2"));
    if (results.value(0) == 5)
        QCOMPARE(ui.errors.size(), 1);
    // After two rejections the third open uses the second typed password.
    if (results.value(0) == 3)
        QCOMPARE(calls.at(2).password, typed.at(1));
    // On success the settings take the admin name, plus the location and password of the open that
    // succeeded, not those passed to Connect.
    if (connected) {
        QCOMPARE(settings.AdminUserName, QStringLiteral("admin"));
        QCOMPARE(settings.LicenseDBLocation, calls.last().location);
        QCOMPARE(settings.adminPassword(), calls.last().password);
    }
}

// With driver 2 and no user or password given, Connect opens once as zub_sql_admin with a
// non-empty password it supplies itself, and shows no dialog.
void TestConnectionSupervisor::ownLoginUsesItsPassword()
{
    ConsoleSettings settings;
    settings.DBDriver = 2; // SQLite: no logins to create
    RecordingUi ui;
    QTimer reconnect;
    ConnectionSupervisor sup(nullptr, &settings, &ui, &reconnect);
    QList<OpenCall> calls;
    sup.OpenLicense = recordingOpen(calls, {0});
    QVERIFY(sup.Connect(QStringLiteral("/x/zublicense.db"), QString(), QString()));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).user, QStringLiteral("zub_sql_admin"));
    QVERIFY(!calls.at(0).password.isEmpty());
    QVERIFY(ui.loginRequests.isEmpty());
}

// With no stored password the supervisor asks before any open. Cancelling that first dialog ends
// the step with zero opens and the window still disabled.
void TestConnectionSupervisor::cancelEndsWithoutConnection()
{
    ConsoleSettings settings;
    RecordingUi ui;
    ui.cancelLogin = true;
    QTimer reconnect;
    ConnectionSupervisor sup(nullptr, &settings, &ui, &reconnect);
    int opens = 0;
    sup.OpenLicense = [&](const QString &, const QString &, const QString &, bool) { return ++opens, 0; };
    QVERIFY(!sup.Connect(QStringLiteral("db:zublicense"), QStringLiteral("admin"), QString()));
    QCOMPARE(opens, 0);
    QCOMPARE(ui.loginRequests, QList<bool>{false});
    QVERIFY(!ui.enabled);
}

void TestConnectionSupervisor::emptyPasswordIsTried()
{
    // A set-up account without a password (MariaDB's root): the user
    // confirms the dialog with the password field empty.
    ConsoleSettings settings;
    settings.DBDriver = 3;
    RecordingUi ui;
    // An empty string is still an entry, so the dialog returns true. The open then gets the user
    // "root", kept because it was not empty, with an empty password.
    ui.passwords = {QString()};
    QTimer reconnect;
    ConnectionSupervisor sup(nullptr, &settings, &ui, &reconnect);
    QList<OpenCall> calls;
    sup.OpenLicense = recordingOpen(calls, {0});
    QVERIFY(sup.Connect(QStringLiteral("db:zublicense"), QStringLiteral("root"), QString()));
    QCOMPARE(ui.loginRequests, QList<bool>{false});
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).user, QStringLiteral("root"));
    QVERIFY(calls.at(0).password.isEmpty());
}

void TestConnectionSupervisor::failedStepLeavesDisconnected_data()
{
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("open fails") << QList<int>{2} << false;
    QTest::newRow("upgrade declined") << QList<int>{6} << false;
    QTest::newRow("login cancelled") << QList<int>{3} << true;
    QTest::newRow("newer database") << QList<int>{5} << false;
}

void TestConnectionSupervisor::failedStepLeavesDisconnected()
{
    QFETCH(QList<int>, results);
    QFETCH(bool, cancel);
    // The window is connected when the step starts (a reconnect through the
    // wizard or the reload action); the step closes that connection first.
    ConsoleSettings settings;
    RecordingUi ui;
    ui.enabled = true;
    ui.cancelLogin = cancel;
    QTimer reconnect;
    // A long interval keeps the timer from firing during the test, so isActive afterwards shows
    // that the failed step started it.
    reconnect.setInterval(100000);
    ConnectionSupervisor sup(nullptr, &settings, &ui, &reconnect);
    // Exactly one connectedChanged(false) is expected: closing the existing connection. A failed
    // step emits no further change.
    QSignalSpy changes(&sup, &ConnectionSupervisor::connectedChanged);
    int opens = 0;
    sup.OpenLicense = [&](const QString &, const QString &, const QString &, bool) {
        // Post-increment: the first open reads results[0], and any open past the script gets 2.
        return results.value(opens++, 2);
    };
    // The "open fails" row throws while the others return false; both count, since only the state
    // left afterwards is checked.
    try {
        QVERIFY(!sup.Connect(QStringLiteral("db:zublicense"), QStringLiteral("admin"), QStringLiteral("stored")));
    } catch (const EZubException &) {
    }
    QVERIFY(!ui.enabled);
    QVERIFY(reconnect.isActive());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
}

// The rows show the rule: break after a blank, comma or full stop at or before the column, or
// after the first one past it when none is within. For "one two,three.four" at 8, "one two," fills
// 8 and breaks at its comma, "three." breaks at its stop, and "four" remains.
void TestConnectionSupervisor::wrapText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("wrapped");
    QTest::newRow("short stays") << QStringLiteral("one two") << 64 << QStringLiteral("one two");
    QTest::newRow("blank, comma, full stop") << QStringLiteral("one two,three.four") << 8
                                             << QStringLiteral("one two,\nthree.\nfour");
    QTest::newRow("no break within: the first after")
        << QStringLiteral("abcdefghij klm") << 5 << QStringLiteral("abcdefghij \nklm");
    // Existing line breaks restart the count: "ab cd" and "ef gh" each break after their blank at
    // column 3.
    QTest::newRow("line breaks stay") << QStringLiteral("ab cd\nef gh") << 3 << QStringLiteral("ab \ncd\nef \ngh");
}

void TestConnectionSupervisor::wrapText()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(QString, wrapped);
    QCOMPARE(CloseQuery::wrapText(text, column), wrapped);
}

// Removing the line breaks must give text 448 formatted with the clients simply joined. So
// outdatedClientsText only adds breaks, and none of its lines exceeds 64 characters.
void TestConnectionSupervisor::outdatedClientsText()
{
    // Text 448 with the clients one per line, no line longer than 64.
    const QString text = CloseQuery::outdatedClientsText(
        TFTLanguage::instance().TranslateStr(448),
        {QStringLiteral("OFFICE\\anna (PC1)"), QStringLiteral("OFFICE\\ben (PC2)")});
    const QStringList lines = text.split(u'\n');
    QVERIFY(lines.contains(QStringLiteral("OFFICE\\anna (PC1)")));
    QVERIFY(lines.contains(QStringLiteral("OFFICE\\ben (PC2)")));
    for (const QString &line : lines)
        QVERIFY2(line.size() <= 64, qPrintable(line));
    QCOMPARE(QString(text).remove(u'\n'),
             formatText(TFTLanguage::instance().TranslateStr(448), {QStringLiteral("OFFICE\\anna (PC1)OFFICE\\ben (PC2)")})
                 .remove(u'\n'));
}

// No data module is passed (nullptr), so the first tick takes the Restart path: no reload, timer
// still running. With the window enabled the tick takes the Nothing path and the supervisor stops
// the timer.
void TestConnectionSupervisor::reconnectTimerRunsReload()
{
    ConsoleSettings settings;
    RecordingUi ui;
    QTimer reconnect;
    reconnect.setSingleShot(true);
    ConnectionSupervisor sup(nullptr, &settings, &ui, &reconnect);
    // Without a data module the tick waits; the wizard also makes it wait.
    reconnect.start(100000);
    // Called directly rather than through the timeout, so the timer's own state before and after
    // is what the test observes.
    sup.ReconnectTimerTimer();
    QCOMPARE(ui.reloadRuns, 0);
    QVERIFY(reconnect.isActive());
    ui.enabled = true;
    sup.ReconnectTimerTimer();
    QVERIFY(!reconnect.isActive());
}

// With settings at their defaults, TryConnectInBackground starts no probe, never calls back and
// leaves the reconnect timer stopped.
void TestConnectionSupervisor::backgroundAttemptWithoutLocationDoesNothing()
{
    ConsoleSettings settings;
    RecordingUi ui;
    QTimer reconnect;
    ConnectionSupervisor sup(nullptr, &settings, &ui, &reconnect);
    bool called = false;
    sup.TryConnectInBackground([&](bool) { called = true; });
    QVERIFY(!sup.probeRunning());
    QVERIFY(!called);
    QVERIFY(!reconnect.isActive());
}

// The panel width depends only on the case: 120 when unavailable (not configured or version 0),
// 180 for the current version and 350 with the upgrade link. The rows pair 18000003 with
// "v18.0.3".
void TestConnectionSupervisor::versionPanel_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("contains");
    QTest::newRow("not configured") << false << 18000003 << 120 << "Not available";
    QTest::newRow("unknown version") << true << 0 << 120 << "Not available";
    QTest::newRow("current") << true << 18000003 << 180 << "v18.0.3";
    QTest::newRow("older: upgrade link") << true << 17000005 << 350 << "<a href=";
}

void TestConnectionSupervisor::versionPanel()
{
    QFETCH(bool, configured);
    QFETCH(int, version);
    QFETCH(int, width);
    QFETCH(QString, contains);
    const StatusBarPresenter::Panel p = StatusBarPresenter::versionPanel(configured, version);
    QCOMPARE(p.width, width);
    QVERIFY2(p.html.contains(contains), qPrintable(p.html));
    // The older row must name both its own version (17000005 shown as 17.0.5) and the current
    // 18.0.3.
    if (width == 350)
        QVERIFY(p.html.contains(QStringLiteral("17.0.5")) && p.html.contains(QStringLiteral("18.0.3")));
}

void TestConnectionSupervisor::connectionPanelWidth()
{
    // In both rows the result equals the first argument minus the third (1000 − 200 = 800, 1500 −
    // 350 = 650); the second argument does not change them.
    QCOMPARE(StatusBarPresenter::connectionPanelWidth(1000, 96, 200), 800);
    QCOMPARE(StatusBarPresenter::connectionPanelWidth(1500, 144, 350), 650);
    // The disconnected panel shows text 51. The connected one shows the driver name and
    // HTML-escapes the server, so "<srv>" must appear as "&lt;srv&gt;".
    const StatusBarPresenter::Panel off = StatusBarPresenter::connectionPanel(false, {}, {});
    QVERIFY(off.html.contains(TFTLanguage::instance().TranslateStr(51)));
    const StatusBarPresenter::Panel on =
        StatusBarPresenter::connectionPanel(true, QStringLiteral("Firebird"), QStringLiteral("<srv>"));
    QVERIFY(on.html.contains(QStringLiteral("Firebird")));
    QVERIFY(on.html.contains(QStringLiteral("&lt;srv&gt;")));
}

void TestConnectionSupervisor::tabVisibility()
{
    // Without a connection: only Phrases, Notifications and (with -debug) Debug.
    for (int i = 0; i < MainPages::Count; ++i) {
        const MainPage p = MainPage(i);
        const bool always = p == MainPage::Phrases || p == MainPage::Notifications;
        // Checks every page index from 0 to MainPages::Count − 1 with the same flags, so a newly
        // added page is covered without a new row.
        QCOMPARE(MainPages::tabVisible(p, false, true, false), always);
    }
    QVERIFY(MainPages::tabVisible(MainPage::Debug, false, false, true));
    QVERIFY(!MainPages::tabVisible(MainPage::Clients, true, false, true));
    QVERIFY(MainPages::tabVisible(MainPage::Clients, true, true, false));
    // Phrases maps to the "licensedb" help keyword, while Notifications has none.
    QCOMPARE(MainPages::helpKeyword(MainPage::Phrases), QStringLiteral("licensedb"));
    QVERIFY(MainPages::helpKeyword(MainPage::Notifications).isEmpty());
}

void TestConnectionSupervisor::tabCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("underlined");
    // A single & is dropped and the mark is the index of the following character in the result: 7
    // for "Online &Updates". "&&" becomes a literal & with no mark, which is −1.
    QTest::newRow("&Monitor") << "&Monitor" << "Monitor" << 0;
    QTest::newRow("Online &Updates") << "Online &Updates" << "Online Updates" << 7;
    QTest::newRow("no mark") << "Debug" << "Debug" << -1;
    QTest::newRow("&& literal") << "A && B" << "A & B" << -1;
}

void TestConnectionSupervisor::tabCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, underlined);
    // Starts at −2, a value no row expects, so a call that never writes the mark fails.
    int mark = -2;
    QCOMPARE(MainPages::tabCaptionText(caption, &mark), text);
    QCOMPARE(mark, underlined);
}

void TestConnectionSupervisor::timerOverrides_data()
{
    QTest::addColumn<QString>("overrides");
    QTest::addColumn<int>("reconnect");
    // The overrides string lists comma-separated name=value pairs, and only the ReconnectTimer
    // entry counts here. A missing, non-numeric or zero value keeps the interval of
    // TimerIntervals::ReconnectTimer, which these rows expect to be 30000.
    QTest::newRow("none: shipped") << "" << 30000;
    QTest::newRow("set") << "UpdateClientsTimer=200,ReconnectTimer=300" << 300;
    QTest::newRow("invalid keeps shipped") << "ReconnectTimer=abc" << 30000;
    QTest::newRow("zero keeps shipped") << "ReconnectTimer=0" << 30000;
}

void TestConnectionSupervisor::timerOverrides()
{
    QFETCH(QString, overrides);
    QFETCH(int, reconnect);
    QCOMPARE(TimerIntervals::interval(QStringLiteral("ReconnectTimer"), TimerIntervals::ReconnectTimer, overrides),
             reconnect);
}

void TestConnectionSupervisor::formatTextPlaceholders()
{
    // Placeholders are filled in order. One with no argument left stays as "%s", and "%%" becomes
    // "%".
    QCOMPARE(formatText(QStringLiteral("v%s is older than v%s. %s"), {"1.2.3", "18.0.3"}),
             QStringLiteral("v1.2.3 is older than v18.0.3. %s"));
    QCOMPARE(formatText(QStringLiteral("%d of %d, 100%%"), {"3", "7"}), QStringLiteral("3 of 7, 100%"));
}

QTEST_GUILESS_MAIN(TestConnectionSupervisor)
#include "tst_connectionsupervisor.moc"
