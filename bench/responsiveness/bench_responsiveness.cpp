// How long the console's window stops answering while a slow peer or a long
// job is at work. Each row puts the real window together as the program does
// (main window and composition root), drives it through its widgets as a
// user would (tabs, keys, buttons, found by object name or action text) and
// prints the longest stall of the main event loop that a probe thread
// measured meanwhile. Figures only; nothing is asserted.
//
//   bench_responsiveness --row NAME [--freeze-s 15] [--history-entries 1000000]
//                        [--installer-mb 200] [--users 20000] [--delay-ms 50] [--keep]
//   bench_responsiveness --list
//
// Prints "RESULT<TAB>row<TAB>longest stall ms or n/a<TAB>note" as its last
// line. Each row starts from a fresh profile (HOME and XDG folders of its own)
// and starts the database servers it needs itself; run one row per process
// (run.sh does, under Xvfb).

#include "../history/HistoryFillSql.h"
#include "BusyWaiter.h"
#include "../../tests/db/DbTestSql.h"
#include "../../tests/monitor/RegistryDatabase.h"
#include "AnyDBDataU.h"
#include "ConfigWiz.h"
#include "ConsoleApplication.h"
#include "ConsoleAssembly.h"
#include "DatabaseEngines.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"
#include "FTLanguage.h"
#include "PrivateServers.h"
#include "StallMonitor.h"
#include "StartupContext.h"
#include "StdSpinEdit.h"
#include "TscmMain.h"
#include "ZubDbTypes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Row parameters filled from the command line in main. These defaults match the parser's defaults
// there.
struct Options {
    int freezeS = 15;
    int historyEntries = 1000000;
    int installerMb = 200;
    int users = 20000;
    int delayMs = 50;
    QString work;        // the row's folder (profile, servers, files)
    QString sourceDir;   // bench/responsiveness in the checkout
};

// main prints stallMs as n/a when it is negative.
struct RowResult {
    qint64 stallMs = -1; // -1: not measured
    QString note;
};

RowResult notMeasured(const QString &why)
{
    return RowResult{-1, why};
}

void out(const QString &line)
{
    // Flushed after every line, so output reaches the reader at once even if the process is killed
    // afterwards.
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Lets the event loop run for ms (no sleeping in between, unlike qWait).
void pump(int ms)
{
    // A nested event loop that quits after ms. While it runs, timers, queued calls and monitor
    // probes are all served, and the stall measurement depends on that.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls done between 25 ms pumps, so events keep running while it waits. A condition already true
// on entry returns true at once. Returns false once more than timeoutMs have passed and done is
// still false.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        pump(25);
    }
    return true;
}

// Compares texts as they are shown: mnemonic '&' signs are removed and whitespace is collapsed, so
// "&Block " gives "Block".
QString plain(QString text)
{
    text.remove(u'&');
    return text.simplified();
}

// A 100-character text with length 90 gives its first 90 characters plus "..."; shorter texts come
// back only simplified.
QString shortText(const QString &text, int length = 90)
{
    const QString s = text.simplified();
    return s.size() > length ? s.left(length) + QStringLiteral("...") : s;
}

// --- the window -------------------------------------------------------------

// The console as main() puts it together.
struct Console {
    std::unique_ptr<TscmMain> window;
    std::unique_ptr<ConsoleAssembly> assembly;

    // The window gets -debug and -block as its program arguments. The close-confirmation setting
    // is switched off before any close happens.
    Console()
    {
        StartupContext c;
        c.arguments = {QStringLiteral("-debug"), QStringLiteral("-block")};
        c.programFolder = QCoreApplication::applicationDirPath();
        window = std::make_unique<TscmMain>(c);
        assembly = std::make_unique<ConsoleAssembly>(*window);
        window->settings().showCloseConfirm = false;
    }
    // Closes the window, then destroys the assembly before the window it was built on.
    ~Console()
    {
        if (window)
            window->close();
        assembly.reset();
        window.reset();
    }
    TscmMain &w() { return *window; }
};

// Shows the window, runs its first activation and waits for the interface
// to be enabled (connected).
bool activate(TscmMain &w, int timeoutMs)
{
    // A fixed size gives the tabs and widgets a predictable layout for the clicks.
    w.resize(900, 640);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 10000))
        return false;
    // Sent directly when the window reports its first activation as pending, so start-up does not
    // depend on the window system activating it.
    if (w.firstActivationPending()) {
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activation);
    }
    // Connected here means UIEnabled(). Returns false when that is still false after timeoutMs.
    return waitFor([&w] { return w.UIEnabled(); }, timeoutMs);
}

QTabWidget *pageControl(TscmMain &w)
{
    return w.findChild<QTabWidget *>(QStringLiteral("PageControl"));
}

// Clicks the tab of a page (by the name of its holder: "MonitorTab",
// "PhrasesTab", "ClientsTab", "OnlineUpdatesTab", "NotificationsTab",
// "DebugTab"); false when it is not shown.
bool clickPage(TscmMain &w, const QString &holderName)
{
    // Finds the page by its holder widget, so tab order and labels do not matter. A hidden or
    // disabled tab gives false without any click. The click goes to the centre of the tab's
    // rectangle, and success is read back from currentIndex, so a click that does not switch also
    // gives false.
    QTabWidget *tabs = pageControl(w);
    QWidget *holder = w.findChild<QWidget *>(holderName);
    if (!tabs || !holder)
        return false;
    const int i = tabs->indexOf(holder);
    if (i < 0 || !tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
        return false;
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    return tabs->currentIndex() == i;
}

// Clicks the next shown tab after the current one.
QString clickNextTab(TscmMain &w)
{
    QTabWidget *tabs = pageControl(w);
    if (!tabs)
        return QString();
    // Walks forward from the current tab and wraps around. With 5 tabs and current tab 3, the
    // steps try tabs 4, 0, 1, 2 and finally 3. The current tab comes last, so a window with one
    // usable tab clicks it again. Returns the clicked tab's plain text, or empty when no tab is
    // usable or there are none.
    for (int step = 1; step <= tabs->count(); ++step) {
        const int i = (tabs->currentIndex() + step) % tabs->count();
        if (tabs->isTabVisible(i) && tabs->isTabEnabled(i)) {
            QTabBar *bar = tabs->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            return plain(tabs->tabText(i));
        }
    }
    return QString();
}

// Clicks through the shown tabs on a timer of its own, as a user switching
// pages while something runs.
class PageSwitcher : public QObject
{
public:
    // Clicks are skipped while a modal widget is active, and m_clicks counts only the clicks made.
    // The timer is a member, so switching ends when the object goes.
    PageSwitcher(TscmMain &w, int intervalMs) : m_w(w)
    {
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!QApplication::activeModalWidget()) {
                clickNextTab(m_w);
                ++m_clicks;
            }
        });
        m_timer.start();
    }
    int clicks() const { return m_clicks; }

private:
    TscmMain &m_w;
    QTimer m_timer;
    int m_clicks = 0;
};

QString statusText(TscmMain &w)
{
    // Returns the raw label text, which may hold HTML; frozenServer turns it into plain text.
    auto *panel = w.findChild<QLabel *>(QStringLiteral("StatusPanel0"));
    return panel ? panel->text() : QString();
}

// A window action by its text number (its text as the language file gives
// it, or the English fallback).
QAction *actionByText(QWidget &w, int textNumber, const QString &english)
{
    // Matches either the translated text or the English fallback, both with mnemonics removed. An
    // empty translation is never compared, so a missing text number cannot match an action whose
    // text is empty. The first match in findChildren order wins.
    const QString wanted = plain(TFTLanguage::instance().TranslateStr(textNumber));
    for (QAction *a : w.findChildren<QAction *>()) {
        const QString t = plain(a->text());
        if ((!wanted.isEmpty() && t == wanted) || t == english)
            return a;
    }
    return nullptr;
}

QTableView *clientGrid(TscmMain &w)
{
    QWidget *holder = w.findChild<QWidget *>(QStringLiteral("MonitorTab"));
    if (!holder)
        return nullptr;
    // Returns the first table view under MonitorTab whose class is, or derives from, ClientGrid by
    // meta-object name.
    for (QTableView *v : holder->findChildren<QTableView *>()) {
        if (v->inherits("ClientGrid"))
            return v;
    }
    return nullptr;
}

// Answers the modal dialogs that come up while it lives: the row's own
// handler first, then message boxes (Yes, else OK), the login dialog (the
// stored password), anything else is cancelled. Notes what it saw.
class Dialogs : public QObject
{
public:
    // A row-specific handler that is tried first; returning true means it dealt with the dialog.
    std::function<bool(QWidget *)> special;
    QString password;
    // Texts of answered boxes, titles of cancelled dialogs and one "login dialog" marker per
    // login, in the order they came.
    QStringList seen;

    Dialogs()
    {
        // Fires every 25 ms. Timers also run inside nested event loops, so a dialog's own exec
        // loop still gets it answered.
        m_timer.setInterval(25);
        connect(&m_timer, &QTimer::timeout, this, &Dialogs::check);
        m_timer.start();
    }

private:
    void check()
    {
        QWidget *m = QApplication::activeModalWidget();
        // Nothing to do when there is no visible modal widget, or when it is the configuration
        // wizard: the wizard row drives that one itself and it must not be cancelled here.
        if (!m || !m->isVisible() || m->objectName() == QLatin1String("TConfigWiz"))
            return;
        if (special && special(m))
            return;
        if (auto *box = qobject_cast<QMessageBox *>(m)) {
            seen << box->text();
            // Prefers Yes, then OK, then the default button; a box with none of these is accepted.
            QAbstractButton *b = box->button(QMessageBox::Yes);
            if (!b)
                b = box->button(QMessageBox::Ok);
            if (!b)
                b = box->defaultButton();
            if (b)
                b->click();
            else
                box->accept();
        } else if (m->objectName() == QLatin1String("TPasswordDlg")) {
            seen << QStringLiteral("login dialog");
            auto *edit = m->findChild<QLineEdit *>(QStringLiteral("PwdEdit"));
            auto *ok = m->findChild<QPushButton *>(QStringLiteral("OKbtn"));
            // The stored password is entered at most twice: a third login dialog, or one without
            // its edit or OK button, is rejected instead of being answered forever.
            if (edit && ok && m_logins++ < 2) {
                edit->setText(password);
                ok->click();
            } else if (auto *d = qobject_cast<QDialog *>(m)) {
                d->reject();
            }
        } else if (auto *d = qobject_cast<QDialog *>(m)) {
            // Any other dialog is cancelled after its title is noted. A modal widget that is not a
            // QDialog is left alone.
            seen << d->windowTitle();
            d->reject();
        }
    }

    QTimer m_timer;
    int m_logins = 0;
};

// Each text is cut to 70 characters before duplicates are removed, so boxes that differ only
// beyond that length count once.
QString seenText(const Dialogs &d)
{
    QStringList shortened;
    for (const QString &s : d.seen)
        shortened << shortText(s, 70);
    shortened.removeDuplicates();
    return shortened.join(QStringLiteral(" | "));
}

// Measures the longest stall while body runs.
qint64 measure(StallMonitor &monitor, const QString &phase, const std::function<void()> &body)
{
    // start clears the previous result before the phase is set, so each call reports only its own
    // body. stop delivers a probe still pending, so a stall lasting to the end of body is counted
    // too. A monitor that is already running is not reset.
    monitor.start();
    monitor.setPhase(phase);
    body();
    monitor.stop();
    return monitor.longestMs();
}

// --- data --------------------------------------------------------------------

const QString AdminUser = QStringLiteral("zubbench_admin");
const QString AdminPass = QStringLiteral("Bench-pass-7");

ConnectionParams mariaParams(const PrivateMariaDb &server, const QString &database = QString())
{
    // root with an empty password over TCP, the login PrivateMariaDb::start grants for 127.0.0.1.
    // Database is added only when one is given, so set-up can connect without a default database.
    ConnectionParams p{{"DriverID", "MySQL"}, {"Server", server.server()}, {"User_Name", "root"}, {"Password", ""}};
    if (!database.isEmpty())
        p.add(QStringLiteral("Database"), database);
    return p;
}

// All statements run in one transaction that is committed at the end. A statement that throws
// leaves the commit unreached.
void execAll(DbConnection &c, const QStringList &statements)
{
    DbTransaction t(&c);
    DbQuery q(&c, &t);
    for (const QString &sql : statements) {
        q.setSQL(sql);
        q.execSQL();
    }
    t.commit();
}

// Unlike execAll, no commit is called here.
void runScript(DbConnection &c, const QString &text)
{
    DbTransaction t(&c);
    DbScript script(&c, &t);
    script.setText(text);
    script.execute();
}

// The console's administrator login on a private MariaDB server, with the
// rights its own set-up would give it.
bool mariaAdmin(PrivateMariaDb &server)
{
    QString sql;
    // Creates one account for each of the three host forms, each with every privilege and grant
    // option. Everything goes to the client in a single call that ends with FLUSH PRIVILEGES.
    for (const char *h : {"%", "localhost", "127.0.0.1"}) {
        const QString who = QStringLiteral("'%1'@'%2'").arg(AdminUser, QString::fromLatin1(h));
        sql += QStringLiteral("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY '%2';\n"
                              "GRANT ALL PRIVILEGES ON *.* TO %1 WITH GRANT OPTION;\n")
                   .arg(who, AdminPass);
    }
    return server.sql(sql + QStringLiteral("FLUSH PRIVILEGES;\n"));
}

// A client registry with clients on a private MariaDB server.
void mariaRegistry(PrivateMariaDb &server, const QString &database, int clients)
{
    DbConnection c;
    c.params() = mariaParams(server, database);
    RegistryDatabase::createMariaDb(c);
    RegistryDatabase::insertOptions(c);
    // Creates all clients in one statement from the seq_1_to_N sequence table: 50 gives PC1 to
    // PC50 and user1 to user50.
    execAll(c, {QStringLiteral("INSERT INTO users (domain, comp, `user`, ver) SELECT 'OFFICE', CONCAT('PC', seq), "
                               "CONCAT('user', seq), 18000003 FROM seq_1_to_%1")
                    .arg(clients)});
    c.close();
}

void useMariaDb(TscmMain &w, const PrivateMariaDb &server, const QString &registry, const QString &phrases)
{
    ConsoleSettings &s = w.settings();
    // Points both locations at server:database on the private server, turns OS authentication off
    // and uses the administrator login from mariaAdmin. Rows call this before activate.
    s.DBDriver = dtMySQL;
    s.DoOsAuth = false;
    s.LicenseDBLocation = server.server() + u':' + registry;
    s.PhrasesDBLocation = server.server() + u':' + phrases;
    s.AdminUserName = AdminUser;
    s.setAdminPassword(AdminPass);
}

// The history of a phrases database: phrases x 20 entries, entry j j days
// old, each with its text (as bench/history fills it).
QString historyFill(TDriverType type, int entries)
{
    // Keeps at least one phrase: 10 entries give 10/20 = 0, raised to 1 phrase of 20 entries,
    // while 1000000 gives 50000 phrases. A remainder is dropped, so 1000010 also gives 50000
    // phrases.
    const int per = 20;
    return HistoryFillSql::withTexts(type, qMax(1, entries / per), per);
}

// A listening socket that never accepts: connections complete (the kernel
// answers the handshake) and then hear nothing, as from a mail relay that
// hangs.
class SilentRelay
{
public:
    // Binds port 0 on the loopback address so the kernel picks a free port, which getsockname
    // reads back. The backlog of 64 lets that many connections complete without any accept. On any
    // failure m_port stays 0, which the rows test.
    SilentRelay()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 64) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
    }
    ~SilentRelay()
    {
        // Closing the socket also drops the connections queued on it.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// --- rows ---------------------------------------------------------------------

// Connected; the server freezes for o.freezeS seconds while the user clicks
// tabs, presses F5 and blocks a client; then some seconds after it resumes.
// The user's actions come from a thread of their own as input comes from
// the window system: queued for the main thread at their time, whether or
// not it is free to take them (a blocked window runs them after it wakes).
RowResult frozenServer(Console &con, PrivateServer &server, const Options &o)
{
    // Waits up to 15 s for the client grid to show rows before anything is measured. The count is
    // reported, but a grid that stays empty does not stop the row.
    TscmMain &w = con.w();
    clickPage(w, QStringLiteral("MonitorTab"));
    waitFor([&w] {
        QTableView *grid = clientGrid(w);
        return grid && grid->model() && grid->model()->rowCount() > 0;
    }, 15000);
    QTableView *shownGrid = clientGrid(w);
    const int clientsShown = shownGrid && shownGrid->model() ? shownGrid->model()->rowCount() : 0;

    struct Action {
        QString what;
        qint64 postedAt = -1;
        // -1 until the action has run; otherwise the clock time in ms when it ran.
        std::atomic<qint64> ranAt{-1};
    };
    // One action per second of the freeze, at least 4. With the default 15 s, 14 actions are
    // posted at 1 to 14 s and the resume comes at 15 s. The kinds cycle tab, F5, tab, Block.
    const int steps = qMax(4, o.freezeS - 1);
    std::vector<Action> actions(steps);
    for (int i = 0; i < steps; ++i) {
        static const char *const kinds[] = {"tab", "F5", "tab", "Block"};
        actions[i].what = QString::fromLatin1(kinds[i % 4]);
    }
    StallMonitor monitor;
    QString statusDuring;
    QString blockNote;
    QElapsedTimer clock;
    // Runs on the main thread when its queued call is served, so ranAt minus postedAt is how long
    // the action waited. The phase names the action, so a stall that spans it is reported with
    // what was clicked.
    const auto runAction = [&](int i) {
        Action &a = actions[i];
        a.ranAt = clock.elapsed();
        monitor.setPhase(QStringLiteral("%1 posted at %2 s of the freeze").arg(a.what).arg(a.postedAt / 1000));
        if (a.what == QLatin1String("tab")) {
            clickNextTab(w);
        } else if (a.what == QLatin1String("F5")) {
            QTest::keyClick(&w, Qt::Key_F5);
        } else if (blockNote.isEmpty()) {
            QTableView *grid = nullptr;
            if (clickPage(w, QStringLiteral("MonitorTab")) && (grid = clientGrid(w)) && grid->model()
                && grid->model()->rowCount() > 0) {
                grid->selectRow(0);
                QAction *block = actionByText(w, 61, QStringLiteral("Block"));
                if (block && block->isEnabled()) {
                    block->trigger();
                    blockNote = QStringLiteral("Block clicked");
                } else {
                    blockNote = QStringLiteral("Block not enabled");
                }
            }
        }
    };
    // One second of pumping before the freeze lets the probes see the connected window settle
    // first.
    const qint64 ms = measure(monitor, QStringLiteral("connected"), [&] {
        pump(1000);
        std::atomic<bool> resumed{false};
        clock.start();
        server.freeze();
        // The user thread sleeps until i+1 seconds after clock started, so late wake-ups do not
        // add up; qMax avoids negative sleeps. It posts each action as a queued call to the
        // window, whether or not the main thread is free. After the last one it waits until
        // freezeS seconds have passed and resumes the server.
        std::thread user([&] {
            for (int i = 0; i < steps; ++i) {
                std::this_thread::sleep_until(std::chrono::steady_clock::now()
                                              + std::chrono::milliseconds(qMax<qint64>(0, (i + 1) * 1000 - clock.elapsed())));
                actions[i].postedAt = clock.elapsed();
                QMetaObject::invokeMethod(&w, [&runAction, i] { runAction(i); }, Qt::QueuedConnection);
            }
            std::this_thread::sleep_until(std::chrono::steady_clock::now()
                                          + std::chrono::milliseconds(qMax<qint64>(0, o.freezeS * 1000 - clock.elapsed())));
            server.resume();
            resumed = true;
        });
        // Pumps during the freeze so the window keeps serving events. The status text is sampled
        // only until 0.5 s before the planned resume, that is up to 14.5 s for a 15 s freeze.
        while (!resumed) {
            pump(50);
            if (clock.elapsed() < o.freezeS * 1000 - 500)
                statusDuring = statusText(w);
        }
        user.join();
        // 8 s after the resume are measured as well, under their own phase, so catching up after
        // the freeze counts too.
        monitor.setPhase(QStringLiteral("after the resume"));
        pump(8000);
    });
    // Every queued action has run before the window goes.
    waitFor([&] { return std::all_of(actions.begin(), actions.end(), [](const Action &a) { return a.ranAt >= 0; }); },
            120000);
    int late = 0;
    qint64 latest = 0;
    int after = 0;
    for (const Action &a : actions) {
        // An action that never ran gets delay -1 and counts neither as late nor in the latest. One
        // answered after more than 100 ms is late. One that ran at or after freezeS seconds ran
        // only after the resume.
        const qint64 delay = a.ranAt < 0 ? -1 : a.ranAt - a.postedAt;
        if (delay > 100)
            ++late;
        latest = qMax(latest, delay);
        if (a.ranAt >= qint64(o.freezeS) * 1000)
            ++after;
    }
    return RowResult{ms, QStringLiteral("%1 clients shown; frozen %2 s; %3 user actions (tab, F5, tab, Block) one a "
                                        "second: %4 answered later than 100 ms (the latest after %5 ms), %6 ran only "
                                        "after the resume; %7; status bar late in the freeze: \"%8\"; longest while: %9")
                             .arg(clientsShown)
                             .arg(o.freezeS)
                             .arg(steps)
                             .arg(late)
                             .arg(latest)
                             .arg(after)
                             .arg(blockNote.isEmpty() ? QStringLiteral("Block not reached") : blockNote)
                             .arg(shortText(QTextDocumentFragment::fromHtml(statusDuring).toPlainText(), 60),
                                  monitor.longestPhase())};
}

// Order matters here. The server, the logins and a 50-client registry exist before the console is
// built. Dialogs is created before the window, so it answers boxes from the first activation on.
// Locals are destroyed in reverse, so the console closes before the server stops.
RowResult rowMariaDbFrozen(const Options &o)
{
    PrivateMariaDb server;
    if (!server.start(o.work + QStringLiteral("/mariadb")))
        return notMeasured(server.error());
    if (!mariaAdmin(server))
        return notMeasured(QStringLiteral("cannot create the administrator login"));
    try {
        mariaRegistry(server, QStringLiteral("zubbench"), 50);
    } catch (const std::exception &e) {
        return notMeasured(QStringLiteral("registry: ") + QString::fromUtf8(e.what()));
    }
    Dialogs dialogs;
    dialogs.password = AdminPass;
    Console con;
    useMariaDb(con.w(), server, QStringLiteral("zubbench"), QStringLiteral("zubphrases"));
    if (!activate(con.w(), 60000))
        return notMeasured(QStringLiteral("did not connect: ") + seenText(dialogs));
    RowResult r = frozenServer(con, server, o);
    // Boxes answered during the row are appended to the note.
    if (!dialogs.seen.isEmpty())
        r.note += QStringLiteral("; boxes: ") + seenText(dialogs);
    return r;
}

// The registry file lives in the private server's data folder and is created through the server as
// SYSDBA. The phrases location is the same path with .phrases appended.
RowResult rowFirebirdFrozen(const Options &o)
{
    PrivateFirebird server;
    if (!server.start(o.work + QStringLiteral("/firebird")))
        return notMeasured(server.error());
    const QString file = server.dataFolder() + QStringLiteral("/registry.fdb");
    try {
        DbConnection c;
        c.params() = ConnectionParams{{"DriverID", "FB"}, {"Server", server.server()}, {"Database", file},
                                      {"User_Name", server.user()}, {"Password", server.password()}};
        RegistryDatabase::createFirebird(c);
        RegistryDatabase::insertOptions(c);
        QStringList inserts;
        // Fifty clients, PC1/user1 to PC50/user50, one insert each, committed together by execAll.
        for (int i = 1; i <= 50; ++i)
            inserts << QStringLiteral("INSERT INTO users (domain, comp, \"user\", ver) VALUES ('OFFICE', 'PC%1', "
                                      "'user%1', 18000003)")
                           .arg(i);
        execAll(c, inserts);
        c.close();
    } catch (const std::exception &e) {
        return notMeasured(QStringLiteral("registry: ") + QString::fromUtf8(e.what()));
    }
    Dialogs dialogs;
    dialogs.password = server.password();
    Console con;
    ConsoleSettings &s = con.w().settings();
    s.DBDriver = dtFirebird;
    s.DoOsAuth = false;
    s.LicenseDBLocation = server.server() + u':' + file;
    s.PhrasesDBLocation = server.server() + u':' + file + QStringLiteral(".phrases");
    s.AdminUserName = server.user();
    s.setAdminPassword(server.password());
    if (!activate(con.w(), 60000))
        return notMeasured(QStringLiteral("did not connect: ") + seenText(dialogs));
    RowResult r = frozenServer(con, server, o);
    if (!dialogs.seen.isEmpty())
        r.note += QStringLiteral("; boxes: ") + seenText(dialogs);
    return r;
}

// The monitor is already running while the Console is constructed, so stalls inside the
// constructor count under "window created". The console is built through a pointer so that
// construction happens inside the measured body, while the console stays alive until the function
// returns.
RowResult rowFirstStart(const Options &)
{
    StallMonitor monitor;
    Dialogs dialogs;
    qint64 connectedAfter = -1;
    bool connected = false;
    std::unique_ptr<Console> con;
    const qint64 ms = measure(monitor, QStringLiteral("window created"), [&] {
        QElapsedTimer t;
        t.start();
        con = std::make_unique<Console>();
        monitor.setPhase(QStringLiteral("first activation (embedded databases created)"));
        connected = activate(con->w(), 120000);
        connectedAfter = t.elapsed();
        monitor.setPhase(QStringLiteral("connected"));
        pump(2000);
    });
    // A failed connection still reports the stall measured meanwhile.
    if (!connected)
        return RowResult{ms, QStringLiteral("did not connect within 120 s; boxes: ") + seenText(dialogs)};
    return RowResult{ms, QStringLiteral("window created to connected: %1 ms; longest while: %2")
                             .arg(connectedAfter)
                             .arg(monitor.longestPhase())};
}

// The Notifications page's mail fields pointed at a server.
bool fillMailFields(TscmMain &w, quint16 port)
{
    // Sets the port on the spin edit directly. The address and server fields are cleared and then
    // typed key by key, as real key events. Returns false when any of the three fields is missing.
    auto *address = w.findChild<QLineEdit *>(QStringLiteral("mailEdit"));
    auto *server = w.findChild<QLineEdit *>(QStringLiteral("mailServerEdit"));
    auto *portEdit = w.findChild<TStdSpinEdit *>(QStringLiteral("mailPortEdit"));
    if (!address || !server || !portEdit)
        return false;
    portEdit->setPosition(port);
    address->clear();
    QTest::keyClicks(address, QStringLiteral("admin@example.org"));
    server->clear();
    QTest::keyClicks(server, QStringLiteral("127.0.0.1"));
    return true;
}

RowResult rowTestMail(const Options &)
{
    // The mail settings point at a relay that accepts connections but never replies, so the test
    // waits on it for as long as the console lets it.
    SilentRelay relay;
    if (!relay.port())
        return notMeasured(QStringLiteral("no listening socket"));
    Dialogs dialogs;
    Console con;
    TscmMain &w = con.w();
    if (!activate(w, 120000))
        return notMeasured(QStringLiteral("the embedded default did not connect: ") + seenText(dialogs));
    if (!clickPage(w, QStringLiteral("NotificationsTab")))
        return notMeasured(QStringLiteral("no Notifications tab"));
    if (!fillMailFields(w, relay.port()))
        return notMeasured(QStringLiteral("mail fields not found (mailEdit, mailServerEdit, mailPortEdit)"));
    auto *button = w.findChild<QPushButton *>(QStringLiteral("mailTestBtn"));
    if (!button)
        return notMeasured(QStringLiteral("no mailTestBtn"));
    // Boxes from start-up are dropped, so the first box seen afterwards is the test's result.
    dialogs.seen.clear();
    StallMonitor monitor;
    qint64 answeredAfter = -1;
    int switches = 0;
    const qint64 ms = measure(monitor, QStringLiteral("Email Test clicked"), [&] {
        QElapsedTimer t;
        t.start();
        // Switches pages every 700 ms while waiting; no clicks are made while the result box is
        // modal.
        PageSwitcher switcher(w, 700);
        QTest::mouseClick(button, Qt::LeftButton);
        monitor.setPhase(QStringLiteral("waiting for the result, switching pages"));
        // The result counts as arrived once any box has been answered, within 40 s. Then 2 s more
        // of pumping keep a stall that ends late inside the measurement.
        if (waitFor([&] { return !dialogs.seen.isEmpty(); }, 40000))
            answeredAfter = t.elapsed();
        pump(2000);
        switches = switcher.clicks();
    });
    return RowResult{ms, QStringLiteral("result after %1 ms: \"%2\"; %3 page switches done; longest while: %4")
                             .arg(answeredAfter)
                             .arg(shortText(seenText(dialogs), 80))
                             .arg(switches)
                             .arg(monitor.longestPhase())};
}

// The timer variable is set before the Console is created.
RowResult rowEventMail(const Options &)
{
    // The event check every 5 s: a failed mail is tried again on each tick.
    qputenv("ZUB_TEST_TIMER_INTERVALS", "EventTimer=5000");
    SilentRelay relay;
    if (!relay.port())
        return notMeasured(QStringLiteral("no listening socket"));
    Dialogs dialogs;
    Console con;
    TscmMain &w = con.w();
    if (!activate(w, 120000))
        return notMeasured(QStringLiteral("the embedded default did not connect: ") + seenText(dialogs));
    if (!clickPage(w, QStringLiteral("NotificationsTab")))
        return notMeasured(QStringLiteral("no Notifications tab"));
    if (!fillMailFields(w, relay.port()))
        return notMeasured(QStringLiteral("mail fields not found (mailEdit, mailServerEdit, mailPortEdit)"));
    auto *errors = w.findChild<QCheckBox *>(QStringLiteral("evErrorsCheck"));
    if (!errors)
        return notMeasured(QStringLiteral("no evErrorsCheck"));
    // Clicked at x 8, vertically centred. The state is checked again afterwards because the click
    // might not tick the box.
    if (!errors->isChecked())
        QTest::mouseClick(errors, Qt::LeftButton, {}, QPoint(8, errors->height() / 2));
    if (!errors->isChecked())
        return notMeasured(QStringLiteral("\"Error occurs\" could not be ticked"));
    dialogs.seen.clear();
    StallMonitor monitor;
    int switches = 0;
    // context owns the single-shot timer, so the throwing callback cannot fire after the row has
    // returned.
    QObject context;
    const qint64 ms = measure(monitor, QStringLiteral("an error reaches the event loop"), [&] {
        PageSwitcher switcher(w, 700);
        // An error that reaches the event loop: the "Error occurs" event.
        QTimer::singleShot(200, &context, [] { throw std::runtime_error("benchmark error"); });
        // The first second lets the 200 ms timer throw inside the event loop before the phase
        // changes. The following 24 s make up the 25 s named in the note.
        pump(1000);
        monitor.setPhase(QStringLiteral("event mail under way, switching pages"));
        pump(24000);
        switches = switcher.clicks();
    });
    return RowResult{ms, QStringLiteral("%1 page switches done in 25 s; boxes: %2; longest while: %3")
                             .arg(switches)
                             .arg(shortText(seenText(dialogs), 80), monitor.longestPhase())};
}

// Sets a limit's value and clicks its Apply on the Phrases page; the stall
// from the click until the result line changed and settled.
qint64 applyHistoryLimit(TscmMain &w, const char *prefix, int value, QString *result, qint64 *doneAfter)
{
    // Controls are found by prefix: "KeepNum" gives KeepNumCountEdit and KeepNumApplyBtn. Done
    // means the removed-count label changed to a non-empty text, or the history line changed.
    // doneAfter is -1 when neither happens within 900000 ms (15 minutes). Returns the stall, or -1
    // with result set when the controls are missing.
    auto *edit = w.findChild<TStdSpinEdit *>(QLatin1String(prefix) + QStringLiteral("CountEdit"));
    auto *apply = w.findChild<QPushButton *>(QLatin1String(prefix) + QStringLiteral("ApplyBtn"));
    auto *removed = w.findChild<QLabel *>(QStringLiteral("RemCountLbl"));
    auto *line = w.findChild<QLabel *>(QStringLiteral("HistoryStatLbl"));
    if (!edit || !apply) {
        *result = QStringLiteral("%1CountEdit/%1ApplyBtn not found").arg(QLatin1String(prefix));
        return -1;
    }
    edit->setPosition(value);
    // Texts before the click are the baseline for spotting the change.
    const QString removedBefore = removed ? removed->text() : QString();
    const QString lineBefore = line ? line->text() : QString();
    StallMonitor monitor;
    return measure(monitor, QStringLiteral("Apply"), [&] {
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(apply, Qt::LeftButton);
        const bool done = waitFor(
            [&] {
                return (removed && removed->text() != removedBefore && !removed->text().isEmpty())
                    || (line && line->text() != lineBefore);
            },
            900000);
        *doneAfter = done ? t.elapsed() : -1;
        // 3 s more, so a stall while the page settles after the change is still measured.
        pump(3000);
        *result = (removed ? removed->text() : QString()) + QStringLiteral(" / ") + (line ? line->text() : QString());
    });
}

// Three measurements in order: opening the page, the count Apply and the age Apply. The row's
// figure is the largest of the three, so a -1 from missing controls gives way to any measured
// value.
RowResult historyApply(Console &con, const Options &o)
{
    TscmMain &w = con.w();
    StallMonitor monitor;
    QString note;
    // Opening waits up to 120 s for the history line to show any text, then pumps 3 s more.
    const qint64 pageMs = measure(monitor, QStringLiteral("Phrases page opened"), [&] {
        clickPage(w, QStringLiteral("PhrasesTab"));
        auto *line = w.findChild<QLabel *>(QStringLiteral("HistoryStatLbl"));
        waitFor([line] { return line && !line->text().isEmpty(); }, 120000);
        pump(3000);
    });
    QString countResult;
    QString ageResult;
    qint64 countAfter = -1;
    qint64 ageAfter = -1;
    // Count: 15 of 20 entries per phrase stay; age: the last 5 days stay.
    const qint64 countMs = applyHistoryLimit(w, "KeepNum", 15, &countResult, &countAfter);
    const qint64 ageMs = applyHistoryLimit(w, "KeepDays", 5, &ageResult, &ageAfter);
    note = QStringLiteral("%1 entries; page opened %2 ms; count Apply %3 ms (done after %4 ms: %5); age Apply %6 ms "
                          "(done after %7 ms: %8)")
               .arg(o.historyEntries)
               .arg(pageMs)
               .arg(countMs)
               .arg(countAfter)
               .arg(shortText(countResult, 60))
               .arg(ageMs)
               .arg(ageAfter)
               .arg(shortText(ageResult, 60));
    return RowResult{qMax(pageMs, qMax(countMs, ageMs)), note};
}

// The first console, closed at the end of the block before the fill, only creates the embedded
// default and yields its phrases location and administrator login. The second console connects to
// the filled data.
RowResult rowHistoryFirebird(const Options &o)
{
    Dialogs dialogs;
    QString phrases;
    QString admin;
    QString password;
    {
        Console first;
        if (!activate(first.w(), 120000))
            return notMeasured(QStringLiteral("the embedded default did not connect: ") + seenText(dialogs));
        phrases = first.w().settings().PhrasesDBLocation;
        admin = first.w().settings().AdminUserName;
        password = first.w().settings().adminPassword();
    }
    QElapsedTimer fill;
    fill.start();
    try {
        DbConnection c;
        // There is no Server entry, so the phrases location is used as given.
        c.params() = ConnectionParams{{"DriverID", "FB"}, {"Database", phrases}, {"User_Name", admin},
                                      {"Password", password}};
        c.open();
        runScript(c, historyFill(dtFirebird, o.historyEntries));
        c.close();
    } catch (const std::exception &e) {
        return notMeasured(QStringLiteral("filling %1: %2").arg(phrases, QString::fromUtf8(e.what())));
    }
    // The fill time goes out as a line of its own, before the RESULT line.
    out(QStringLiteral("  filled %1 entries in %2 ms").arg(o.historyEntries).arg(fill.elapsed()));
    Console con;
    // The password is set before the second activation, so a login dialog can be answered.
    dialogs.password = password;
    if (!activate(con.w(), 120000))
        return notMeasured(QStringLiteral("did not connect again: ") + seenText(dialogs));
    RowResult r = historyApply(con, o);
    r.note = QStringLiteral("embedded Firebird; ") + r.note;
    return r;
}

// Besides the registry, it creates the shared client login and the phrases database through the
// console's own TAnyDBData routines, then fills the history as root.
RowResult rowHistoryMariaDb(const Options &o)
{
    PrivateMariaDb server;
    if (!server.start(o.work + QStringLiteral("/mariadb")))
        return notMeasured(server.error());
    if (!mariaAdmin(server))
        return notMeasured(QStringLiteral("cannot create the administrator login"));
    const QString phrases = QStringLiteral("zubphrases");
    try {
        mariaRegistry(server, QStringLiteral("zubbench"), 50);
        TAnyDBData dm;
        if (!dm.CreateUser(AdminUser, AdminPass, TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword(),
                           server.server(), false, true, dtMySQL))
            return notMeasured(QStringLiteral("shared client login: ") + dm.LastDBError());
        if (dm.CreatePhrasesDatabase(server.server() + u':' + phrases, TAnyDBData::PhrasesVersion, AdminUser,
                                     AdminPass, false, dtMySQL, true)
            != TAnyDBData::orOk)
            return notMeasured(QStringLiteral("phrases database: ") + dm.LastDBError());
        QElapsedTimer fill;
        fill.start();
        DbConnection c;
        c.params() = mariaParams(server, phrases);
        c.open();
        runScript(c, historyFill(dtMySQL, o.historyEntries));
        c.close();
        out(QStringLiteral("  filled %1 entries in %2 ms").arg(o.historyEntries).arg(fill.elapsed()));
    } catch (const std::exception &e) {
        return notMeasured(QStringLiteral("set-up: ") + QString::fromUtf8(e.what()));
    }
    Dialogs dialogs;
    dialogs.password = AdminPass;
    Console con;
    useMariaDb(con.w(), server, QStringLiteral("zubbench"), phrases);
    if (!activate(con.w(), 60000))
        return notMeasured(QStringLiteral("did not connect: ") + seenText(dialogs));
    RowResult r = historyApply(con, o);
    r.note = QStringLiteral("MariaDB; ") + r.note;
    return r;
}

// A file of o.installerMb MB (random bytes, repeated).
QString installerFile(const Options &o)
{
    // Writes installerMb copies of one 1 MiB random block, and before each copy sets byte i of the
    // block to the low 8 bits of i, so consecutive megabytes differ. The fixed seed 24 gives the
    // same file on every run, and 200 MB gives 209715200 bytes. An empty path means the file could
    // not be opened.
    const QString path = o.work + QStringLiteral("/client-setup.msi");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator gen(24);
    // Copies 4 bytes per generated number; the block size of 1 << 20 is a multiple of 4.
    for (int i = 0; i < block.size(); i += 4) {
        const quint32 v = gen.generate();
        std::memcpy(block.data() + i, &v, 4);
    }
    for (int i = 0; i < o.installerMb; ++i) {
        block[i % block.size()] = char(i);
        f.write(block);
    }
    return path;
}

// Online Updates page: "Upload installer..." with the file and a version;
// until the registry (read by a thread of its own) holds the installer.
RowResult uploadInstaller(Console &con, Dialogs &dialogs, const Options &o, const ConnectionParams &registry)
{
    // Answers the file dialog with the generated file and the version prompt with 19.0.1 through
    // Dialogs::special, then triggers the action. It waits until the registry's updates table
    // holds a row with version 19000001, which a watcher thread reads on a connection of its own.
    TscmMain &w = con.w();
    const QString path = installerFile(o);
    if (path.isEmpty())
        return notMeasured(QStringLiteral("cannot write the installer file"));
    if (!clickPage(w, QStringLiteral("OnlineUpdatesTab")))
        return notMeasured(QStringLiteral("no Online Updates tab"));
    // Looks the action up by object name first, then by its text number and English text.
    QAction *upload = w.findChild<QAction *>(QStringLiteral("UploadInstallerAct"));
    if (!upload)
        upload = actionByText(w, 114, QStringLiteral("Upload installer..."));
    if (!upload)
        return notMeasured(QStringLiteral("no UploadInstallerAct"));
    auto *status = w.findChild<QLabel *>(QStringLiteral("UpdateStatusLbl2"));
    bool fileChosen = false;
    // Returning true tells Dialogs the modal widget was handled; every other box falls through to
    // its default answers.
    dialogs.special = [&](QWidget *m) {
        if (auto *fd = qobject_cast<QFileDialog *>(m)) {
            fd->selectFile(path);
            static_cast<QDialog *>(fd)->accept(); // public there
            fileChosen = true;
            return true;
        }
        if (auto *in = qobject_cast<QInputDialog *>(m)) {
            in->setTextValue(QStringLiteral("19.0.1"));
            in->accept();
            return true;
        }
        return false;
    };
    dialogs.seen.clear();
    StallMonitor monitor;
    qint64 storedAfter = -1;
    const qint64 ms = measure(monitor, QStringLiteral("Upload installer"), [&] {
        QElapsedTimer t;
        t.start();
        PageSwitcher switcher(w, 1000);
        upload->trigger();
        monitor.setPhase(QStringLiteral("storing"));
        // The status names the stored version once the row is written (a
        // failure shows a box instead).
        std::atomic<bool> stored{false};
        std::atomic<bool> stop{false};
        QString watchError;
        // Polls every 250 ms on its own connection, so no connection is shared between threads. It
        // ends when the row is stored or stop is set, or on an exception, which is kept in
        // watchError. All three ways set stop, and the main thread's wait notices that.
        std::thread watcher([&] {
            try {
                DbConnection c;
                c.params() = registry;
                c.open();
                while (!stop && !stored) {
                    if (DbTestSql::integer(&c, QStringLiteral("SELECT COUNT(*) FROM updates WHERE version = 19000001")) > 0)
                        stored = true;
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(250));
                }
                c.close();
            } catch (const std::exception &e) {
                watchError = QString::fromUtf8(e.what());
            }
            stop = true;
        });
        // Waits up to 15 minutes for the row, the watcher ending, or any box (a failure shows
        // one). storedAfter stays -1 unless the row was actually seen.
        if (waitFor([&] { return stored || stop || !dialogs.seen.isEmpty(); }, 900000))
            storedAfter = stored ? t.elapsed() : -1;
        // stop is set before the join, so the watcher leaves its loop within one poll.
        stop = true;
        watcher.join();
        if (!watchError.isEmpty())
            out(QStringLiteral("  reading the registry: ") + watchError);
        pump(3000);
    });
    // The handler is cleared because it captures locals of this function by reference.
    dialogs.special = nullptr;
    return RowResult{ms, QStringLiteral("%1 MB; file chosen: %2; stored after %3 ms; status \"%4\"; boxes: %5; "
                                        "longest while: %6")
                             .arg(o.installerMb)
                             .arg(fileChosen ? QStringLiteral("yes") : QStringLiteral("no"))
                             .arg(storedAfter)
                             .arg(shortText(status ? status->text() : QString(), 60), seenText(dialogs),
                                  monitor.longestPhase())};
}

RowResult rowInstallerFirebird(const Options &o)
{
    Dialogs dialogs;
    Console con;
    if (!activate(con.w(), 120000))
        return notMeasured(QStringLiteral("the embedded default did not connect: ") + seenText(dialogs));
    const ConsoleSettings &s = con.w().settings();
    // The registry is the embedded default's licence database, opened directly with the console's
    // own administrator login.
    const ConnectionParams registry{{"DriverID", "FB"}, {"Database", s.LicenseDBLocation},
                                    {"User_Name", s.AdminUserName}, {"Password", s.adminPassword()}};
    RowResult r = uploadInstaller(con, dialogs, o, registry);
    r.note = QStringLiteral("embedded Firebird; ") + r.note;
    return r;
}

RowResult rowInstallerMariaDb(const Options &o)
{
    PrivateMariaDb server;
    // The packet limit is raised to 1G for the installer upload.
    if (!server.start(o.work + QStringLiteral("/mariadb"), {QStringLiteral("--max-allowed-packet=1G")}))
        return notMeasured(server.error());
    if (!mariaAdmin(server))
        return notMeasured(QStringLiteral("cannot create the administrator login"));
    try {
        mariaRegistry(server, QStringLiteral("zubbench"), 50);
    } catch (const std::exception &e) {
        return notMeasured(QStringLiteral("registry: ") + QString::fromUtf8(e.what()));
    }
    Dialogs dialogs;
    dialogs.password = AdminPass;
    Console con;
    useMariaDb(con.w(), server, QStringLiteral("zubbench"), QStringLiteral("zubphrases"));
    if (!activate(con.w(), 60000))
        return notMeasured(QStringLiteral("did not connect: ") + seenText(dialogs));
    RowResult r = uploadInstaller(con, dialogs, o, mariaParams(server, QStringLiteral("zubbench")));
    r.note = QStringLiteral("MariaDB; ") + r.note;
    return r;
}

// The configuration wizard from the embedded default to MariaDB behind a
// forwarder that delays every chunk by o.delayMs in each direction.
RowResult rowWizardSlow(const Options &o)
{
    PrivateMariaDb server;
    if (!server.start(o.work + QStringLiteral("/mariadb")))
        return notMeasured(server.error());
    QProcess proxy;
    // The forwarder script gets the target host, the port and the delay. The first line it prints,
    // read within 10 s, is the port to connect through.
    proxy.start(QStringLiteral("python3"), {o.sourceDir + QStringLiteral("/slow_proxy.py"), QStringLiteral("127.0.0.1"),
                                            QString::number(server.port()), QString::number(o.delayMs)});
    if (!proxy.waitForStarted() || !proxy.waitForReadyRead(10000))
        return notMeasured(QStringLiteral("the delaying forwarder did not start"));
    // A line that is not a number gives port 0.
    const quint16 slowPort = quint16(proxy.readLine().trimmed().toUInt());
    // Stops the forwarder on every return below: stdin is closed first, and it is killed if it has
    // not ended within 3 s. It is declared after proxy, so it runs before proxy is destroyed.
    struct ProxyEnd {
        QProcess &p;
        ~ProxyEnd()
        {
            p.closeWriteChannel();
            if (!p.waitForFinished(3000)) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    } proxyEnd{proxy};

    Dialogs dialogs;
    Console con;
    TscmMain &w = con.w();
    if (!activate(w, 120000))
        return notMeasured(QStringLiteral("the embedded default did not connect: ") + seenText(dialogs));
    if (!clickPage(w, QStringLiteral("PhrasesTab")))
        return notMeasured(QStringLiteral("no Phrases tab"));
    auto *configure = w.findChild<QPushButton *>(QStringLiteral("ConfigBtn"));
    if (!configure)
        return notMeasured(QStringLiteral("no ConfigBtn"));

    QString failure;
    QStringList lines;
    qint64 runMs = -1;
    bool finished = false;
    StallMonitor monitor;
    // Runs from a single-shot timer 300 ms after the Configure click and drives the wizard as a
    // user would. It picks the MySQL kind, enters root with an empty password and then the
    // administrator login when those pages come, fills the locations with the forwarder's port,
    // and clicks Next for the set-up run. Each early return records failure and, when a wizard
    // exists, rejects it so the Configure click can return.
    const auto steps = [&] {
        auto *wiz = w.findChild<TConfigWiz *>();
        if (!wiz) {
            failure = QStringLiteral("the wizard did not open");
            return;
        }
        const auto button = [wiz](const char *name) {
            return wiz->findChild<QAbstractButton *>(QLatin1String(name));
        };
        // Replaces a field's text by selecting everything and inserting, as typing over it would.
        // A missing field is skipped.
        const auto type = [wiz](const char *name, const QString &text) {
            if (auto *edit = wiz->findChild<QLineEdit *>(QLatin1String(name))) {
                edit->selectAll();
                edit->insert(text);
            }
        };
        // Each Next is followed by 200 ms of pumping, so the next page can appear before it is
        // checked.
        const auto next = [&] {
            if (QAbstractButton *b = button("NextBtn"))
                QTest::mouseClick(b, Qt::LeftButton);
            pump(200);
        };
        monitor.setPhase(QStringLiteral("wizard pages"));
        if (QAbstractButton *kind = button("KindMySQLRadio"))
            kind->click();
        else
            failure = QStringLiteral("no KindMySQLRadio");
        next();
        // The system and administrator pages are filled only if they come, in that order. Any page
        // other than Path after them ends the row.
        if (wiz->page() == TWizPage::Sys) {
            type("SysUsrEdit", QStringLiteral("root"));
            type("SysPwdEdit", QString());
            next();
        }
        if (wiz->page() == TWizPage::Admin) {
            type("UsrEdit", AdminUser);
            type("PwdEdit", AdminPass);
            next();
        }
        if (wiz->page() != TWizPage::Path) {
            if (failure.isEmpty())
                failure = QStringLiteral("the locations page did not come");
            wiz->reject();
            return;
        }
        type("HostEdit", QStringLiteral("127.0.0.1"));
        type("PortEdit", QString::number(slowPort));
        type("PhrasesPathEdit", QStringLiteral("zubphrases"));
        type("LicensePathEdit", QStringLiteral("zubregistry"));
        QElapsedTimer t;
        t.start();
        monitor.setPhase(QStringLiteral("set-up run"));
        next(); // the set-up run
        // The run counts as ended when the wizard closed, asks to try again, sits on the Work page
        // with Next enabled, or reached Finish, within 15 minutes.
        const bool done = waitFor(
            [&] {
                QAbstractButton *b = button("NextBtn");
                return !wiz->isVisible() || wiz->IsTryAgain()
                    || (wiz->page() == TWizPage::Work && b && b->isEnabled())
                    || wiz->page() == TWizPage::Finish;
            },
            900000);
        runMs = t.elapsed();
        // Log lines are kept even on failure; the last one goes into the note.
        if (auto *log = wiz->findChild<QListWidget *>(QStringLiteral("LogList"))) {
            for (int i = 0; i < log->count(); ++i)
                lines << log->item(i)->text();
        }
        if (!done || wiz->IsTryAgain()) {
            failure = done ? QStringLiteral("the run failed") : QStringLiteral("the run did not end in 15 min");
            wiz->reject();
            return;
        }
        finished = true;
        monitor.setPhase(QStringLiteral("wizard finished (Next, Finish)"));
        // Up to three Next clicks pass the remaining pages; a wizard still open after that is
        // rejected.
        for (int i = 0; i < 3 && wiz->isVisible(); ++i)
            next();
        if (wiz->isVisible())
            wiz->reject();
    };
    const qint64 ms = measure(monitor, QStringLiteral("wizard opened"), [&] {
        // The timer is set before the click, so the steps run even if the click returns only once
        // the wizard has closed.
        QTimer::singleShot(300, &w, steps);
        QTest::mouseClick(configure, Qt::LeftButton);
        monitor.setPhase(QStringLiteral("after the wizard"));
        pump(3000);
    });
    // UIEnabled after the wizard shows whether the console ended up connected. The failure text is
    // added only when the run did not finish.
    return RowResult{ms, QStringLiteral("forwarder delay %1 ms each way; run %2 ms%3; %4; last line \"%5\"; "
                                        "boxes: %6; longest while: %7")
                             .arg(o.delayMs)
                             .arg(runMs)
                             .arg(finished ? QString() : QStringLiteral(" (") + failure + u')')
                             .arg(w.UIEnabled() ? QStringLiteral("connected afterwards") : QStringLiteral("not connected afterwards"))
                             .arg(shortText(lines.value(lines.size() - 1), 50), seenText(dialogs),
                                  monitor.longestPhase())};
}

// The Clients page with o.users local accounts (nss_wrapper files, set up
// by main before the row starts).
RowResult rowUsers(const Options &o)
{
    // The variable is set by preloadDirectory before it restarts the process; without it there are
    // no generated accounts to list.
    if (!qEnvironmentVariableIsSet("NSS_WRAPPER_PASSWD"))
        return notMeasured(QStringLiteral("nss_wrapper not found at build time"));
    Dialogs dialogs;
    Console con;
    TscmMain &w = con.w();
    if (!activate(w, 120000))
        return notMeasured(QStringLiteral("the embedded default did not connect: ") + seenText(dialogs));
    // Accounts of the system get access: the page shows with Windows (OS)
    // authentication, which the tabs follow when the interface is enabled.
    w.settings().DoOsAuth = true;
    // setUIEnabled is called again so the tabs follow the changed authentication setting.
    w.setUIEnabled(true);
    pump(500);
    auto *names = w.findChild<QListWidget *>(QStringLiteral("NameList"));
    if (!names)
        return notMeasured(QStringLiteral("no NameList"));
    StallMonitor monitor;
    qint64 listedAfter = -1;
    int listed = 0;
    bool tab = false;
    QString domainChosen;
    const qint64 ms = measure(monitor, QStringLiteral("Clients tab clicked"), [&] {
        QElapsedTimer t;
        t.start();
        tab = clickPage(w, QStringLiteral("ClientsTab"));
        pump(500);
        // The domain box starts on "type by hand"; the first item is the
        // logon domain (the computer's own accounts): picked as from its list.
        if (auto *domain = w.findChild<QComboBox *>(QStringLiteral("DomainCombo"))) {
            monitor.setPhase(QStringLiteral("domain chosen"));
            // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so
            // the signal is emitted by hand as a pick from the list would.
            domain->setCurrentIndex(0);
            Q_EMIT domain->activated(0);
            domainChosen = domain->currentText() + QStringLiteral(" (of %1 items)").arg(domain->count());
        }
        monitor.setPhase(QStringLiteral("names arriving"));
        // Names count as listed once the list holds at least o.users entries, within 120 s.
        if (waitFor([&] { return names->count() >= o.users; }, 120000))
            listedAfter = t.elapsed();
        listed = names->count();
        pump(1000);
        // The search field may be a line edit itself or contain one. Keys are typed 80 ms apart,
        // and the five backspaces clear the five characters typed.
        if (QWidget *find = w.findChild<QWidget *>(QStringLiteral("usrFindEdit"))) {
            QLineEdit *edit = qobject_cast<QLineEdit *>(find);
            if (!edit)
                edit = find->findChild<QLineEdit *>();
            if (edit) {
                monitor.setPhase(QStringLiteral("typing a search"));
                edit->setFocus();
                QTest::keyClicks(edit, QStringLiteral("user1"), Qt::NoModifier, 80);
                pump(2000);
                monitor.setPhase(QStringLiteral("clearing the search"));
                for (int i = 0; i < 5; ++i)
                    QTest::keyClick(edit, Qt::Key_Backspace, Qt::NoModifier, 80);
                pump(2000);
            }
        }
        monitor.setPhase(QStringLiteral("selecting all names"));
        names->setFocus();
        // Ctrl+A in the list selects every name.
        QTest::keyClick(names, Qt::Key_A, Qt::ControlModifier);
        pump(1500);
    });
    if (!tab)
        return notMeasured(QStringLiteral("no Clients tab shown"));
    return RowResult{ms, QStringLiteral("%1 accounts; domain \"%6\": %2 names listed after %3 ms; boxes: %4; "
                                        "longest while: %5")
                             .arg(o.users)
                             .arg(listed)
                             .arg(listedAfter)
                             .arg(seenText(dialogs), monitor.longestPhase(), domainChosen)};
}

using Row = std::function<RowResult(const Options &)>;

// Maps each --row name to its function; the map is built on the first call.
const std::map<QString, Row> &rows()
{
    static const std::map<QString, Row> r{
        {QStringLiteral("mariadb-frozen"), rowMariaDbFrozen},
        {QStringLiteral("firebird-frozen"), rowFirebirdFrozen},
        {QStringLiteral("first-start"), rowFirstStart},
        {QStringLiteral("test-mail"), rowTestMail},
        {QStringLiteral("event-mail"), rowEventMail},
        {QStringLiteral("history-firebird"), rowHistoryFirebird},
        {QStringLiteral("history-mariadb"), rowHistoryMariaDb},
        {QStringLiteral("installer-firebird"), rowInstallerFirebird},
        {QStringLiteral("installer-mariadb"), rowInstallerMariaDb},
        {QStringLiteral("wizard-slow"), rowWizardSlow},
        {QStringLiteral("users"), rowUsers},
    };
    return r;
}

// The order run.sh prints them in.
const QStringList RowOrder{QStringLiteral("mariadb-frozen"),     QStringLiteral("firebird-frozen"),
                           QStringLiteral("first-start"),        QStringLiteral("test-mail"),
                           QStringLiteral("event-mail"),         QStringLiteral("history-firebird"),
                           QStringLiteral("history-mariadb"),    QStringLiteral("installer-firebird"),
                           QStringLiteral("installer-mariadb"),  QStringLiteral("wizard-slow"),
                           QStringLiteral("users")};

// A profile of the row's own: HOME and the XDG folders under work.
void freshProfile(const QString &work)
{
    // Every per-user folder the program might write to lies under work, so each row starts from an
    // empty profile and leaves nothing outside it.
    const QString home = work + QStringLiteral("/home");
    const QString runtime = work + QStringLiteral("/runtime");
    for (const QString &dir : {home, runtime, home + QStringLiteral("/.config"), home + QStringLiteral("/.local/share"),
                               home + QStringLiteral("/.cache"), home + QStringLiteral("/Desktop"),
                               runtime + QStringLiteral("/firebird")})
        QDir().mkpath(dir);
    // The XDG base directory rules require XDG_RUNTIME_DIR to be accessible by its owner only.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    // System configuration folders point inside work too, so settings looked up there come only
    // from work.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(work + QStringLiteral("/xdg")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // As the program does: the embedded engine's lock files in a folder of
    // the user's own.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(runtime + QStringLiteral("/firebird")));
}

// The users row runs with nss_wrapper preloaded over passwd and group files
// with that many accounts: this process starts itself again so.
void preloadDirectory(char **argv, const QString &row, int users)
{
#ifdef ZUB_NSS_WRAPPER
    // Only the users row needs the wrapper. The restarted process finds NSS_WRAPPER_PASSWD set and
    // returns here, which keeps the restart from repeating.
    if (row != QLatin1String("users") || qEnvironmentVariableIsSet("NSS_WRAPPER_PASSWD"))
        return;
    // The folder name carries this pid, which execv keeps, and main removes the folder by its
    // prefix at the end.
    const QString dir = QStringLiteral("/tmp/zub-bench-nss-%1").arg(getpid());
    QDir().mkpath(dir);
    QFile passwd(dir + QStringLiteral("/passwd"));
    QFile group(dir + QStringLiteral("/group"));
    if (!passwd.open(QIODevice::WriteOnly) || !group.open(QIODevice::WriteOnly))
        return;
    passwd.write(QStringLiteral("root:x:0:0:root:/root:/bin/sh\n").toUtf8());
    // Accounts user1 to userN get uids from 10001, all in group 10000: 20000 users end at uid
    // 30000.
    for (int i = 1; i <= users; ++i)
        passwd.write(QStringLiteral("user%1:x:%2:10000:User %1:/home/user%1:/bin/sh\n").arg(i).arg(10000 + i).toUtf8());
    group.write("root:x:0:\nstaff:x:10000:\nwheel:x:10001:user1\n");
    passwd.close();
    group.close();
    qputenv("NSS_WRAPPER_PASSWD", QFile::encodeName(passwd.fileName()));
    qputenv("NSS_WRAPPER_GROUP", QFile::encodeName(group.fileName()));
    // The wrapper goes first in LD_PRELOAD, ahead of any preload already set.
    QByteArray preload = ZUB_NSS_WRAPPER;
    if (qEnvironmentVariableIsSet("LD_PRELOAD"))
        preload += ' ' + qgetenv("LD_PRELOAD");
    qputenv("LD_PRELOAD", preload);
    // execv on the running binary replaces this process with the same arguments and the new
    // environment. If it fails, the function returns and main goes on in this process.
    execv("/proc/self/exe", argv);
#else
    Q_UNUSED(argv);
    Q_UNUSED(row);
    Q_UNUSED(users);
#endif
}

// Reads an option before any Qt object exists, and only in the form "--row NAME". "--row=NAME" is
// not seen here, and a name given as the last argument has no value.
QString argValue(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return QString();
}

} // namespace

// The row and the account count are read by hand first, because preloadDirectory may restart the
// process before anything else is set up.
int main(int argc, char *argv[])
{
    const QString row = argValue(argc, argv, "--row");
    const QString users = argValue(argc, argv, "--users");
    preloadDirectory(argv, row, users.isEmpty() ? 20000 : users.toInt());

    // With ZUB_BENCH_DIR set and a row given, work is ZUB_BENCH_DIR/row; otherwise it is a
    // pid-named folder under /tmp. Either way it is emptied first.
    const QString work = qEnvironmentVariableIsSet("ZUB_BENCH_DIR") && !row.isEmpty()
        ? qEnvironmentVariable("ZUB_BENCH_DIR") + QStringLiteral("/") + row
        : QStringLiteral("/tmp/zub-bench-responsiveness-%1").arg(getpid());
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    // The profile environment is set before the application object is created, so the application
    // starts with the new HOME and XDG paths.
    freshProfile(work);

    ConsoleApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zubvantry"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowOpt(QStringLiteral("row"), QStringLiteral("The row to run."), QStringLiteral("name"));
    const QCommandLineOption listOpt(QStringLiteral("list"), QStringLiteral("Lists the rows."));
    const QCommandLineOption freezeOpt(QStringLiteral("freeze-s"), QStringLiteral("Seconds a server stays frozen."),
                                       QStringLiteral("s"), QStringLiteral("15"));
    const QCommandLineOption historyOpt(QStringLiteral("history-entries"), QStringLiteral("History entries."),
                                        QStringLiteral("n"), QStringLiteral("1000000"));
    const QCommandLineOption installerOpt(QStringLiteral("installer-mb"), QStringLiteral("Installer size in MB."),
                                          QStringLiteral("mb"), QStringLiteral("200"));
    const QCommandLineOption usersOpt(QStringLiteral("users"), QStringLiteral("Accounts in the directory."),
                                      QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption delayOpt(QStringLiteral("delay-ms"), QStringLiteral("Forwarder delay each way."),
                                      QStringLiteral("ms"), QStringLiteral("50"));
    const QCommandLineOption keepOpt(QStringLiteral("keep"), QStringLiteral("Keep the row's folder."));
    parser.addOptions({rowOpt, listOpt, freezeOpt, historyOpt, installerOpt, usersOpt, delayOpt, keepOpt});
    parser.process(app);
    // --list prints the names in RowOrder and removes the work folder that was just made.
    if (parser.isSet(listOpt)) {
        for (const QString &name : RowOrder)
            out(name);
        QDir(work).removeRecursively();
        return 0;
    }
    const auto found = rows().find(parser.value(rowOpt));
    // An unknown or missing row prints the valid names to stderr and exits with 2.
    if (found == rows().end()) {
        std::fprintf(stderr, "--row: one of %s\n", qPrintable(RowOrder.join(u' ')));
        QDir(work).removeRecursively();
        return 2;
    }
    Options o;
    // Values come from the parser, where a value that is not a number gives 0.
    o.freezeS = parser.value(freezeOpt).toInt();
    o.historyEntries = parser.value(historyOpt).toInt();
    o.installerMb = parser.value(installerOpt).toInt();
    o.users = parser.value(usersOpt).toInt();
    o.delayMs = parser.value(delayOpt).toInt();
    o.work = work;
    o.sourceDir = QStringLiteral(ZUB_BENCH_SOURCE_DIR);

    DatabaseEngines::prepare();
    // As the console sets itself up (console/main.cpp): database calls of
    // the window's thread run on the gate's worker.
    BusyWaiter busyWaiter;
    busyWaiter.install();
    TFTLanguage::instance().setSource(o.sourceDir + QStringLiteral("/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);

    RowResult r;
    // A row that throws becomes a not-measured result, so it still yields a RESULT line.
    try {
        r = found->second(o);
    } catch (const std::exception &e) {
        r = notMeasured(QStringLiteral("the row failed: ") + QString::fromUtf8(e.what()));
    }
    DatabaseEngines::shutdown();
    // The note is simplified so the RESULT line stays a single tab-separated line.
    const QString ms = r.stallMs < 0 ? QStringLiteral("n/a") : QString::number(r.stallMs);
    out(QStringLiteral("RESULT\t%1\t%2\t%3").arg(found->first, ms, r.note.simplified()));
    if (!parser.isSet(keepOpt))
        QDir(work).removeRecursively();
    const QString nss = qEnvironmentVariable("NSS_WRAPPER_PASSWD");
    // The nss_wrapper folder is recognised by its prefix, so only a folder made by
    // preloadDirectory is removed, and it is removed even with --keep.
    if (nss.startsWith(QLatin1String("/tmp/zub-bench-nss-")))
        QDir(QFileInfo(nss).absolutePath()).removeRecursively();
    return 0;
}
