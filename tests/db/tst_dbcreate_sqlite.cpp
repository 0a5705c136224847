// Creation of the phrases (keyed) and statistics files on SQLite (SQLCipher).

#include "DbCreateFixture.h"

#include "Secrets.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace DbCreateFixture;

// Each private slot runs as one Qt test, and a slot ending in _data feeds rows to the slot of the
// same name; m_tmp is one temporary directory shared by all the tests, so each test works on a
// file name of its own.
class TestDbCreateSQLite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createAndCreateAgain_data();
    void createAndCreateAgain();
    void phrasesFileIsKeyed();
    void phrasesThroughOpen();
    void noRegistryOnSQLite();

private:
    // Hashes the whole file with SHA-256, or returns an empty array when the file cannot be
    // opened, so an empty result means there is no readable file.
    static QByteArray digest(const QString &path);
    static std::unique_ptr<DbConnection> connect(TZubDbKind kind, const QString &path, const QString &key);
    QTemporaryDir m_tmp;
};

QByteArray TestDbCreateSQLite::digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The caller owns the connection; open() runs before the return, so a failing open surfaces here
// and not at the first query.
std::unique_ptr<DbConnection> TestDbCreateSQLite::connect(TZubDbKind kind, const QString &path, const QString &key)
{
    auto c = std::make_unique<DbConnection>();
    c->params() = TAnyDBData::BuildMainParams(kind, dtSQLite, QString(), path, QString(), false, QString(), QString(),
                                              false, QString());
    // A null key adds no Password parameter at all, while an empty but non-null key would still
    // add one.
    if (!key.isNull())
        c->params().add(QStringLiteral("Password"), key);
    c->open();
    return c;
}

void TestDbCreateSQLite::createAndCreateAgain_data()
{
    QTest::addColumn<TZubDbKind>("kind");
    QTest::newRow("phrases") << TZubDbKind::Phrases;
    QTest::newRow("statistics") << TZubDbKind::Stats;
}

void TestDbCreateSQLite::createAndCreateAgain()
{
    QFETCH(TZubDbKind, kind);
    // The kind's integer value is put into the file name, so the two data rows never share a file
    // inside the shared temporary directory.
    const QString path = m_tmp.filePath(QStringLiteral("db%1.db").arg(int(kind)));
    {
        // The scope ends dm's life before the file is hashed, so its connection is gone when the
        // bytes are read.
        TAnyDBData dm;
        QCOMPARE(create(dm, kind, path, QString(), QString(), dtSQLite), int(TAnyDBData::orOk));
        QCOMPARE(dm.DBDriverType(), dtSQLite);
    }
    const QByteArray before = digest(path);
    QVERIFY(!before.isEmpty());
    {
        TAnyDBData dm;
        // A second create on an existing file must report orAlreadyExists; the digest compared
        // below proves it also wrote nothing.
        QCOMPARE(create(dm, kind, path, QString(), QString(), dtSQLite), int(TAnyDBData::orAlreadyExists));
    }
    QCOMPARE(digest(path), before);

    // Only the phrases file takes the file password, so the statistics file is opened with a null
    // key and no Password parameter.
    const QString key = kind == TZubDbKind::Phrases ? Secrets::value(Secrets::SQLiteFilePassword) : QString();
    auto c = connect(kind, path, key);
    checkFirstRows(c.get(), kind, dtSQLite);
    exec(c.get(), clientWrites(kind, dtSQLite));
    checkClientWrites(c.get(), kind);
}

// The phrases file opens with the file password only.
void TestDbCreateSQLite::phrasesFileIsKeyed()
{
    const QString path = m_tmp.filePath(QStringLiteral("keyed.db"));
    TAnyDBData dm;
    QCOMPARE(dm.CreatePhrasesDatabase(path, TAnyDBData::PhrasesVersion, QString(), QString(), false, dtSQLite, true),
             int(TAnyDBData::orOk));
    dm.Database()->close();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A plain SQLite file starts with the text "SQLite format 3", so its absence in the first 16
    // bytes shows the file is enciphered.
    QVERIFY(!f.read(16).startsWith("SQLite format 3"));
    f.close();
    // Either the open or the first query may throw; both sit inside the block, so either one
    // passes the check.
    QVERIFY_THROWS_EXCEPTION(DbException, {
        auto c = connect(TZubDbKind::Phrases, path, QStringLiteral("wrong key"));
        integer(c.get(), QStringLiteral("SELECT COUNT(*) FROM options"));
    });
    auto c = connect(TZubDbKind::Phrases, path, Secrets::value(Secrets::SQLiteFilePassword));
    QCOMPARE(integer(c.get(), QStringLiteral("SELECT version FROM options")), TAnyDBData::PhrasesVersion);
}

// The phrases open creates a missing file first, then opens it.
void TestDbCreateSQLite::phrasesThroughOpen()
{
    const QString path = m_tmp.filePath(QStringLiteral("opened.db"));
    TAnyDBData dm;
    QCOMPARE(dm.OpenPhrasesDatabase(path, QString(), false, dtSQLite, true, false), int(TAnyDBData::orOk));
    // The file did not exist before the open, so one row in levels shows the open created and
    // filled it.
    QCOMPARE(integer(dm.Database(), QStringLiteral("SELECT COUNT(*) FROM levels")), 1);
}

void TestDbCreateSQLite::noRegistryOnSQLite()
{
    const QString path = m_tmp.filePath(QStringLiteral("registry.db"));
    TAnyDBData dm;
    // On SQLite the license database is refused with orFailed, and no file may be left behind at
    // the path.
    QCOMPARE(dm.CreateLicenseDatabase(path, TAnyDBData::LicenseVersion, QString(), QString(), false, dtSQLite),
             int(TAnyDBData::orFailed));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestDbCreateSQLite)
#include "tst_dbcreate_sqlite.moc"
