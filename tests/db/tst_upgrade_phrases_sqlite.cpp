// The phrases upgrade steps on SQLite (SQLCipher files): older generations
// brought forward equal a freshly created file; files too old to be upgraded
// are refused untouched.

#include "PhrasesUpgradeFixture.h"

#include "ZubExceptions.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace PhrasesUpgradeFixture;

// Each upgrade row builds an older file in m_tmp and compares it with m_fresh after the steps.
// m_fresh is the schema of a file that initTestCase creates at PhrasesVersion, so every comparison
// depends on initTestCase having run first.
class TestUpgradePhrasesSQLite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void upgradeEqualsCreation_data();
    void upgradeEqualsCreation();
    void tooOldRefused_data();
    void tooOldRefused();

private:
    std::unique_ptr<DbConnection> connect(const QString &path);
    // A keyed file of the generation of version, with its first rows.
    QString makeOld(const QString &name, int version);
    static QByteArray digest(const QString &path);

    QTemporaryDir m_tmp;
    SchemaSnapshot m_fresh;
};

// Opens a phrases SQLite connection to path, passing empty strings and false flags for the other
// settings. The caller owns the returned connection, and each scope here opens its own and drops
// it at the end of that scope.
std::unique_ptr<DbConnection> TestUpgradePhrasesSQLite::connect(const QString &path)
{
    auto c = std::make_unique<DbConnection>();
    c->params() = TAnyDBData::BuildMainParams(TZubDbKind::Phrases, dtSQLite, QString(), path, QString(), false,
                                              QString(), QString(), false, QString());
    c->open();
    return c;
}

QString TestUpgradePhrasesSQLite::makeOld(const QString &name, int version)
{
    const QString path = m_tmp.filePath(name + QStringLiteral(".db"));
    // Removing the file first means a rerun with the same name starts from an empty file instead
    // of adding tables to a leftover one.
    QFile::remove(path);
    auto c = connect(path);
    // The creation statements of that generation come first, then the rows that checkSomeRows
    // later expects to find after the upgrade.
    runStatements(c.get(), dtSQLite, creationAt(dtSQLite, version));
    DbTestSql::exec(c.get(), someRows(dtSQLite, version));
    return path;
}

QByteArray TestUpgradePhrasesSQLite::digest(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array instead of a hash.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The whole file's bytes are hashed, so any write at all, even to a page nobody reads, changes
    // the result.
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void TestUpgradePhrasesSQLite::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    const QString path = m_tmp.filePath(QStringLiteral("fresh.db"));
    {
        TAnyDBData dm;
        QCOMPARE(dm.CreatePhrasesDatabase(path, TAnyDBData::PhrasesVersion, QString(), QString(), false, dtSQLite, true),
                 int(TAnyDBData::orOk));
    }
    auto c = connect(path);
    m_fresh = SchemaSnapshot::read(c.get());
    // A snapshot that lacks files.hubchrowid fails the suite here, before any row compares against
    // it.
    QVERIFY(m_fresh.hasColumn(QStringLiteral("files"), QStringLiteral("hubchrowid")));
}

void TestUpgradePhrasesSQLite::upgradeEqualsCreation_data()
{
    QTest::addColumn<int>("version");
    // Each step's guard from both sides.
    for (int v : {10005027, 11000047, 11000048, 12000030, 12000031, 13000010, 13000011, 13000050, 13000051, 13005009,
                  13005010, 15000003, 15000004, 16000000, 16000083, 16000084, 16000085, 16000086, 16000155, 16000156, 16001999, 16002000, 16002001,
                  16005000, 17000003, 17000004, 17000008, 17000009, 18000002})
        QTest::addRow("%d", v) << v;
}

void TestUpgradePhrasesSQLite::upgradeEqualsCreation()
{
    QFETCH(int, version);
    const QString path = makeOld(QStringLiteral("old%1").arg(version), version);
    {
        auto c = connect(path);
        // The old file must differ from the fresh one, or the equality checked after the upgrade
        // would prove nothing.
        QVERIFY(!SchemaSnapshot::read(c.get()).differences(m_fresh).isEmpty());
    }
    {
        PhrasesUpgradeProbe dm;
        // Opening itself must succeed; runSteps then starts from the given version, and no script
        // may report an error.
        QCOMPARE(dm.OpenPhrasesDatabase(path, QString(), false, dtSQLite, false, false), int(TAnyDBData::orOk));
        QVERIFY(dm.runSteps(version, dtSQLite));
        QCOMPARE(dm.scriptErrors, QStringList());
    }
    // The file is reopened only after dm's scope has ended. Both the schema and the rows seeded by
    // makeOld must have survived the steps.
    auto c = connect(path);
    compareSchemas(c.get(), m_fresh);
    checkSomeRows(c.get(), version);
}

void TestUpgradePhrasesSQLite::tooOldRefused_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("9000000") << 9000000;
    QTest::newRow("10000127") << 10000127;
    // 10005026 is one below 10005027, the lowest generation that upgradeEqualsCreation accepts.
    QTest::newRow("10005026") << 10005026;
}

// Texts stored before 10005027 cannot be read back: the steps refuse (the
// open answers that the database needs an upgrade) before anything changes.
void TestUpgradePhrasesSQLite::tooOldRefused()
{
    QFETCH(int, version);
    const QString path = makeOld(QStringLiteral("tooold%1").arg(version), version);
    // The hash is taken before anything opens the file, so the final comparison also covers what
    // the open does.
    const QByteArray before = digest(path);
    {
        PhrasesUpgradeProbe dm;
        // The open is still accepted; the refusal comes only from runSteps.
        QCOMPARE(dm.OpenPhrasesDatabase(path, QString(), false, dtSQLite, false, false), int(TAnyDBData::orOk));
        try {
            dm.runSteps(version, dtSQLite);
            // This is reached only when runSteps returns without throwing.
            QFAIL("no refusal");
        } catch (const EZubSQLUpdateNeeded &e) {
            QCOMPARE(e.message(), QStringLiteral("Database is outdated!"));
        }
        QCOMPARE(dm.scriptErrors, QStringList());
    }
    // Byte-equal contents show that neither the open nor the refused steps wrote anything.
    QCOMPARE(digest(path), before);
}

QTEST_GUILESS_MAIN(TestUpgradePhrasesSQLite)
#include "tst_upgrade_phrases_sqlite.moc"
