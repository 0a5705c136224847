// The rules of the Clients page without widgets or a database.

#include "AccessUsersRules.h"

#include <QtTest>

using namespace AccessUsersRules;

// Tests only the pure functions of AccessUsersRules, so QTEST_APPLESS_MAIN runs them without an
// application object; each function with several cases gets a _data table whose columns are
// fetched by name in the paired slot.
class TestAccessUsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedAccount_data();
    void typedAccount();
    void protectedEntries_data();
    void protectedEntries();
    void addButton();
    void domainItemsAndChoice();
    void namesAndFilter();
    void rowAfterRemoval_data();
    void rowAfterRemoval();
};

void TestAccessUsers::typedAccount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("msSql");
    QTest::addColumn<QString>("account");
    // On SQL Server a name with no domain part gets "BUILTIN\" in front, so "Users" becomes
    // BUILTIN\Users; a name that already has one is kept.
    QTest::newRow("sql server, plain") << QStringLiteral("Users") << true << QStringLiteral("BUILTIN\\Users");
    QTest::newRow("sql server, domain") << QStringLiteral("CORP\\amy") << true << QStringLiteral("CORP\\amy");
    QTest::newRow("sql server, leading backslash") << QStringLiteral("\\amy") << true << QStringLiteral("BUILTIN\\\\amy");
    // With the SQL Server flag off, the typed text comes back unchanged, with or without a domain.
    QTest::newRow("firebird, plain") << QStringLiteral("Users") << false << QStringLiteral("Users");
    QTest::newRow("firebird, domain") << QStringLiteral("CORP\\amy") << false << QStringLiteral("CORP\\amy");
}

void TestAccessUsers::typedAccount()
{
    QFETCH(QString, text);
    QFETCH(bool, msSql);
    QFETCH(QString, account);
    QCOMPARE(AccessUsersRules::typedAccount(text, msSql), account);
}

void TestAccessUsers::protectedEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("isProtected");
    // The protected set is built from the current Windows account CORP\admin and the administrator
    // dbadmin; the rows show that matching ignores case ("SA", "corp\ADMIN", "DBADMIN") but
    // compares whole entries, so "CORP\sa" is not protected.
    QTest::newRow("sa") << QStringLiteral("sa") << true;
    QTest::newRow("SA") << QStringLiteral("SA") << true;
    QTest::newRow("own account, other case") << QStringLiteral("corp\\ADMIN") << true;
    QTest::newRow("other account") << QStringLiteral("CORP\\amy") << false;
    QTest::newRow("sa as a part") << QStringLiteral("CORP\\sa") << false;
    // The shared client login, the console's administrative login and SYSDBA are protected
    // whatever the two arguments are; the upper-case row covers Firebird's stored form.
    QTest::newRow("shared client login") << QStringLiteral("zubclient_WordlarkSQL") << true;
    QTest::newRow("shared client login as Firebird stores it") << QStringLiteral("ZUBCLIENT_WORDLARKSQL") << true;
    QTest::newRow("console's administrative login") << QStringLiteral("zub_sql_admin") << true;
    QTest::newRow("administrator the console works with") << QStringLiteral("DBADMIN") << true;
    QTest::newRow("Firebird's system account") << QStringLiteral("SYSDBA") << true;
}

void TestAccessUsers::protectedEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, isProtected);
    QCOMPARE(AccessUsersRules::isProtected(
                 entry, AccessUsersRules::protectedAccounts(QStringLiteral("CORP\\admin"), QStringLiteral("dbadmin"))),
             isProtected);
}

void TestAccessUsers::addButton()
{
    const QStringList existing{QStringLiteral("sa"), QStringLiteral("CORP\\Bob"), QStringLiteral("BUILTIN\\Users")};
    // Browsed names are joined to their domain and compared with the existing entries ignoring
    // case: corp + bob meets CORP\Bob and is refused, and an empty name is refused too.
    QVERIFY(canAddBrowsed(QStringLiteral("CORP"), QStringLiteral("alice"), existing));
    QVERIFY(!canAddBrowsed(QStringLiteral("corp"), QStringLiteral("bob"), existing));
    QVERIFY(!canAddBrowsed(QStringLiteral("CORP"), QString(), existing));
    const QString prompt = QStringLiteral("DOMAIN\\name");
    QVERIFY(canAddTyped(QStringLiteral("CORP\\alice"), prompt, true, existing));
    QVERIFY(!canAddTyped(QString(), prompt, true, existing));
    // The prompt text itself counts as nothing typed.
    QVERIFY(!canAddTyped(prompt, prompt, true, existing));
    QVERIFY(!canAddTyped(QStringLiteral("users"), prompt, true, existing));
    QVERIFY(canAddTyped(QStringLiteral("users"), prompt, false, existing));
}

void TestAccessUsers::domainItemsAndChoice()
{
    const QString byHand = QStringLiteral("Enter a name...");
    // The logon domain comes first, BUILTIN only when the flag is set, then the "-" separator and
    // the by-hand entry last.
    QCOMPARE(domainItems(QStringLiteral("CORP"), true, byHand),
             QStringList({QStringLiteral("CORP"), QStringLiteral("BUILTIN"), QStringLiteral("-"), byHand}));
    QCOMPARE(domainItems(QStringLiteral("CORP"), false, byHand),
             QStringList({QStringLiteral("CORP"), QStringLiteral("-"), byHand}));
    // Any other text is a domain; the separator, the by-hand entry and an empty text are not.
    QVERIFY(isDomainChoice(QStringLiteral("OTHER"), byHand));
    QVERIFY(!isDomainChoice(QStringLiteral("-"), byHand));
    QVERIFY(!isDomainChoice(byHand, byHand));
    QVERIFY(!isDomainChoice(QString(), byHand));
}

void TestAccessUsers::namesAndFilter()
{
    // Two comma-separated lists: groups first and then users when the flag is set, users alone
    // otherwise; empty input gives an empty list rather than one empty name.
    QCOMPARE(domainNames(QStringLiteral("G1,G2"), QStringLiteral("u1,u2"), true),
             QStringList({QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("u1"), QStringLiteral("u2")}));
    QCOMPARE(domainNames(QStringLiteral("G1,G2"), QStringLiteral("u1,u2"), false),
             QStringList({QStringLiteral("u1"), QStringLiteral("u2")}));
    QCOMPARE(domainNames(QString(), QString(), true), QStringList());
    const QStringList names{QStringLiteral("Alice"), QStringLiteral("bob"), QStringLiteral("MALICE")};
    // Matching is a case-insensitive substring test anywhere in the name ("ali" inside MALICE),
    // and an empty filter keeps every name in order.
    QCOMPARE(filtered(names, QStringLiteral("ali")), QStringList({QStringLiteral("Alice"), QStringLiteral("MALICE")}));
    QCOMPARE(filtered(names, QString()), names);
}

void TestAccessUsers::rowAfterRemoval_data()
{
    QTest::addColumn<int>("removedRow");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("row");
    // The count is the one after the removal: a middle row keeps its index, a removed last row (4
    // of what are now 4 rows, 0..3) moves to row 3, and an emptied list gives -1.
    QTest::newRow("middle") << 2 << 5 << 2;
    QTest::newRow("was last") << 4 << 4 << 3;
    QTest::newRow("emptied") << 0 << 0 << -1;
}

void TestAccessUsers::rowAfterRemoval()
{
    QFETCH(int, removedRow);
    QFETCH(int, count);
    QFETCH(int, row);
    QCOMPARE(AccessUsersRules::rowAfterRemoval(removedRow, count), row);
}

QTEST_APPLESS_MAIN(TestAccessUsers)
#include "tst_accessusers.moc"
