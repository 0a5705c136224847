// The Clients page on a real server, driven through its widgets: Firebird
// (grants of the clients' role in each database) or MariaDB (grants to the
// server's accounts), chosen by ZUB_ACCESS_BACKEND.

#include "AnyDBDataU.h"
#include "ClientSamples.h"
#include "ConsoleSettings.h"
#include "DbTestSql.h"
#include "SearchEdit.h"
#include "TestServers.h"
#include "TextFormat.h"
#include "tst_accessusers_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace AccessUsersFixture;

class TestAccessUsersServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
#if ZUB_ACCESS_BACKEND == 0
    void grantAndWithdraw_data();
    void grantAndWithdraw();
    void typedNameUnchanged();
    void rolesAreNoUsersAndFixedLoginsStay();
    void rightsGrantedOtherwiseAreSaid();
#else
    void grantNeedsAnAccount();
#endif

private:
    QString pid() const { return QString::number(QCoreApplication::applicationPid()); }
    void configure(ConsoleSettings &s, bool withStats) const;
#if ZUB_ACCESS_BACKEND == 0
    // Opens the registry database as the console does.
    void openRegistry(TAnyDBData &dm) const;
    // Whether the account holds the clients' role in the database.
    bool holdsRole(const QString &location, const QString &account) const;
    QStringList m_files;
#else
    QStringList m_accounts;
#endif
    QString m_server, m_user, m_password;
    QString m_registry, m_phrases, m_stats;
};

void TestAccessUsersServer::configure(ConsoleSettings &s, bool withStats) const
{
    s.DBDriver = ZUB_ACCESS_BACKEND;
    s.DoOsAuth = false;
    s.AdminUserName = m_user;
    s.setAdminPassword(m_password);
    s.LicenseDBLocation = m_registry;
    s.PhrasesDBLocation = m_phrases;
    s.StatsDBLocation = withStats ? m_stats : QString();
}

#if ZUB_ACCESS_BACKEND == 0

void TestAccessUsersServer::initTestCase()
{
    ClientSamples::loadEnglishTexts();
    const auto fb = TestServers::firebird();
    if (!fb)
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    m_server = fb->host;
    m_user = fb->user;
    m_password = fb->password;
    const auto path = [&](const char *kind) {
        const QString file = QStringLiteral("%1/access_%2_%3.fdb").arg(fb->data, QLatin1String(kind), pid());
        m_files << file;
        QFile::remove(file);
        return m_server + QLatin1Char(':') + file;
    };
    m_registry = path("registry");
    m_phrases = path("phrases");
    m_stats = path("stats");
    TAnyDBData dm;
    QCOMPARE(dm.CreateLicenseDatabase(m_registry, TAnyDBData::LicenseVersion, m_user, m_password, false, dtFirebird),
             int(TAnyDBData::orOk));
    QCOMPARE(dm.CreatePhrasesDatabase(m_phrases, TAnyDBData::PhrasesVersion, m_user, m_password, false, dtFirebird,
                                      true),
             int(TAnyDBData::orOk));
    QCOMPARE(dm.CreateStatsDatabase(m_stats, TAnyDBData::StatsVersion, m_user, m_password, false, dtFirebird),
             int(TAnyDBData::orOk));
    // Two accounts hold access already: one user of the domain, and the
    // console's own account.
    for (const QString &account : {QStringLiteral("CORP\\bob"), QStringLiteral("CORP\\admin")})
        QVERIFY2(dm.GrantAccessToUser(m_registry, m_user, m_password, account, false, false, dtFirebird),
                 qPrintable(dm.LastDBError()));
}

void TestAccessUsersServer::cleanupTestCase()
{
    for (const QString &f : std::as_const(m_files))
        QFile::remove(f);
}

void TestAccessUsersServer::openRegistry(TAnyDBData &dm) const
{
    QCOMPARE(dm.OpenLicenseDatabase(m_registry, TAnyDBData::LicenseVersion, m_user, m_password, QString(), false,
                                    dtFirebird, false, false),
             int(TAnyDBData::orOk));
}

bool TestAccessUsersServer::holdsRole(const QString &location, const QString &account) const
{
    QString path = location;
    path.remove(0, m_server.size() + 1);
    DbConnection c;
    c.params() = ConnectionParams{{"DriverID", "FB"}, {"Server", m_server}, {"Database", path},
                                  {"User_Name", m_user}, {"Password", m_password}};
    c.open();
    return DbTestSql::scalar(&c, QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = UPPER('%1') "
                                                "AND RDB$RELATION_NAME = 'ZUBUSER'")
                                     .arg(account))
               .toInt()
           > 0;
}

void TestAccessUsersServer::grantAndWithdraw_data()
{
    QTest::addColumn<bool>("withStats");
    QTest::newRow("with statistics") << true;
    QTest::newRow("without statistics") << false;
}

// Three users of the domain selected, one with access: the other two get
// the clients' role in the registry, the phrases and (when configured) the
// statistics database; withdrawn, they lose it again, and the console's own
// account can never be withdrawn.
void TestAccessUsersServer::grantAndWithdraw()
{
    QFETCH(bool, withStats);
    // Names of their own per row, so each row grants afresh.
    const QString tag = withStats ? QStringLiteral("1") : QStringLiteral("2");
    const QString alice = QStringLiteral("CORP\\alice") + tag;
    const QString carol = QStringLiteral("CORP\\carol") + tag;
    auto directory = std::make_shared<StubDirectory>();
    directory->users = QStringLiteral("alice%1,bob,carol%1").arg(tag);
    ConsoleSettings settings;
    configure(settings, withStats);
    TAnyDBData dm;
    openRegistry(dm);
    RecordingPage page(&dm, &settings, directory);
    page.pageActivated();
    QVERIFY(texts(page.userList()).contains(QStringLiteral("CORP\\bob"), Qt::CaseInsensitive));
    QCOMPARE(item(page.userList(), QStringLiteral("CORP\\admin"))->foreground().color(), QColor(Qt::red));
    select(page.userList(), {QStringLiteral("CORP\\admin")});
    QVERIFY(!page.delClientBtn()->isEnabled());

    // Firebird has no groups to offer: the users only.
    QCOMPARE(page.domainCombo()->count(), 3);
    chooseDomain(page, 0);
    QCOMPARE(texts(page.nameList()), directory->users.split(u','));
    QCOMPARE(item(page.nameList(), QStringLiteral("bob"))->foreground().color(), QColor(Qt::darkGreen));

    select(page.nameList(), directory->users.split(u','));
    QTest::mouseClick(page.addClientBtn(), Qt::LeftButton);
    QVERIFY2(page.messages.isEmpty(), qPrintable(page.messages.join(u'\n')));
    QCOMPARE(texts(page.userList()).filter(QStringLiteral("CORP\\bob"), Qt::CaseInsensitive).size(), 1);
    QVERIFY(texts(page.userList()).contains(alice, Qt::CaseInsensitive));
    for (const QString &account : {alice, carol}) {
        QVERIFY(holdsRole(m_registry, account));
        QVERIFY(holdsRole(m_phrases, account));
        QCOMPARE(holdsRole(m_stats, account), withStats);
    }

    select(page.userList(), {alice});
    QTest::mouseClick(page.delClientBtn(), Qt::LeftButton);
    QVERIFY2(page.messages.isEmpty(), qPrintable(page.messages.join(u'\n')));
    QVERIFY(!texts(page.userList()).contains(alice, Qt::CaseInsensitive));
    QVERIFY(!holdsRole(m_registry, alice));
    QVERIFY(!holdsRole(m_phrases, alice));
    QVERIFY(!holdsRole(m_stats, alice));
    // Read again from the server: gone there too; the rest stays.
    page.pageActivated();
    QVERIFY(!texts(page.userList()).contains(alice, Qt::CaseInsensitive));
    QVERIFY(texts(page.userList()).contains(QStringLiteral("CORP\\admin"), Qt::CaseInsensitive));
}

// On Firebird a name typed by hand is granted as it stands.
void TestAccessUsersServer::typedNameUnchanged()
{
    ConsoleSettings settings;
    configure(settings, false);
    TAnyDBData dm;
    RecordingPage page(&dm, &settings, std::make_shared<StubDirectory>());
    page.pageActivated();
    page.nameEdit()->setText(QStringLiteral("Power Users"));
    QTest::keyClick(page.nameEdit(), Qt::Key_Return);
    QVERIFY2(page.messages.isEmpty(), qPrintable(page.messages.join(u'\n')));
    QVERIFY(holdsRole(m_registry, QStringLiteral("Power Users")));
    QVERIFY(!holdsRole(m_registry, QStringLiteral("BUILTIN\\Power Users")));
}

// The list shows accounts only: the roles that hold rights (the clients'
// role, the administrator role) and PUBLIC are not offered for withdrawal,
// and the shared client login is listed but protected.
void TestAccessUsersServer::rolesAreNoUsersAndFixedLoginsStay()
{
    ConsoleSettings settings;
    configure(settings, false);
    TAnyDBData dm;
    openRegistry(dm);
    RecordingPage page(&dm, &settings, std::make_shared<StubDirectory>());
    page.pageActivated();
    const QStringList listed = texts(page.userList());
    for (const QString &role : {QStringLiteral("PUBLIC"), QStringLiteral("RDB$ADMIN"), QStringLiteral("ZUBUSER")})
        QVERIFY2(!listed.contains(role, Qt::CaseInsensitive), qPrintable(listed.join(u',')));
    const QString client = TAnyDBData::sharedClientUser().toUpper();
    QVERIFY2(listed.contains(client), qPrintable(listed.join(u',')));
    QCOMPARE(item(page.userList(), client)->foreground().color(), QColor(Qt::red));
    select(page.userList(), {client});
    QVERIFY(!page.delClientBtn()->isEnabled());
    QTest::keyClick(page.userList(), Qt::Key_Delete);
    QVERIFY(texts(page.userList()).contains(client));
    QVERIFY(holdsRole(m_registry, client));
}

// An account that holds a table right of its own besides the clients' role
// keeps it after the withdrawal: the page says so and keeps the entry
// instead of showing a success.
void TestAccessUsersServer::rightsGrantedOtherwiseAreSaid()
{
    const QString name = QStringLiteral("CORP\\dora");
    TAnyDBData setup;
    QVERIFY2(setup.GrantAccessToUser(m_registry, m_user, m_password, name, false, false, dtFirebird),
             qPrintable(setup.LastDBError()));
    {
        QString path = m_registry;
        path.remove(0, m_server.size() + 1);
        DbConnection c;
        c.params() = ConnectionParams{{"DriverID", "FB"}, {"Server", m_server}, {"Database", path},
                                      {"User_Name", m_user}, {"Password", m_password}};
        c.open();
        DbTestSql::exec(&c, {QStringLiteral("GRANT SELECT ON USERS TO \"CORP\\DORA\"")});
    }
    ConsoleSettings settings;
    configure(settings, false);
    TAnyDBData dm;
    openRegistry(dm);
    RecordingPage page(&dm, &settings, std::make_shared<StubDirectory>());
    page.pageActivated();
    QVERIFY(texts(page.userList()).contains(name, Qt::CaseInsensitive));
    const QString listed = texts(page.userList()).filter(name, Qt::CaseInsensitive).first();
    select(page.userList(), {listed});
    QTest::mouseClick(page.delClientBtn(), Qt::LeftButton);
    // The role is gone, the table right is not: said, and the entry stays.
    QVERIFY(!holdsRole(m_registry, name));
    QCOMPARE(page.messages, QStringList{numberedText(812, {listed})});
    QVERIFY(texts(page.userList()).contains(listed));
}

#else

void TestAccessUsersServer::initTestCase()
{
    ClientSamples::loadEnglishTexts();
    const auto db = TestServers::mariaDb();
    if (!db)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_server = db->server();
    m_user = db->user;
    m_password = db->password;
    m_registry = m_server + QStringLiteral(":zubaccess_registry");
    m_phrases = m_server + QStringLiteral(":zubaccess_phrases");
    m_stats = m_server + QStringLiteral(":zubaccess_stats");
}

void TestAccessUsersServer::cleanupTestCase()
{
    TAnyDBData dm;
    for (const QString &account : std::as_const(m_accounts))
        dm.DeleteUserMySQL(m_password, account, m_server);
}

// MariaDB keeps rights per account: a name without an account of its own is
// refused by the registry's server, which is named; once the account exists
// the grant goes through.
void TestAccessUsersServer::grantNeedsAnAccount()
{
    const QString name = QStringLiteral("CORP\\amy_%1").arg(pid());
    m_accounts << name;
    ConsoleSettings settings;
    configure(settings, true);
    TAnyDBData dm;
    dm.DeleteUserMySQL(m_password, name, m_server);
    RecordingPage page(&dm, &settings, std::make_shared<StubDirectory>());
    page.pageActivated();
    QCOMPARE(page.domainCombo()->count(), 3);
    page.nameEdit()->setText(name);
    QTest::mouseClick(page.addClientBtn(), Qt::LeftButton);
    QCOMPARE(page.messages, QStringList{numberedText(474, {name, m_registry})});
    QVERIFY(!texts(page.userList()).contains(name));

    page.messages.clear();
    QVERIFY2(dm.CreateUser(m_user, m_password, name, QStringLiteral("pw"), m_server, false, false, dtMySQL),
             qPrintable(dm.LastDBError()));
    QTest::mouseClick(page.addClientBtn(), Qt::LeftButton);
    QVERIFY2(page.messages.isEmpty(), qPrintable(page.messages.join(u'\n')));
    QCOMPARE(texts(page.userList()), QStringList{name});

    select(page.userList(), {name});
    QTest::mouseClick(page.delClientBtn(), Qt::LeftButton);
    QVERIFY2(page.messages.isEmpty(), qPrintable(page.messages.join(u'\n')));
    QVERIFY(texts(page.userList()).isEmpty());
}

#endif

QTEST_MAIN(TestAccessUsersServer)
#include "tst_accessusers_server.moc"
