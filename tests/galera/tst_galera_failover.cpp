// Fail-over on the Galera cluster: the console reaches node 2 through a
// virtual address (a TCP forwarder); node 2 dies and the address moves to
// node 3. The console shows that it lost the connection, reconnects through
// the same address on its own, and its next block and unblock land.

#include "AnyDBDataU.h"
#include "ConnectionSupervisor.h"
#include "ConsoleAssembly.h"
#include "ConsoleFixture.h"
#include "FTLanguage.h"
#include "GaleraNodes.h"
#include "MonitorPage.h"
#include "ClientListModel.h"
#include "TcpGate.h"
#include "TscmMain.h"
#include "../db/DbTestSql.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using DbTestSql::exec;
using DbTestSql::integer;

namespace {
const QString AdminUser = QStringLiteral("zubgal_admin");
const QString AdminPass = QStringLiteral("Gal-pass-7");
} // namespace

class TestGaleraFailover : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void nodeDiesAndTheAddressMoves();

private:
    GaleraNodes::Cluster m_cluster;
    QString m_db;
};

void TestGaleraFailover::initTestCase()
{
    const auto c = GaleraNodes::cluster();
    if (!c)
        QSKIP("Galera test cluster not running (scripts/test-servers.sh start-galera)");
    m_cluster = *c;
    m_db = QStringLiteral("zubgalfo_%1").arg(QCoreApplication::applicationPid());
    qputenv("ZUB_TEST_TIMER_INTERVALS", "UpdateClientsTimer=200,ReconnectTimer=300");

    TAnyDBData dm;
    QCOMPARE(dm.CreateLicenseDatabase(m_cluster.server(2) + u':' + m_db, TAnyDBData::LicenseVersion, m_cluster.user,
                                      QString(), false, dtMySQL),
             int(TAnyDBData::orOk));
    // The phrases database beside it: the checks after connecting find it current.
    QCOMPARE(dm.CreatePhrasesDatabase(m_cluster.server(2) + u':' + m_db + QStringLiteral("_ph"),
                                      TAnyDBData::PhrasesVersion, m_cluster.user, QString(), false, dtMySQL, true),
             int(TAnyDBData::orOk));
    dm.CloseDatabase();
    auto c2 = GaleraNodes::open(m_cluster, 2, m_db);
    QStringList sql{QStringLiteral("INSERT INTO users (domain, comp, `user`, ver) VALUES ('OFFICE', 'PC1', 'anna', 18000003)")};
    for (const char *h : {"%", "localhost", "127.0.0.1"}) {
        const QString who = QStringLiteral("'%1'@'%2'").arg(AdminUser, QString::fromLatin1(h));
        sql << QStringLiteral("DROP USER IF EXISTS %1").arg(who)
            << QStringLiteral("CREATE USER %1 IDENTIFIED BY '%2'").arg(who, AdminPass)
            << QStringLiteral("GRANT ALL ON %1.* TO %2").arg(m_db, who)
            << QStringLiteral("GRANT ALL ON %1_ph.* TO %2").arg(m_db, who);
    }
    exec(c2.get(), sql);

    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestGaleraFailover::cleanupTestCase()
{
    if (m_db.isEmpty())
        return;
    // Node 2 is gone by now; node 1 takes the cleaning.
    try {
        auto c1 = GaleraNodes::open(m_cluster, 1);
        QStringList drop{QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_db),
                         QStringLiteral("DROP DATABASE IF EXISTS %1_ph").arg(m_db)};
        for (const char *h : {"%", "localhost", "127.0.0.1"})
            drop << QStringLiteral("DROP USER IF EXISTS '%1'@'%2'").arg(AdminUser, QString::fromLatin1(h));
        exec(c1.get(), drop);
    } catch (...) {
    }
}

void TestGaleraFailover::nodeDiesAndTheAddressMoves()
{
    TcpGate address(m_cluster.port(2));
    const quint16 port = address.open();
    QVERIFY(port != 0);
    QTemporaryDir dir;
    TscmMain w(ConsoleFixture::context(dir, {QStringLiteral("-debug")}));
    ConsoleAssembly assembly(w);
    MonitorPage *page = assembly.monitorPage();
    ConsoleSettings &s = w.settings();
    s.DBDriver = dtMySQL;
    s.DoOsAuth = false;
    s.LicenseDBLocation = QStringLiteral("127.0.0.1/%1:%2").arg(port).arg(m_db);
    s.PhrasesDBLocation = QStringLiteral("127.0.0.1/%1:%2_ph").arg(port).arg(m_db);
    s.AdminUserName = AdminUser;
    s.setAdminPassword(AdminPass);
    s.showCloseConfirm = false;
    QVERIFY(ConsoleFixture::activate(w));
    QVERIFY(w.UIEnabled());
    QTRY_COMPARE(page->model()->rowCount(), 1);
    auto c1 = GaleraNodes::open(m_cluster, 1, m_db);
    const int uid = int(integer(c1.get(), QStringLiteral("SELECT uid FROM users WHERE comp = 'PC1'")));

    // Node 2 dies without leaving the cluster; the address moves to node 3.
    QVERIFY(GaleraNodes::runScript(m_cluster, {QStringLiteral("kill-galera-node"), QStringLiteral("2")}));
    address.retarget(m_cluster.port(3));
    QTRY_VERIFY_WITH_TIMEOUT(!w.UIEnabled(), 15000);
    QVERIFY(!w.pageVisible(MainPage::Monitor));

    // The console comes back through the same address without user action.
    QTRY_VERIFY_WITH_TIMEOUT(w.UIEnabled(), 30000);
    QVERIFY(w.pageVisible(MainPage::Monitor));
    QTRY_COMPARE(page->model()->rowCount(), 1);

    // The next block and unblock land (node 1 sees them).
    w.AnyDBData()->BlockUser(uid);
    QTRY_COMPARE(integer(c1.get(), QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(uid)), -1);
    w.AnyDBData()->UnBlockUser(uid);
    QTRY_COMPARE(integer(c1.get(), QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(uid)), 0);
}

QTEST_MAIN(TestGaleraFailover)
#include "tst_galera_failover.moc"
