// The Clients page on SQL Server, driven through its widgets; what reaches
// the server is captured by the recording connection (SQL Server cannot run
// here).

#include "AnyDBDataU.h"
#include "ConsoleSettings.h"
#include "FTLanguage.h"
#include "RecordingBackend.h"
#include "SearchEdit.h"
#include "TextFormat.h"
#include "tst_accessusers_fixture.h"
#include "ClientSamples.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace AccessUsersFixture;

namespace {

// The existing users the server lists.
const QList<QList<QVariant>> ServerLogins{{QStringLiteral("sa")},
                                          {QStringLiteral("CORP\\admin")},
                                          {QStringLiteral("CORP\\bob")},
                                          {QStringLiteral("")}};

} // namespace

// Drives the Clients page through its widgets against a RecordingBackend: init builds a fresh data
// module, log and page for every test, and the checks read back the databases opened and the
// statements run, together with the list texts, colours and recorded messages.
class TestAccessUsersMSSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void domainListAndNames();
    void protectedEntriesInRed();
    void grantSkipsExistingNames_data();
    void grantSkipsExistingNames();
    void typedNameGetsBuiltin_data();
    void typedNameGetsBuiltin();
    void failedLoginNamesTheError();
    void firstRefusedDatabaseIsNamed();
    void filterClearedAfterGrant();
    void withdrawKeepsProtectedAndDropsLogin();
    void failedDropKeepsTheEntry();
    void rightsThatStayAreSaid();
    void fixedLoginsAreProtected();
    void keyboard();

private:
    // The default location gives the grant path a statistics database; a test can rebuild the page
    // with another one.
    void makePage(const QString &statsLocation = QStringLiteral("srv:zubstats"));
    // The databases opened on the second connection, in order.
    QStringList openedDatabases() const;

    // The page keeps raw pointers to m_dm and m_settings, so both must outlive m_page; m_settings
    // also keeps its values from one test to the next.
    std::unique_ptr<TAnyDBData> m_dm;
    // Shared with the backend factory, so opens and statements made through m_dm land in this log.
    std::shared_ptr<RecordingLog> m_log;
    ConsoleSettings m_settings;
    std::unique_ptr<RecordingPage> m_page;
};

void TestAccessUsersMSSQL::initTestCase()
{
    // Loads the English texts so that numberedText comparisons and the "still holds rights" check
    // find real wording.
    ClientSamples::loadEnglishTexts();
}

void TestAccessUsersMSSQL::init()
{
    makePage();
}

void TestAccessUsersMSSQL::cleanup()
{
    // The page goes before the data module it points into.
    m_page.reset();
    m_dm.reset();
}

void TestAccessUsersMSSQL::makePage(const QString &statsLocation)
{
    // The old page still points at the data module about to be replaced, so it goes first.
    m_page.reset();
    m_dm = std::make_unique<TAnyDBData>();
    m_log = std::make_shared<RecordingLog>();
    // The factory is set before the open below, so even the first connection goes through the
    // recording backend.
    m_dm->setBackendFactory(RecordingBackend::factory(m_log));
    // The logins as the page reads them when it opens; read again after a
    // withdrawal, the server lists none (the users were dropped).
    m_log->answer(QStringLiteral("SUSER_SNAME"), {QStringLiteral("name")}, ServerLogins, 0, true);
    m_dm->Database()->params() =
        ConnectionParams{{"DriverID", "MSSQL"}, {"Server", "srv"}, {"Database", "zublicense"}};
    // The page reads the logins through this open connection when it is activated.
    m_dm->Database()->open();
    m_settings.DBDriver = dtMSSQL;
    m_settings.DoOsAuth = true;
    m_settings.LicenseDBLocation = QStringLiteral("srv:zublicense");
    m_settings.PhrasesDBLocation = QStringLiteral("srv:zubphrases");
    m_settings.StatsDBLocation = statsLocation;
    m_page = std::make_unique<RecordingPage>(m_dm.get(), &m_settings, std::make_shared<StubDirectory>());
    // Activation reads the logins through the SUSER_SNAME answer and fills the lists.
    m_page->pageActivated();
    // Clearing the log here means each test sees only the opens and statements its own actions
    // cause.
    m_log->opens.clear();
    m_log->statements.clear();
}

QStringList TestAccessUsersMSSQL::openedDatabases() const
{
    QStringList out;
    // Each recorded open contributes its Database parameter, so the tests can check which
    // databases were touched and in what order.
    for (const ConnectionParams &p : m_log->opens)
        out << p.value(QStringLiteral("Database"));
    return out;
}

void TestAccessUsersMSSQL::domainListAndNames()
{
    RecordingPage &page = *m_page;
    QStringList items;
    for (int i = 0; i < page.domainCombo()->count(); ++i)
        items << page.domainCombo()->itemText(i);
    // The logon domain, BUILTIN (the driver is SQL Server), the separator and the by-hand entry,
    // text 285.
    QCOMPARE(items, QStringList({QStringLiteral("CORP"), QStringLiteral("BUILTIN"), QStringLiteral("-"),
                                 numberedText(285)}));
    // Opened: typing by hand.
    QCOMPARE(page.domainCombo()->currentIndex(), 3);
    QVERIFY(!page.nameEdit()->isHidden());
    QVERIFY(page.nameList()->isHidden());
    QCOMPARE(page.nameEdit()->placeholderText(), numberedText(286));
    QCOMPARE(page.usrListLabel()->text(), numberedText(287));
    QVERIFY(!page.addClientBtn()->isEnabled());

    // Index 0 is CORP, whose group and users come from StubDirectory.
    chooseDomain(page, 0);
    QVERIFY(page.nameEdit()->isHidden());
    QVERIFY(!page.nameList()->isHidden());
    QCOMPARE(page.usrListLabel()->text(), numberedText(281));
    // Groups first, then users; the granted one in green.
    QCOMPARE(texts(page.nameList()), QStringList({QStringLiteral("Domain Users"), QStringLiteral("alice"),
                                                  QStringLiteral("bob"), QStringLiteral("carol")}));
    QCOMPARE(page.nameList()->currentRow(), 0);
    // Bob is green because CORP\bob is among the server's logins; alice has no brush at all.
    QCOMPARE(item(page.nameList(), QStringLiteral("bob"))->foreground().color(), QColor(Qt::darkGreen));
    QCOMPARE(item(page.nameList(), QStringLiteral("alice"))->foreground().style(), Qt::NoBrush);
    QVERIFY(page.addClientBtn()->isEnabled());
    page.nameList()->setCurrentItem(item(page.nameList(), QStringLiteral("bob")));
    // Making an already granted name the current one disables Add.
    QVERIFY(!page.addClientBtn()->isEnabled());

    chooseDomain(page, 1);
    // Index 1 is BUILTIN, which the stub answers with its two local groups.
    QCOMPARE(texts(page.nameList()), QStringList({QStringLiteral("Administrators"), QStringLiteral("Users")}));

    // The separator switches to typing by hand.
    chooseDomain(page, 2);
    // Index 3 is the by-hand entry.
    QCOMPARE(page.domainCombo()->currentIndex(), 3);
    QVERIFY(!page.nameEdit()->isHidden());
}

void TestAccessUsersMSSQL::protectedEntriesInRed()
{
    RecordingPage &page = *m_page;
    QListWidget *users = page.userList();
    // ServerLogins has four rows, but the empty login is not listed, which leaves three entries.
    QCOMPARE(texts(users), QStringList({QStringLiteral("sa"), QStringLiteral("CORP\\admin"), QStringLiteral("CORP\\bob")}));
    QCOMPARE(item(users, QStringLiteral("sa"))->foreground().color(), QColor(Qt::red));
    // CORP\admin is protected because it is the stub's logon domain joined to its current user
    // "admin".
    QCOMPARE(item(users, QStringLiteral("CORP\\admin"))->foreground().color(), QColor(Qt::red));
    QCOMPARE(item(users, QStringLiteral("CORP\\bob"))->foreground().style(), Qt::NoBrush);
    for (const QString &name : {QStringLiteral("sa"), QStringLiteral("CORP\\admin")}) {
        select(users, {name});
        // Selecting a protected entry on its own leaves Delete disabled.
        QVERIFY2(!page.delClientBtn()->isEnabled(), qPrintable(name));
    }
    select(users, {QStringLiteral("CORP\\bob")});
    QVERIFY(page.delClientBtn()->isEnabled());
}

void TestAccessUsersMSSQL::grantSkipsExistingNames_data()
{
    QTest::addColumn<QString>("stats");
    QTest::addColumn<QStringList>("databases");
    // The login is made in master first, then access is given in the registry, the phrases
    // database and, when configured, the statistics database.
    QTest::newRow("with statistics") << QStringLiteral("srv:zubstats")
                                     << QStringList{"master", "zublicense", "zubphrases", "zubstats"};
    // An empty statistics location drops zubstats from the sequence.
    QTest::newRow("without statistics") << QString() << QStringList{"master", "zublicense", "zubphrases"};
}

// Three users selected, one with access: the other two get a login from
// Windows and access to each database in order; the granted one is left
// alone and stays green.
void TestAccessUsersMSSQL::grantSkipsExistingNames()
{
    QFETCH(QString, stats);
    QFETCH(QStringList, databases);
    // Rebuilds the page made by init with this row's statistics location.
    makePage(stats);
    RecordingPage &page = *m_page;
    chooseDomain(page, 0);
    select(page.nameList(), {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")});
    QTest::mouseClick(page.addClientBtn(), Qt::LeftButton);

    QVERIFY2(page.messages.isEmpty(), qPrintable(page.messages.join(u'\n')));
    // The two new clients, alice and carol, each go through the whole sequence; bob is skipped, so
    // with statistics that makes 4 + 4 opens.
    QCOMPARE(openedDatabases(), databases + databases);
    const QStringList sql = m_log->statementTexts();
    QVERIFY(sql.contains(QStringLiteral("CREATE LOGIN \"CORP\\alice\" FROM WINDOWS;")));
    QVERIFY(sql.contains(QStringLiteral("CREATE LOGIN \"CORP\\carol\" FROM WINDOWS;")));
    // A database user for alice in every database except master, hence one fewer than the list.
    QCOMPARE(sql.filter(QStringLiteral("CREATE USER \"CORP\\alice\" FOR LOGIN")).size(), databases.size() - 1);
    for (const QString &s : sql) {
        QVERIFY2(!s.contains(QLatin1String("bob")), qPrintable(s));
        // Clients get the clients' rights, never the administrator's.
        QVERIFY2(!s.contains(QLatin1String("securityadmin")) && !s.contains(QLatin1String("dbcreator")), qPrintable(s));
    }
    // The login from Windows is made with the console's own Windows login.
    QCOMPARE(m_log->opens.first().value(QStringLiteral("OSAuthent")), QStringLiteral("Yes"));
    // So are the grants: the console works with Windows authentication here.
    QCOMPARE(m_log->opens.at(1).value(QStringLiteral("OSAuthent")), QStringLiteral("Yes"));
    // New entries are appended after the existing ones, in the order they were selected.
    QCOMPARE(texts(page.userList()), QStringList({QStringLiteral("sa"), QStringLiteral("CORP\\admin"),
                                                  QStringLiteral("CORP\\bob"), QStringLiteral("CORP\\alice"),
                                                  QStringLiteral("CORP\\carol")}));
    QVERIFY(m_dm->OSAuthUserList().contains(QStringLiteral("CORP\\carol")));
    QCOMPARE(item(page.nameList(), QStringLiteral("bob"))->foreground().color(), QColor(Qt::darkGreen));
    QCOMPARE(item(page.nameList(), QStringLiteral("alice"))->foreground().color(), QColor(Qt::darkGreen));
}

void TestAccessUsersMSSQL::typedNameGetsBuiltin_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("account");
    // A plain typed name gets BUILTIN; one with a domain, even one holding a quote, is kept.
    QTest::newRow("plain") << QStringLiteral("Power Users") << QStringLiteral("BUILTIN\\Power Users");
    QTest::newRow("with domain") << QStringLiteral("OTHER\\amy") << QStringLiteral("OTHER\\amy");
    QTest::newRow("quotes") << QStringLiteral("OTHER\\o\"brien") << QStringLiteral("OTHER\\o\"brien");
}

// Enter in the name edit grants the typed name; names reach SQL quoted.
void TestAccessUsersMSSQL::typedNameGetsBuiltin()
{
    QFETCH(QString, typed);
    QFETCH(QString, account);
    RecordingPage &page = *m_page;
    page.nameEdit()->setText(typed);
    QVERIFY(page.addClientBtn()->isEnabled());
    // Return in the name edit acts like the Add button.
    QTest::keyClick(page.nameEdit(), Qt::Key_Return);
    QVERIFY(page.messages.isEmpty());
    QString quoted = account;
    // In the SQL a double quote inside a name appears doubled, as checked here.
    quoted.replace(u'"', QStringLiteral("\"\""));
    QVERIFY(m_log->statementTexts().contains(QStringLiteral("CREATE LOGIN \"%1\" FROM WINDOWS;").arg(quoted)));
    QCOMPARE(texts(page.userList()).last(), account);
    QVERIFY(!page.addClientBtn()->isEnabled());
}

void TestAccessUsersMSSQL::failedLoginNamesTheError()
{
    RecordingPage &page = *m_page;
    // The first open, of master, fails, so message 473 names the account and the server's text;
    // nothing else is opened and no entry is added.
    m_log->failNextOpen(DbException(dtMSSQL, QStringLiteral("server not found"), TDBErrorKind::ekServerGone, 53));
    page.nameEdit()->setText(QStringLiteral("CORP\\amy"));
    QTest::mouseClick(page.addClientBtn(), Qt::LeftButton);
    QCOMPARE(page.messages, QStringList{numberedText(473, {QStringLiteral("CORP\\amy"), QStringLiteral("server not found")})});
    QCOMPARE(openedDatabases(), QStringList{QStringLiteral("master")});
    QVERIFY(!texts(page.userList()).contains(QStringLiteral("CORP\\amy")));
}

// The registry refuses: that database is named and the others are not asked.
void TestAccessUsersMSSQL::firstRefusedDatabaseIsNamed()
{
    RecordingPage &page = *m_page;
    // CREATE LOGIN in master succeeds, and the first CREATE USER, in the registry, fails.
    m_log->failNextStatement(DbException(dtMSSQL, QStringLiteral("no"), TDBErrorKind::ekOther, 15023),
                             QStringLiteral("CREATE USER"));
    page.nameEdit()->setText(QStringLiteral("CORP\\amy"));
    QTest::mouseClick(page.addClientBtn(), Qt::LeftButton);
    // The message names the database by the location stored in the settings (srv:zublicense), not
    // by its bare name, and the phrases database is never opened.
    QCOMPARE(page.messages, QStringList{numberedText(474, {QStringLiteral("CORP\\amy"), QStringLiteral("srv:zublicense")})});
    QCOMPARE(openedDatabases(), QStringList({QStringLiteral("master"), QStringLiteral("zublicense")}));
    QVERIFY(!m_dm->OSAuthUserList().contains(QStringLiteral("CORP\\amy")));
}

void TestAccessUsersMSSQL::filterClearedAfterGrant()
{
    RecordingPage &page = *m_page;
    // Matches ignoring case; the filter is applied by calling applySearchFilters directly.
    page.exFindEdit()->setText(QStringLiteral("BOB"));
    page.applySearchFilters();
    QCOMPARE(texts(page.userList()), QStringList{QStringLiteral("CORP\\bob")});
    page.nameEdit()->setText(QStringLiteral("CORP\\amy"));
    QTest::mouseClick(page.addClientBtn(), Qt::LeftButton);
    // A successful grant empties the filter text, so once it is applied again the new entry
    // appears among all the others.
    QCOMPARE(page.exFindEdit()->Text(), QString());
    page.applySearchFilters();
    QCOMPARE(texts(page.userList()), QStringList({QStringLiteral("sa"), QStringLiteral("CORP\\admin"),
                                                  QStringLiteral("CORP\\bob"), QStringLiteral("CORP\\amy")}));
}

// Everything selected, Delete pressed: only the unprotected entry goes, with
// its access to every database and its login.
void TestAccessUsersMSSQL::withdrawKeepsProtectedAndDropsLogin()
{
    RecordingPage &page = *m_page;
    QListWidget *users = page.userList();
    // The selection mixes protected and unprotected entries, and Delete is enabled for it.
    select(users, {QStringLiteral("sa"), QStringLiteral("CORP\\admin"), QStringLiteral("CORP\\bob")});
    QVERIFY(page.delClientBtn()->isEnabled());
    QTest::keyClick(users, Qt::Key_Delete);
    QVERIFY(page.messages.isEmpty());
    QCOMPARE(texts(users), QStringList({QStringLiteral("sa"), QStringLiteral("CORP\\admin")}));
    // The removed row was 2 and two rows are left, so the current row moves to the last one, 1.
    QCOMPARE(users->currentRow(), 1);
    // Withdrawal opens the registry, phrases and statistics databases; master is not among the
    // opens.
    QCOMPARE(openedDatabases(), QStringList({QStringLiteral("zublicense"), QStringLiteral("zubphrases"),
                                             QStringLiteral("zubstats")}));
    const QStringList sql = m_log->statementTexts();
    // One DROP USER for each of the three databases.
    QCOMPARE(sql.filter(QStringLiteral("DROP USER \"CORP\\bob\";")).size(), 3);
    QVERIFY(sql.contains(QStringLiteral("DROP LOGIN \"CORP\\bob\";")));
    for (const QString &s : sql)
        QVERIFY2(!s.contains(QLatin1String("CORP\\admin")) && !s.contains(QLatin1String("\"sa\"")), qPrintable(s));
    QVERIFY(!m_dm->OSAuthUserList().contains(QStringLiteral("CORP\\bob")));
    QVERIFY(!page.delClientBtn()->isEnabled());
}

void TestAccessUsersMSSQL::failedDropKeepsTheEntry()
{
    RecordingPage &page = *m_page;
    // The database users are dropped, but DROP LOGIN fails.
    m_log->failNextStatement(DbException(dtMSSQL, QStringLiteral("in use"), TDBErrorKind::ekOther, 15434),
                             QStringLiteral("DROP LOGIN"));
    select(page.userList(), {QStringLiteral("CORP\\bob")});
    QTest::mouseClick(page.delClientBtn(), Qt::LeftButton);
    // Message 440 names the account and the server's text, and the entry stays both on the page
    // and in OSAuthUserList.
    QCOMPARE(page.messages, QStringList{numberedText(440, {QStringLiteral("CORP\\bob"), QStringLiteral("in use")})});
    QVERIFY(texts(page.userList()).contains(QStringLiteral("CORP\\bob")));
    QVERIFY(m_dm->OSAuthUserList().contains(QStringLiteral("CORP\\bob")));
}

// After the withdrawal the server is asked again: an account it still lists
// keeps its entry and the message says so, instead of a silent success.
void TestAccessUsersMSSQL::rightsThatStayAreSaid()
{
    RecordingPage &page = *m_page;
    // Replaces the empty answer set in makePage, so the read after the withdrawal still lists bob.
    m_log->answer(QStringLiteral("SUSER_SNAME"), {QStringLiteral("name")}, {{QStringLiteral("CORP\\bob")}});
    select(page.userList(), {QStringLiteral("CORP\\bob")});
    QTest::mouseClick(page.delClientBtn(), Qt::LeftButton);
    // Message 812 is shown and the entry is kept instead of being removed.
    QCOMPARE(page.messages, QStringList{numberedText(812, {QStringLiteral("CORP\\bob")})});
    QVERIFY(page.messages.first().contains(QLatin1String("still holds rights")));
    QVERIFY(texts(page.userList()).contains(QStringLiteral("CORP\\bob")));
    QVERIFY(m_dm->OSAuthUserList().contains(QStringLiteral("CORP\\bob")));
}

// The shared client login, the console's administrative login and the
// administrator it works with are drawn in red and cannot be withdrawn.
void TestAccessUsersMSSQL::fixedLoginsAreProtected()
{
    // m_settings keeps its values across tests, so the administrator name set here is cleared
    // again at the end of this test.
    m_settings.AdminUserName = QStringLiteral("dbadmin");
    m_page.reset();
    // The page is rebuilt so that it reads this login list when it is activated.
    m_log->answer(QStringLiteral("SUSER_SNAME"), {QStringLiteral("name")},
                  {{QStringLiteral("zubclient_WordlarkSQL")}, {QStringLiteral("ZUB_SQL_ADMIN")},
                   {QStringLiteral("dbadmin")}, {QStringLiteral("CORP\\bob")}},
                  0, true);
    m_page = std::make_unique<RecordingPage>(m_dm.get(), &m_settings, std::make_shared<StubDirectory>());
    m_page->pageActivated();
    RecordingPage &page = *m_page;
    QListWidget *users = page.userList();
    // ZUB_SQL_ADMIN matches the fixed administrative login ignoring case, and dbadmin matches
    // AdminUserName.
    for (const QString &name : {QStringLiteral("zubclient_WordlarkSQL"), QStringLiteral("ZUB_SQL_ADMIN"),
                                QStringLiteral("dbadmin")}) {
        QCOMPARE(item(users, name)->foreground().color(), QColor(Qt::red));
        select(users, {name});
        QVERIFY2(!page.delClientBtn()->isEnabled(), qPrintable(name));
    }
    // Only the statements caused by the Delete below are checked.
    m_log->statements.clear();
    // Everything is selected, so CORP\bob is the only entry that can go.
    select(users, texts(users));
    QTest::keyClick(users, Qt::Key_Delete);
    QCOMPARE(texts(users), (QStringList{QStringLiteral("zubclient_WordlarkSQL"), QStringLiteral("ZUB_SQL_ADMIN"),
                                        QStringLiteral("dbadmin")}));
    for (const QString &s : m_log->statementTexts())
        QVERIFY2(!s.contains(QLatin1String("zubclient")) && !s.contains(QLatin1String("ZUB_SQL_ADMIN"))
                     && !s.contains(QLatin1String("dbadmin")),
                 qPrintable(s));
    m_settings.AdminUserName.clear();
}

void TestAccessUsersMSSQL::keyboard()
{
    RecordingPage &page = *m_page;
    page.show();
    // The page must be shown and exposed for focus and key presses to reach its widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    chooseDomain(page, 0);
    // A printable key in the name list goes on in its search edit.
    page.nameList()->setFocus();
    // The key press goes on into the name list's search edit as a lower-case c.
    QTest::keyClick(page.nameList(), Qt::Key_C);
    QCOMPARE(page.usrFindEdit()->Text(), QStringLiteral("c"));
    page.applySearchFilters();
    // "c" keeps the names that contain it anywhere, ignoring case: alice and carol, but not Domain
    // Users or bob.
    QCOMPARE(texts(page.nameList()), QStringList({QStringLiteral("alice"), QStringLiteral("carol")}));
    QCOMPARE(page.nameList()->currentRow(), 0);
    // The right arrow in the search edit grants the selected name.
    QTest::keyClick(page.usrFindEdit()->edit(), Qt::Key_Right);
    QVERIFY(m_dm->OSAuthUserList().contains(QStringLiteral("CORP\\alice")));
    // Up in the search edits: to the list's last entry.
    QTest::keyClick(page.exFindEdit()->edit(), Qt::Key_Up);
    // Up goes to the last row of the user list and gives that list the focus.
    QCOMPARE(page.userList()->currentRow(), page.userList()->count() - 1);
    QVERIFY(page.userList()->hasFocus());
    // A filter that leaves nothing: the no-results state.
    page.usrFindEdit()->setText(QStringLiteral("zzz"));
    page.applySearchFilters();
    QCOMPARE(page.nameList()->count(), 0);
    // The edit reports that it has no results.
    QVERIFY(!page.usrFindEdit()->HasResults());
}

// Unlike the rules suite, these tests need an application object, because they create and show
// widgets.
QTEST_MAIN(TestAccessUsersMSSQL)
#include "tst_accessusers_mssql.moc"
