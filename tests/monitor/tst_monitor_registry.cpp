// The Monitor page against a real client registry database, created with the
// console's own schema script, while another connection changes the rows as
// clients and other consoles do. Built once per engine (ZUB_MONITOR_BACKEND:
// 0 Firebird test server, 3 MariaDB test server; with ZUB_MONITOR_EMBEDDED the
// Firebird file is opened in-process, as the console's embedded default does).

#include "../TestServers.h"
#include "AnyDBDataU.h"
#include "ClientFilterModel.h"
#include "ClientGrid.h"
#include "ClientGridHeader.h"
#include "ClientListModel.h"
#include "ColumnTypes.h"
#include "ConsoleSettings.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "FTLanguage.h"
#include "../db/DbTestSql.h"
#include "MonitorPage.h"
#include "RegistryDatabase.h"
#include "SqlUtils.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// ZUB_MONITOR_BACKEND is turned into the driver enum at compile time, so each build compares
// against one engine, and every "Backend == dtFirebird" choice below is fixed for the whole run.
constexpr TDriverType Backend = TDriverType(ZUB_MONITOR_BACKEND);
#ifdef ZUB_MONITOR_EMBEDDED
// Embedded only decides how initTestCase creates the Firebird file: in a temporary directory
// rather than on the test server. The later branches still follow Backend alone.
constexpr bool Embedded = true;
#else
constexpr bool Embedded = false;
#endif

using DbTestSql::exec;

// -999 when there is no row, so that a vanished row never passes for 0.
qint64 integer(DbConnection *c, const QString &sql)
{
    const QVariant v = DbTestSql::scalar(c, sql);
    // The result is -999 when no row comes back. A SELECT of a deleted client's column therefore
    // gives -999 rather than 0, while a COUNT(*) always returns a row and gives a real 0.
    return v.isNull() ? -999 : v.toLongLong();
}

// The page with its boxes answered by the test.
class TestPage : public MonitorPage
{
public:
    using MonitorPage::MonitorPage;
    // Waits until every read asked for has been applied.
    bool settle() { return QTest::qWaitFor([this] { return !readsPending(); }, 20000); }
    // This is the reply to every question, both the plain yes/no and the one with a
    // don't-show-again box. Tests set it before triggering an action.
    bool answerYes = true;
    // These are the text ids of the questions, in the order they were put. A test can then compare
    // against a list such as {421} to prove that exactly one question came up, and which one.
    QList<int> asked;
    // These are the text ids of messages that needed no answer. masterKeepsWriteAccess expects
    // none when a master's write right is refused.
    QList<int> shown;

protected:
    bool askYesNo(int captionId, int textId, QMessageBox::Icon) override
    {
        Q_UNUSED(captionId);
        asked << textId;
        return answerYes;
    }
    void showBox(int captionId, int textId, QMessageBox::Icon) override
    {
        Q_UNUSED(captionId);
        shown << textId;
    }
    bool askWithDontShowAgain(int, int textId, int, bool *dontShowAgain) override
    {
        // This is recorded in the same list as plain questions. The box is reported as unticked.
        asked << textId;
        *dontShowAgain = false;
        return answerYes;
    }
};

} // namespace

// QtTest calls init before every test function, so each test starts from the same three client
// rows and reset options. initTestCase and cleanupTestCase run once, around all of them.
class TestMonitorRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void refreshFollowsOtherConnection();
    void blockWritesBlockedAndDropsConnection();
    void removeWithBlockQuestion();
    void masterKeepsWriteAccess();
    void rightChangeAndHeaderDefault();
    void firebirdEventRefreshes();
    void rightsRepairNeverOffered();
    void masterAndConfigurationPush();
    void lateAnswersDoNotUndoChanges();

private:
    // This returns the data module's result for opening the registry. connectedPage treats
    // anything but 0 as failure.
    int open(TAnyDBData &dm);
    std::unique_ptr<TestPage> makePage(TAnyDBData &dm, bool doBlock = false);
    // A page made before the module opens the registry (so it follows the
    // module's events), enabled and loaded; null when the registry did not open.
    std::unique_ptr<TestPage> connectedPage(TAnyDBData &dm, bool doBlock = false);
    // The lookup goes through the other connection, so it sees rows that connection just wrote. A
    // missing client gives -999, cast to int.
    int uidOf(const QString &comp);

    // m_file is the Firebird database file, or the MariaDB database name. m_location joins it with
    // the host, the form open() passes to the module.
    QString m_location, m_user, m_password, m_file, m_host;
    // The temporary directory holds the embedded database file. Keeping it here keeps that file
    // until the test object is destroyed, since QTemporaryDir removes its directory on
    // destruction.
    std::unique_ptr<QTemporaryDir> m_embeddedDir;
    RegistryDatabase::FirebirdRegistry m_firebird;
    // Only MariaDB's connection is owned here. The Firebird connection comes from m_firebird,
    // which is why m_other is a plain pointer.
    std::unique_ptr<DbConnection> m_mariaDb;
    DbConnection *m_other = nullptr; // the clients and other consoles
    // One settings object is shared by every page created in the run.
    ConsoleSettings m_settings;
};

void TestMonitorRegistry::initTestCase()
{
    // The console's own language file is loaded, so the expected strings built with TranslateStr
    // match what the page displays.
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);

    if (Embedded) {
        m_embeddedDir = std::make_unique<QTemporaryDir>();
        // With no host set, m_location becomes the bare file path and the module opens the file
        // in-process.
        m_firebird.createEmbedded(m_embeddedDir->filePath(QStringLiteral("registry.fdb")));
    } else if (Backend == dtFirebird) {
        // A non-empty return is the reason the test server cannot be used. The whole test case is
        // then skipped instead of failing.
        const QString missing = m_firebird.createOnServer(QStringLiteral("monitor"));
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }
    // Both Firebird paths, embedded and server, then take the connection details from the same
    // accessors.
    if (Backend == dtFirebird) {
        m_other = m_firebird.connection();
        m_host = m_firebird.host();
        m_user = m_firebird.user();
        m_password = m_firebird.password();
        m_file = m_firebird.file();
    } else {
        const auto server = TestServers::mariaDb();
        if (!server)
            QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
        m_user = server->user;
        m_password = server->password;
        m_host = server->server();
        // The database name carries the process id, so two runs against the same MariaDB server
        // use separate databases.
        m_file = QStringLiteral("zubmonitor_%1").arg(QCoreApplication::applicationPid());
        m_mariaDb = std::make_unique<DbConnection>();
        m_mariaDb->params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", m_host}, {"Database", m_file},
                                               {"User_Name", m_user}, {"Password", m_password}};
        // The console's schema comes first, then the options row, because init updates that row
        // and expects it to exist.
        RegistryDatabase::createMariaDb(*m_mariaDb);
        RegistryDatabase::insertOptions(*m_mariaDb);
        m_other = m_mariaDb.get();
    }
    QVERIFY(m_other->connected());
    // For example, host h and file f give "h:f", while the embedded case with no host gives the
    // file path alone.
    m_location = m_host.isEmpty() ? m_file : m_host + ':' + m_file;
}

void TestMonitorRegistry::cleanupTestCase()
{
    // drop is called on every backend. Only the MariaDB database needs the extra work below.
    m_firebird.drop();
    if (!m_mariaDb)
        return;
    if (m_mariaDb->connected()) {
        // A failing DROP is swallowed so that the connection is still closed and released
        // afterwards.
        try {
            exec(m_mariaDb.get(), {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_file)});
        } catch (...) {
        }
    }
    m_mariaDb->close();
    m_mariaDb.reset();
}

void TestMonitorRegistry::init()
{
    // Three clients: PC1 connected, PC2 never connected, PC3 the master.
    const QString user = Backend == dtFirebird ? QStringLiteral("\"user\"") : QStringLiteral("`user`");
    // extra and values append a column and its value to the insert. For example, insert("PC3", ",
    // ismaster", ", -1") also sets ismaster to -1. Every client starts with canwrite and canconfig
    // at 0.
    auto insert = [&](const char *comp, const char *extra, const char *values) {
        return QStringLiteral("INSERT INTO users (domain, comp, %1, ver, canwrite, canconfig%2) "
                              "VALUES ('OFFICE', '%3', 'anna', 18000003, 0, 0%4)")
            .arg(user, QLatin1String(extra), QLatin1String(comp), QLatin1String(values));
    };
    // The options are reset to no master and the push off. The defaults for new clients are write
    // and config on (-1) and private off (0), which is what rightChangeAndHeaderDefault reads from
    // the header.
    exec(m_other, {QStringLiteral("UPDATE options SET masteruser = NULL, globalcfg = 0, defwrite = -1, "
                                        "defconfig = -1, defprivate = 0"),
                         QStringLiteral("DELETE FROM cons"), QStringLiteral("DELETE FROM users"),
                         insert("PC1", "", ""), insert("PC2", "", ""),
                         insert("PC3", ", ismaster", ", -1")});
    // This is a second batch because uidOf("PC1") is evaluated while the list is built, before
    // this exec runs, and it can only find PC1 once the first batch has inserted it. Here PC3
    // receives the master's rights and PC1 becomes connected.
    exec(m_other, {QStringLiteral("UPDATE users SET canwrite = -1, canconfig = -1 WHERE comp = 'PC3'"),
                         QStringLiteral("INSERT INTO cons (uid, connected) VALUES (%1, -1)").arg(uidOf("PC1"))});
}

int TestMonitorRegistry::uidOf(const QString &comp)
{
    return int(integer(m_other, QStringLiteral("SELECT uid FROM users WHERE comp = '%1'").arg(comp)));
}

int TestMonitorRegistry::open(TAnyDBData &dm)
{
    // The module opens the registry as the console would, on the engine given by Backend, at the
    // location built in initTestCase.
    return dm.OpenLicenseDatabase(m_location, TAnyDBData::LicenseVersion, m_user, m_password,
                                  FirebirdAdminRole, false, Backend, false, false);
}

std::unique_ptr<TestPage> TestMonitorRegistry::makePage(TAnyDBData &dm, bool doBlock)
{
    // doBlock is passed straight to the page. The tests that block or remove clients pass true,
    // and blockWritesBlockedAndDropsConnection expects BlockAct visible then.
    auto page = std::make_unique<TestPage>(&dm, &m_settings, doBlock);
    page->resize(800, 400);
    page->show();
    return page;
}

std::unique_ptr<TestPage> TestMonitorRegistry::connectedPage(TAnyDBData &dm, bool doBlock)
{
    auto page = makePage(dm, doBlock);
    // An open failure returns null, so the caller's QVERIFY(page) fails the test.
    if (open(dm) != 0)
        return nullptr;
    // The page is enabled before loadClients, then settle waits up to 20 s for the read. A timeout
    // also yields null rather than a half-loaded page.
    page->setUiEnabled(true);
    page->loadClients();
    return page->settle() ? std::move(page) : nullptr;
}

void TestMonitorRegistry::refreshFollowsOtherConnection()
{
    TAnyDBData dm;
    auto page = connectedPage(dm);
    QVERIFY(page);
    ClientListModel *model = page->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(page->clientCount(), 3);

    const int pc1 = uidOf("PC1");
    const int pc2 = uidOf("PC2");
    page->grid()->selectUid(pc1);
    // PC1 has a cons row with connected = -1, so its status cell shows language text 41.
    const QString status = model->data(model->index(model->rowOfUid(pc1), ColumnTypes::Status), Qt::DisplayRole)
                               .toString();
    QCOMPARE(status, TFTLanguage::instance().TranslateStr(41));

    const QString user = Backend == dtFirebird ? QStringLiteral("\"user\"") : QStringLiteral("`user`");
    // In one batch the other connection adds PC4, deletes PC2 and disconnects PC1, as clients and
    // other consoles would.
    exec(m_other, {QStringLiteral("INSERT INTO users (domain, comp, %1, ver) VALUES ('OFFICE', 'PC4', 'ben', "
                                        "18000003)").arg(user),
                         QStringLiteral("DELETE FROM users WHERE uid = %1").arg(pc2),
                         QStringLiteral("UPDATE cons SET connected = 0 WHERE uid = %1").arg(pc1)});
    // The refresh is asked for explicitly, since MariaDB has no database events to trigger one.
    page->refreshClients();
    QVERIFY(page->settle());

    // The row count is still 3: one client was added and one removed. PC1's row is updated in
    // place, and its selection is kept by uid across the refresh.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->rowOfUid(pc2), -1);
    QVERIFY(model->rowOfUid(uidOf("PC4")) >= 0);
    QVERIFY(!model->recordByUid(pc1)->Connected);
    QCOMPARE(page->grid()->selectedUids(), QList<int>{pc1});
    QCOMPARE(page->clientCount(), 3);
}

void TestMonitorRegistry::blockWritesBlockedAndDropsConnection()
{
    TAnyDBData dm;
    auto page = connectedPage(dm, true);
    QVERIFY(page);
    const int pc1 = uidOf("PC1");
    page->grid()->selectUid(pc1);
    // BlockAct is only expected here because the page was made with doBlock set to true.
    QVERIFY(page->BlockAct->isVisible());
    QVERIFY(page->BlockAct->isEnabled());
    QVERIFY(!page->UnblockAct->isEnabled());
    // The assertions follow trigger() directly, so the block is already written by the time
    // trigger returns.
    page->BlockAct->trigger();

    QCOMPARE(integer(m_other, QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(pc1)), -1);
    // Blocking also deletes the client's cons row, which is how the connection is dropped. The
    // status then shows text 44.
    QCOMPARE(integer(m_other, QStringLiteral("SELECT COUNT(*) FROM cons WHERE uid = %1").arg(pc1)), 0);
    ClientListModel *model = page->model();
    QCOMPARE(model->data(model->index(model->rowOfUid(pc1), ColumnTypes::Status), Qt::DisplayRole).toString(),
             TFTLanguage::instance().TranslateStr(44));
    QVERIFY(!page->BlockAct->isEnabled());
    QVERIFY(page->UnblockAct->isEnabled());

    // The actions swap their enabled states after a block, and unblocking writes blocked back to
    // 0.
    page->UnblockAct->trigger();
    QCOMPARE(integer(m_other, QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(pc1)), 0);
}

void TestMonitorRegistry::removeWithBlockQuestion()
{
    TAnyDBData dm;
    auto page = connectedPage(dm, true);
    QVERIFY(page);
    const int pc1 = uidOf("PC1");
    const int pc2 = uidOf("PC2");
    page->grid()->selectUid(pc1);
    // The second argument adds PC2 to the selection instead of replacing PC1.
    page->grid()->selectUid(pc2, true);
    page->answerYes = true;
    // Only PC1 is connected, so the single question (421) is whether to block it. With answerYes
    // set, PC1 is blocked and kept, while PC2 is deleted outright.
    page->RemoveAct->trigger();

    // The connected client is blocked and stays; the other is gone.
    QCOMPARE(page->asked, QList<int>{421});
    QCOMPARE(integer(m_other, QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(pc1)), -1);
    QCOMPARE(integer(m_other, QStringLiteral("SELECT COUNT(*) FROM users WHERE uid = %1").arg(pc2)), 0);
    QVERIFY(page->model()->rowOfUid(pc1) >= 0);
    QCOMPARE(page->model()->rowOfUid(pc2), -1);
    QCOMPARE(page->clientCount(), 2);
}

void TestMonitorRegistry::masterKeepsWriteAccess()
{
    TAnyDBData dm;
    auto page = connectedPage(dm);
    QVERIFY(page);
    const int pc3 = uidOf("PC3");
    QAbstractItemModel *view = page->grid()->model();
    // The grid shows a filter model, so the source index is mapped before setData, and a source
    // row number would not be valid in the view.
    const QModelIndex w = page->grid()->filterModel()->mapFromSource(
        page->model()->index(page->model()->rowOfUid(pc3), ColumnTypes::Write));
    QCOMPARE(w.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // setData reports success, yet the box stays checked and the database keeps -1. The master's
    // write right cannot be taken away, and no message box is shown for it.
    QVERIFY(view->setData(w, Qt::Unchecked, Qt::CheckStateRole));

    QCOMPARE(w.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(integer(m_other, QStringLiteral("SELECT canwrite FROM users WHERE uid = %1").arg(pc3)), -1);
    QVERIFY(page->shown.isEmpty());
}

void TestMonitorRegistry::rightChangeAndHeaderDefault()
{
    TAnyDBData dm;
    auto page = connectedPage(dm);
    QVERIFY(page);
    const int pc2 = uidOf("PC2");
    ClientListModel *model = page->model();
    // The header defaults mirror the options that init wrote: defconfig -1 shows as true,
    // defprivate 0 as false.
    QCOMPARE(model->headerDefault(ColumnTypes::Config), true);
    QCOMPARE(model->headerDefault(ColumnTypes::Private), false);

    // The tick is set on the model directly. It is written through to the registry and to the
    // cached record.
    QVERIFY(model->setData(model->index(model->rowOfUid(pc2), ColumnTypes::Private), Qt::Checked,
                           Qt::CheckStateRole));
    QCOMPARE(integer(m_other, QStringLiteral("SELECT privatefolderactive FROM users WHERE uid = %1").arg(pc2)),
             -1);
    QVERIFY(model->recordByUid(pc2)->PrivateActive);

    // Unticking the header "C": the default for new clients; rows keep their boxes.
    Q_EMIT page->grid()->gridHeader()->defaultToggled(ColumnTypes::Config, false);
    QCOMPARE(integer(m_other, QStringLiteral("SELECT defconfig FROM options")), 0);
    QCOMPARE(model->headerData(ColumnTypes::Config, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(model->recordByUid(uidOf("PC3"))->CanConfig);
}

void TestMonitorRegistry::firebirdEventRefreshes()
{
    if (Backend != dtFirebird)
        QSKIP("database events are a Firebird path");
    TAnyDBData dm;
    auto page = connectedPage(dm);
    QVERIFY(page);
    QCOMPARE(page->model()->rowCount(), 3);
    // The insert and the event are posted together. The page's row count then rises with no
    // refresh call, so the event alone drives the reload. QTRY_COMPARE polls for up to 5 s.
    exec(m_other, {QStringLiteral("INSERT INTO users (domain, comp, \"user\") VALUES ('OFFICE', 'PC5', 'eve')"),
                         QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE1'; END")});
    QTRY_COMPARE(page->model()->rowCount(), 4);

    // An event while an action must not be interrupted is not lost: the
    // refresh follows once the action is over.
    bool busy = true;
    // While the guard returns true, a refresh brought by an event is held back rather than
    // dropped.
    page->setRefreshGuard([&busy] { return busy; });
    exec(m_other, {QStringLiteral("INSERT INTO users (domain, comp, \"user\") VALUES ('OFFICE', 'PC6', 'finn')"),
                         QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE1'; END")});
    // A one-second wait shows that the event did not reload the page while busy.
    QTest::qWait(1000);
    QCOMPARE(page->model()->rowCount(), 4);
    busy = false;
    // No second event is posted, so the count reaching 5 proves that the held-back refresh ran
    // once the guard cleared.
    QTRY_COMPARE(page->model()->rowCount(), 5);
    dm.DoResetAll();
}

void TestMonitorRegistry::rightsRepairNeverOffered()
{
    // The repair grants a SQL Server right: these engines have nothing to
    // repair, even when a client reports a missing right.
    TAnyDBData dm;
    auto page = connectedPage(dm);
    QVERIFY(page);
    int repairs = 0;
    // The repair callback counts its calls and reports success. The empty identity key hook claims
    // the condition that would make a repair look needed.
    page->setRightsRepair([&repairs] { return ++repairs > 0; });
    page->setEmptyIdentityKey([] { return true; });
    // extrainfo = 1 is the report of a missing right. Two refreshes give the page a second chance
    // to offer the repair, and neither may ask.
    exec(m_other, {QStringLiteral("UPDATE users SET extrainfo = 1 WHERE comp = 'PC2'")});
    page->refreshClients();
    QVERIFY(page->settle());
    page->refreshClients();
    QVERIFY(page->settle());
    QVERIFY(page->asked.isEmpty());
    QCOMPARE(repairs, 0);
    // The report does reach the model, so the missing offer is not down to the value being lost.
    QVERIFY(page->model()->recordByUid(uidOf("PC2"))->LastStateInfo == 1);
}

void TestMonitorRegistry::masterAndConfigurationPush()
{
    TAnyDBData dm;
    auto page = connectedPage(dm);
    QVERIFY(page);
    ClientListModel *model = page->model();
    const int pc2 = uidOf("PC2");
    const int pc3 = uidOf("PC3");

    // PC2 becomes a master: the rights follow, its row turns bold.
    page->grid()->selectUid(pc2);
    // Making PC2 a master also writes canconfig -1, and its name cell turns bold through the font
    // role.
    page->SetMasterAct->trigger();
    QCOMPARE(integer(m_other, QStringLiteral("SELECT ismaster FROM users WHERE uid = %1").arg(pc2)), -1);
    QCOMPARE(integer(m_other, QStringLiteral("SELECT canconfig FROM users WHERE uid = %1").arg(pc2)), -1);
    const QModelIndex name = model->index(model->rowOfUid(pc2), ColumnTypes::Client);
    QVERIFY(name.data(Qt::FontRole).value<QFont>().bold());

    // The push on for the master PC3 (confirmed), then off again.
    page->grid()->selectUid(pc3);
    // Action states are recomputed explicitly after the selection, before GlobalCfgAct's enabled
    // state is read.
    page->updateActionStates();
    QVERIFY(page->GlobalCfgAct->isEnabled());
    page->GlobalCfgAct->trigger();
    // Switching the push on asks once (449). On yes, RootUID, masteruser and globalcfg = -1 all
    // name PC3, and its name is drawn green (0, 128, 0).
    QCOMPARE(page->asked, QList<int>{449});
    QCOMPARE(model->list().RootUID, pc3);
    QCOMPARE(integer(m_other, QStringLiteral("SELECT masteruser FROM options")), pc3);
    QCOMPARE(integer(m_other, QStringLiteral("SELECT globalcfg FROM options")), -1);
    const QModelIndex master = model->index(model->rowOfUid(pc3), ColumnTypes::Client);
    QCOMPARE(master.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 128, 0));

    page->grid()->selectUid(pc3);
    // The same action switches the push off again, this time without a question. RootUID goes back
    // to -1 and the green foreground is removed. PC3 stays bold because it is still a master.
    page->GlobalCfgAct->trigger();
    QCOMPARE(page->asked, QList<int>{449}); // no question when switching off
    QCOMPARE(model->list().RootUID, -1);
    QCOMPARE(integer(m_other, QStringLiteral("SELECT globalcfg FROM options")), 0);
    QVERIFY(master.data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!master.data(Qt::ForegroundRole).isValid());
}

void TestMonitorRegistry::lateAnswersDoNotUndoChanges()
{
    TAnyDBData dm;
    auto page = connectedPage(dm, true);
    QVERIFY(page);
    const int pc2 = uidOf("PC2");

    // A refresh read before the removal answers after it: the removed client
    // must not come back.
    page->refreshClients();
    // Sleeping blocks the event loop, so the refresh's result is queued but not yet applied when
    // the removal runs. settle then delivers it.
    QThread::msleep(500); // the read ends; its answer waits in the event queue
    page->grid()->selectUid(pc2);
    page->RemoveAct->trigger();
    QVERIFY(page->settle());
    QCOMPARE(page->model()->rowOfUid(pc2), -1);
    // Two rows remain, PC1 and PC3. The queued refresh result, read before the delete, did not
    // bring PC2 back.
    QCOMPARE(page->model()->rowCount(), 2);

    // A load asked for while a refresh answer is on its way lists each
    // client once.
    page->refreshClients();
    QThread::msleep(500);
    // A full load is requested while the refresh result is still queued. Both then apply, and the
    // count of 2 shows that no client was listed twice.
    page->loadClients();
    QVERIFY(page->settle());
    QCOMPARE(page->model()->rowCount(), 2);
}

// QTEST_MAIN builds a full application, which the widget-based page needs.
QTEST_MAIN(TestMonitorRegistry)
#include "tst_monitor_registry.moc"
