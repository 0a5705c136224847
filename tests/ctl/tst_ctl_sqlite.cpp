// zubvantryctl's schema commands on a single SQLite phrases file named on
// the command line, without any settings: an older file checked, refused
// without confirmation, and brought forward with --yes.

#include "../setup/OlderDatabaseFiles.h"
#include "CtlRun.h"

#include <QTemporaryDir>
#include <QtTest>

// Each private slot runs as its own test case, and every case calls the command-line tool through
// CtlRun and checks its exit status, standard output and error text.
class TestCtlSqlite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void olderFileCheckedAndUpgraded();
    void currentFileAndMissingFile();
    void badDriver();
};

void TestCtlSqlite::olderFileCheckedAndUpgraded()
{
    QTemporaryDir dir;
    // The file name contains a space, and the exact output comparisons below check that the path
    // is echoed back unchanged.
    const QString file = dir.filePath(QStringLiteral("old phrases.db"));
    // Taken back to 17.0.9: the column the last step adds goes too (this
    // SQLite has no DROP COLUMN: the table is copied without it).
    QVERIFY(OlderDatabaseFiles::make(
        TZubDbKind::Phrases, file, 17000009,
        {QStringLiteral("CREATE TABLE levels_old (lid Integer PRIMARY KEY, hk Integer DEFAULT 0, \"desc\" TEXT)"),
         QStringLiteral("INSERT INTO levels_old SELECT lid, hk, \"desc\" FROM levels"), QStringLiteral("DROP TABLE levels"),
         QStringLiteral("ALTER TABLE levels_old RENAME TO levels")}));
    QVERIFY(!OlderDatabaseFiles::hasColumn(TZubDbKind::Phrases, file, QStringLiteral("levels"), QStringLiteral("abbr")));
    // These arguments are shared by every run in this case, so each command targets only this one
    // SQLite file.
    const QStringList single{QStringLiteral("--phrases"), file, QStringLiteral("--driver"), QStringLiteral("sqlite")};

    CtlRun::Result r = CtlRun::run(QStringList{QStringLiteral("schema"), QStringLiteral("check")} + single);
    // Exit status 6 marks an outdated schema; a check alone changes nothing.
    QCOMPARE(r.status, 6);
    QCOMPARE(r.out, QStringLiteral("outdated phrases: %1, schema 17.0.9, this program 18.0.3\n").arg(file));

    // No terminal and no --yes: nothing is upgraded.
    r = CtlRun::run(QStringList{QStringLiteral("schema"), QStringLiteral("upgrade")} + single);
    QCOMPARE(r.status, 6);
    QVERIFY(r.out.contains(QStringLiteral("not upgraded")));
    // Versions are stored as one integer, 17000009 for 17.0.9 and 18000003 for 18.0.3, so this
    // confirms the refused upgrade left the file untouched.
    QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, file), 17000009);

    r = CtlRun::run(QStringList{QStringLiteral("schema"), QStringLiteral("upgrade"), QStringLiteral("--yes")} + single);
    // On failure the message shows both output streams, so the reason for a non-zero status is
    // visible.
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.out, QStringLiteral("upgraded phrases: %1, schema 17.0.9 -> 18.0.3\n").arg(file));
    // Progress goes to standard error, while the summary line goes to standard output.
    QVERIFY(r.err.contains(QStringLiteral("upgrade started")));
    QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, file), 18000003);
    QVERIFY(OlderDatabaseFiles::hasColumn(TZubDbKind::Phrases, file, QStringLiteral("levels"), QStringLiteral("abbr")));

    // A second check after the upgrade must now report the file as current, with status 0.
    r = CtlRun::run(QStringList{QStringLiteral("schema"), QStringLiteral("check")} + single);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral("current phrases: %1, schema 18.0.3\n").arg(file));
}

void TestCtlSqlite::currentFileAndMissingFile()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    const CtlRun::Result r = CtlRun::run({QStringLiteral("schema"), QStringLiteral("upgrade"), QStringLiteral("--yes"),
                                          QStringLiteral("--phrases"), missing, QStringLiteral("--driver"),
                                          QStringLiteral("sqlite")});
    // Status 4 is what the tool returns for a phrases file that does not exist, even with --yes
    // given.
    QCOMPARE(r.status, 4);
    QVERIFY(r.out.contains(QStringLiteral("no such file")));
    // Never created.
    QVERIFY(!QFile::exists(missing));
}

void TestCtlSqlite::badDriver()
{
    const CtlRun::Result r = CtlRun::run({QStringLiteral("schema"), QStringLiteral("check"), QStringLiteral("--phrases"),
                                          QStringLiteral("x.db"), QStringLiteral("--driver"), QStringLiteral("oracle")});
    // An unknown driver name is refused with status 2 and a message on standard error.
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.contains(QStringLiteral("unknown back-end")));
}

// The test runs without a GUI application, since the tool's runs need only a core event loop.
QTEST_GUILESS_MAIN(TestCtlSqlite)
#include "tst_ctl_sqlite.moc"
