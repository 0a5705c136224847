// The data module on SQLite files (SQLCipher): the keyed phrases file, the
// unkeyed statistics file, read-only opens, schema versions, a blob round
// trip, an error's native code and kind.

#include "AnyDBDataProbe.h"
#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "RegistryFixture.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>


using namespace RegistryFixture;

// Tests the data module's SQLite paths on throwaway files in a temporary directory. makeFile
// builds each file through the module's own BuildMainParams, so a phrases file gets the key and a
// statistics file does not, and stores a chosen version in an options row. Tests use TAnyDBData
// directly, or AnyDBDataProbe when they must set what file creation returns (createResult) and
// check which create and upgrade steps ran, and in what order (calls).
class TestAnyDBDataSqlite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void phrasesVersions_data();
    void phrasesVersions();
    void readOnlyOpen();
    void readOnlyFile();
    void missingPhrasesFile();
    void keyedFileNeedsTheKey();
    void statsFile();
    void missingStatsFileIsCreated();
    void blobRoundTrip();
    void errorCodeAndKind();

private:
    // A phrases (keyed) or statistics (plain) file with an options row.
    void makeFile(TZubDbKind kind, const QString &path, int version);
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAnyDBDataSqlite::init()
{
    // init runs before every test function, so each one starts in a new empty directory and the
    // previous one is released.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestAnyDBDataSqlite::makeFile(TZubDbKind kind, const QString &file, int version)
{
    DbConnection c;
    c.params() = TAnyDBData::BuildMainParams(kind, dtSQLite, QString(), file, QString(), false, QString(), QString(),
                                             false, QString());
    c.open();
    // The options row has oid 1, which errorCodeAndKind relies on to force a primary key
    // violation.
    exec(&c, {QStringLiteral("CREATE TABLE options (oid INTEGER PRIMARY KEY, version INTEGER)"),
              QStringLiteral("CREATE TABLE data (rowid INTEGER PRIMARY KEY)"),
              QStringLiteral("CREATE TABLE blobs (id INTEGER PRIMARY KEY, b BLOB)"),
              QStringLiteral("INSERT INTO options (oid, version) VALUES (1, %1)").arg(version)});
    c.close();
}

void TestAnyDBDataSqlite::phrasesVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("canUpdate");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("calls");
    // Target version is 18000003: an equal file opens with 0, a newer one returns 5, an older one
    // returns 6 unless canUpdate, and then it is upgraded from 17000000; a 16000084 file is
    // upgraded even without canUpdate.
    QTest::newRow("equal") << 18000003 << false << 0 << QStringList();
    QTest::newRow("newer") << 18000004 << false << 5 << QStringList();
    QTest::newRow("older, not allowed") << 17000000 << false << 6 << QStringList();
    QTest::newRow("older, allowed") << 17000000 << true << 0 << QStringList{"upgrade 0 17000000 18000003"};
    QTest::newRow("16000084, upgraded unasked") << 16000084 << false << 0 << QStringList{"upgrade 0 16000084 18000003"};
}

void TestAnyDBDataSqlite::phrasesVersions()
{
    QFETCH(int, version);
    QFETCH(bool, canUpdate);
    QFETCH(int, expected);
    QFETCH(QStringList, calls);
    const QString file = path("p.db");
    makeFile(TZubDbKind::Phrases, file, version);
    AnyDBDataProbe dm;
    // Making the probe's creation report the file as already there lets the open go on to the
    // version check.
    dm.createResult = 7; // the file exists
    QCOMPARE(dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, true, canUpdate), expected);
    // The creation runs first for a SQLite phrases file (it only makes missing files).
    QCOMPARE(dm.calls, QStringList{QStringLiteral("CreatePhrasesDatabase %1 18000003 2").arg(file)} + calls);
    QCOMPARE(dm.DBDriverType(), dtSQLite);
    // After a successful open DBVersion reports the target version, since any upgrade counts as
    // done; after a refusal it keeps the file's own version.
    QCOMPARE(dm.DBVersion(), expected == 0 ? 18000003 : version);
    QVERIFY(!dm.IsReadOnly());
}

void TestAnyDBDataSqlite::readOnlyOpen()
{
    const QString file = path("ro.db");
    makeFile(TZubDbKind::Phrases, file, 18000003);
    TAnyDBData dm;
    QCOMPARE(dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, false, false, QString(), QString(), true), 0);
    QVERIFY(dm.IsReadOnly());
    QCOMPARE(dm.Database()->params().value("OpenMode"), QString("ReadOnly"));
    dm.Query()->setSQL("INSERT INTO data (rowid) VALUES (5)");
    // The write fails because of the ReadOnly open mode, although the file itself is writable.
    QVERIFY_THROWS_EXCEPTION(DbException, dm.Query()->execSQL());

    // The next writable open clears the flag.
    QCOMPARE(dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, false, false), 0);
    // Without this open, IsReadOnly would stay set from the read-only open above.
    QVERIFY(!dm.IsReadOnly());
}

void TestAnyDBDataSqlite::readOnlyFile()
{
    const QString file = path("attr.db");
    makeFile(TZubDbKind::Phrases, file, 18000003);
    // Only the write permission is removed; the module sees this and opens read-only without being
    // asked.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
    TAnyDBData dm;
    QCOMPARE(dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, false, false), 0);
    QVERIFY(dm.IsReadOnly());
    QCOMPARE(dm.Database()->params().value("OpenMode"), QString("ReadOnly"));
}

void TestAnyDBDataSqlite::missingPhrasesFile()
{
    // The open creates the missing keyed file first, then opens it.
    TAnyDBData dm;
    QCOMPARE(dm.OpenPhrasesDatabase(path("none.db"), ZubUserRole, false, dtSQLite, true, false), 0);
    QVERIFY(QFile::exists(path("none.db")));
}

void TestAnyDBDataSqlite::keyedFileNeedsTheKey()
{
    // The phrases file is keyed: opening it as a plain (statistics) file fails.
    const QString file = path("keyed.db");
    makeFile(TZubDbKind::Phrases, file, 18000003);
    TAnyDBData dm;
    // The open reports 2, and LastDBError keeps the driver's message.
    QCOMPARE(dm.OpenStatsDatabase(file, 16000086, QString(), QString(), QString(), false, dtSQLite, false, false), 2);
    QVERIFY(!dm.LastDBError().isEmpty());
}

void TestAnyDBDataSqlite::statsFile()
{
    const QString file = path("s.db");
    makeFile(TZubDbKind::Stats, file, 16000086);
    AnyDBDataProbe dm;
    QCOMPARE(dm.OpenStatsDatabase(file, 16000086, QString(), QString(), QString(), false, dtSQLite, true, false), 0);
    QVERIFY(dm.calls.isEmpty());
    QCOMPARE(dm.DBVersion(), 16000086);
    // An older statistics file has no steps on SQLite: allowed, it opens and keeps its version.
    setVersion(dm.Database(), 16000000);
    // The last argument decides an older statistics file: true opens it with 0 and leaves its
    // version alone; false refuses with 6.
    QCOMPARE(dm.OpenStatsDatabase(file, 16000086, QString(), QString(), QString(), false, dtSQLite, true, true), 0);
    QCOMPARE(dm.DBVersion(), 16000000);
    QCOMPARE(dm.OpenStatsDatabase(file, 16000086, QString(), QString(), QString(), false, dtSQLite, true, false), 6);
}

void TestAnyDBDataSqlite::missingStatsFileIsCreated()
{
    AnyDBDataProbe dm;
    dm.createResult = 0;
    const QString file = path("new.db");
    QCOMPARE(dm.OpenStatsDatabase(file, 16000086, QString(), QString(), QString(), false, dtSQLite, false, false), 0);
    // The missing file is made through CreateStatsDatabase with the requested version; the probe's
    // createResult of 0 lets the open succeed.
    QCOMPARE(dm.calls, QStringList{QStringLiteral("CreateStatsDatabase %1 16000086 2").arg(file)});
}

void TestAnyDBDataSqlite::blobRoundTrip()
{
    const QString file = path("b.db");
    makeFile(TZubDbKind::Phrases, file, 18000003);
    TAnyDBData dm;
    QCOMPARE(dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, false, false), 0);
    checkBlobRoundTrip(dm);
}

void TestAnyDBDataSqlite::errorCodeAndKind()
{
    const QString file = path("e.db");
    makeFile(TZubDbKind::Phrases, file, 18000003);
    TAnyDBData dm;
    QStringList lines;
    // Only error log lines are kept, so the count below counts logged errors alone.
    connect(&dm, &TAnyDBData::OnLog, this, [&](QObject *, const QString &l, bool isError) {
        if (isError)
            lines << l;
    });
    QCOMPARE(dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, false, false), 0);
    dm.Query()->setSQL("SELECT * FROM nothere");
    try {
        dm.Query()->open();
        QFAIL("no exception");
    } catch (const DbException &e) {
        QCOMPARE(e.nativeCode(), 1); // SQLITE_ERROR
        QCOMPARE(e.kind(), TDBErrorKind::ekObjNotExists);
    }
    QCOMPARE(lines.size(), 1);
    // Each error line is prefixed with the file path in brackets, and the check below requires
    // that the file key never appears in it.
    QVERIFY2(lines[0].startsWith(QStringLiteral("[%1] SQL Error: ").arg(file)), qPrintable(lines[0]));
    QVERIFY(!lines[0].contains(Secrets::value(Secrets::SQLiteFilePassword)));

    // A unique violation.
    dm.Query()->setSQL("INSERT INTO options (oid, version) VALUES (1, 0)");
    try {
        dm.Query()->execSQL();
        QFAIL("no exception");
    } catch (const DbException &e) {
        QCOMPARE(e.kind(), TDBErrorKind::ekUKViolated);
        QCOMPARE(e.nativeCode(), 19); // SQLITE_CONSTRAINT
    }
}

QTEST_GUILESS_MAIN(TestAnyDBDataSqlite)
#include "tst_anydbdata_sqlite.moc"
