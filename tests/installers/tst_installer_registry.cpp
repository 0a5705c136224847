// The client installers in the registry's updates table on one engine (chosen
// at build time): storing a file, the same version again, a newer version
// replacing older ones of its type only, release and hold back, delete, the
// clients' reading side and the status texts; on MariaDB an installer beyond
// the server's max_allowed_packet.

#include "AnyDBDataU.h"
#include "InstallerRegistry.h"
#include "InstallerRules.h"
#include "InstallerStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <QTemporaryDir>
#include <QtTest>

namespace {

#if defined(ZUB_INSTALLER_EMBEDDED)
constexpr auto Engine = InstallerRegistry::Engine::FirebirdEmbedded;
#elif ZUB_INSTALLER_BACKEND == 0
constexpr auto Engine = InstallerRegistry::Engine::FirebirdServer;
#elif ZUB_INSTALLER_BACKEND == 3
constexpr auto Engine = InstallerRegistry::Engine::MariaDb;
#else
constexpr auto Engine = InstallerRegistry::Engine::SQLite;
#endif

using DbTestSql::integer;
using DbTestSql::scalar;

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QByteArray data(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (qsizetype i = 0; i < n; ++i)
        data[i] = char(g.bounded(256));
    return data;
}

} // namespace

class TestInstallerRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void storeStreamsTheFile();
    void sameVersionAgainChangesNothing();
    void newerRemovesOlderOfItsTypeOnly();
    void releaseAndHoldBack();
    void deleteRemovesAll();
    void clientReadsNewestWindowsInstaller();
    void missingFileFails();
    void placeholdersInFileName_data();
    void placeholdersInFileName();
    void storedBytesCheckedAgainstHash();
    void statusTexts_data();
    void statusTexts();
    void tooLargeForServer();
    void workerStoresWithProgress();
    void cancelledStoreLeavesNothing();
    void storeGoneMidwayLeavesNoHalfRow();

private:
    QString writeFile(const QString &name, const QByteArray &data);
    int rows(const QString &where = QString());
    InstallerRules::Status status(bool autoInstall, int newAppVer = 0, int newAppVerMac = 0);

    InstallerRegistry m_registry{Engine};
    TAnyDBData m_dm;
    QTemporaryDir m_files;
};

void TestInstallerRegistry::initTestCase()
{
    try {
        const QString why = m_registry.create(QStringLiteral("zubinst"));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    } catch (const DbException &e) {
        QFAIL(qPrintable(QStringLiteral("test registry not available: %1").arg(e.message())));
    }
    QVERIFY2(m_registry.open(m_dm), qPrintable(m_dm.LastDBError()));
}

void TestInstallerRegistry::cleanupTestCase()
{
    m_dm.CloseDatabase();
    m_registry.drop();
}

void TestInstallerRegistry::init()
{
    m_registry.clear();
}

QString TestInstallerRegistry::writeFile(const QString &name, const QByteArray &data)
{
    const QString path = m_files.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return QString();
    return path;
}

int TestInstallerRegistry::rows(const QString &where)
{
    return int(integer(m_registry.other(), QStringLiteral("SELECT COUNT(*) FROM updates ") + where));
}

InstallerRules::Status TestInstallerRegistry::status(bool autoInstall, int newAppVer, int newAppVerMac)
{
    return InstallerRules::status(m_dm.StoredInstallers(), autoInstall, newAppVer, newAppVerMac,
                                  [this](int w, int m, int *total) { return m_dm.CountOutdatedClients(w, m, total); });
}

// The whole file arrives in the row with its name (a quote in it doubled),
// version, mode and type; the highest version is reported.
void TestInstallerRegistry::storeStreamsTheFile()
{
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 17, 1); // several chunks and segments
    const QString path = writeFile(QStringLiteral("Anna's setup.exe"), data);
    QVERIFY(m_dm.SendClientUpdate(path, 18002005, 0, 1));
    QCOMPARE(rows(), 1);
    DbConnection *v = m_registry.other();
    QCOMPARE(scalar(v, QStringLiteral("SELECT setup FROM updates")).toByteArray(), data);
    QCOMPARE(scalar(v, QStringLiteral("SELECT filename FROM updates")).toString(), QStringLiteral("Anna's setup.exe"));
    QCOMPARE(integer(v, QStringLiteral("SELECT version FROM updates")), 18002005);
    QCOMPARE(integer(v, QStringLiteral("SELECT installmode FROM updates")), 1);
    QCOMPARE(integer(v, QStringLiteral("SELECT installtype FROM updates")), 0);
    QCOMPARE(m_dm.MaxUpdateVersionForMode(3), 18002005);
}

void TestInstallerRegistry::sameVersionAgainChangesNothing()
{
    const QByteArray first = randomBytes(5000, 2);
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("a.exe"), first), 18002005, 0, 0));
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("b.exe"), randomBytes(6000, 3)), 18002005, 0, 1));
    QCOMPARE(rows(), 1);
    QCOMPARE(scalar(m_registry.other(), QStringLiteral("SELECT setup FROM updates")).toByteArray(), first);
    QCOMPARE(integer(m_registry.other(), QStringLiteral("SELECT installmode FROM updates")), 0);
}

// Storing 18.3.0 removes the Windows installers below it; the Mac installer stays.
void TestInstallerRegistry::newerRemovesOlderOfItsTypeOnly()
{
    const QString file = writeFile(QStringLiteral("x.exe"), randomBytes(1000, 4));
    QVERIFY(m_dm.SendClientUpdate(file, 18001000, 0, 1));
    QVERIFY(m_dm.SendClientUpdate(file, 18002000, 1, 1));
    QVERIFY(m_dm.SendClientUpdate(file, 18003000, 0, 1));
    QCOMPARE(rows(QStringLiteral("WHERE installtype = 0")), 1);
    QCOMPARE(integer(m_registry.other(), QStringLiteral("SELECT version FROM updates WHERE installtype = 0")), 18003000);
    QCOMPARE(rows(QStringLiteral("WHERE installtype = 1")), 1);
    QCOMPARE(m_dm.MaxUpdateVersionForMode(0), 18003000);
}

// A held-back installer shows text 97 and offers the release; after it, text 104.
void TestInstallerRegistry::releaseAndHoldBack()
{
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("x.exe"), randomBytes(1000, 5)), 18002005, 0, 0));
    InstallerRules::Status s = status(false);
    QCOMPARE(s.fileTextId, 97);
    QVERIFY(s.checkIsPush && s.showPush && !s.showUnpush && s.showDelete);
    QCOMPARE(s.fileVersion, QStringLiteral("18.2.5"));

    m_dm.SetInstallMode(1);
    QCOMPARE(rows(QStringLiteral("WHERE installmode = 1")), 1);
    s = status(false);
    QCOMPARE(s.fileTextId, 104);
    QVERIFY(!s.checkIsPush && !s.showPush && s.showUnpush);

    m_dm.SetInstallMode(0);
    QCOMPARE(rows(QStringLiteral("WHERE installmode = 0")), 1);
    // With auto-install every installer counts as released; neither action shows.
    s = status(true);
    QCOMPARE(s.fileTextId, 104);
    QVERIFY(!s.showPush && !s.showUnpush);
}

void TestInstallerRegistry::deleteRemovesAll()
{
    const QString file = writeFile(QStringLiteral("x.exe"), randomBytes(1000, 6));
    QVERIFY(m_dm.SendClientUpdate(file, 18002005, 0, 1));
    QVERIFY(m_dm.SendClientUpdate(file, 18002005 + 1, 1, 1));
    m_dm.DeleteInstallers();
    QCOMPARE(rows(), 0);
    QCOMPARE(m_dm.MaxUpdateVersionForMode(1), 0);
    const InstallerRules::Status s = status(false);
    QCOMPARE(s.fileTextId, 105);
    QCOMPARE(s.clientsTextId, 108);
    QVERIFY(!s.showDelete && !s.showPush && !s.showUnpush);
    QCOMPARE(s.winVersion, 0);
    // The same version can be stored again after the delete.
    QVERIFY(m_dm.SendClientUpdate(file, 18002005, 0, 1));
    QCOMPARE(rows(), 1);
}

// The clients' side: the newest Windows installer newer than the client is
// saved under the stored file's extension; without one nothing is saved and
// the install mode is 1.
void TestInstallerRegistry::clientReadsNewestWindowsInstaller()
{
    const QByteArray data = randomBytes(70000, 7);
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("setup.msi"), data), 18002005, 0, 0));
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("mac.pkg"), randomBytes(100, 8)), 18009000, 1, 1));

    QString save = m_files.filePath(QStringLiteral("download.tmp"));
    int mode = -1;
    QVERIFY(m_dm.CheckForClientUpdate(save, mode, 18000003));
    QCOMPARE(save, m_files.filePath(QStringLiteral("download.msi")));
    QCOMPARE(mode, 0);
    QFile f(save);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), data);

    QString none = m_files.filePath(QStringLiteral("none.tmp"));
    mode = -1;
    QVERIFY(!m_dm.CheckForClientUpdate(none, mode, 18002005));
    QCOMPARE(mode, 1);
    QVERIFY(!QFile::exists(none));
}

void TestInstallerRegistry::missingFileFails()
{
    QVERIFY(!m_dm.SendClientUpdate(m_files.filePath(QStringLiteral("gone.exe")), 18002005, 0, 1));
    QVERIFY(m_dm.LastDBError().contains(QLatin1String("gone.exe")));
    QCOMPARE(m_dm.LastDBErrorKind(), TDBErrorKind::ekOther);
    QCOMPARE(rows(), 0);
}

void TestInstallerRegistry::placeholdersInFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("%1") << QStringLiteral("setup %1.exe");
    QTest::newRow("%2%3") << QStringLiteral("a%2b%3c.exe");
    QTest::newRow("%4 and a quote") << QStringLiteral("O'Neil %4 %9.exe");
    QTest::newRow("percent alone") << QStringLiteral("100%.exe");
}

// A file name is text of the row: placeholders in it neither break the
// statement nor change the numbers stored beside it.
void TestInstallerRegistry::placeholdersInFileName()
{
    QFETCH(QString, name);
    const QByteArray data = randomBytes(2000, 11);
    QVERIFY2(m_dm.SendClientUpdate(writeFile(name, data), 18002005, 0, 1), qPrintable(m_dm.LastDBError()));
    DbConnection *v = m_registry.other();
    QCOMPARE(rows(), 1);
    QCOMPARE(scalar(v, QStringLiteral("SELECT filename FROM updates")).toString(), name);
    QCOMPARE(integer(v, QStringLiteral("SELECT version FROM updates")), 18002005);
    QCOMPARE(integer(v, QStringLiteral("SELECT installmode FROM updates")), 1);
    QCOMPARE(integer(v, QStringLiteral("SELECT installtype FROM updates")), 0);
    QCOMPARE(scalar(v, QStringLiteral("SELECT setup FROM updates")).toByteArray(), data);
}

// With the hash taken while downloading, the stored value is compared with
// it: a file whose bytes are not those downloaded is not stored, and the
// installer stored before stays.
void TestInstallerRegistry::storedBytesCheckedAgainstHash()
{
    const QByteArray older = randomBytes(1000, 12);
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("old.exe"), older), 18001000, 0, 1));

    const QByteArray downloaded = randomBytes(5000, 13);
    const QByteArray hash = QCryptographicHash::hash(downloaded, QCryptographicHash::Sha256);
    QByteArray swapped = downloaded;
    swapped[100] = char(swapped[100] ^ 0x55);
    const QString path = writeFile(QStringLiteral("WordlarkSetup.exe"), swapped);
    QVERIFY(!m_dm.SendClientUpdate(path, 18002005, 0, 1, hash));
    QVERIFY2(m_dm.LastDBError().contains(QLatin1String("SHA-256")), qPrintable(m_dm.LastDBError()));
    DbConnection *v = m_registry.other();
    QCOMPARE(rows(), 1);
    QCOMPARE(integer(v, QStringLiteral("SELECT version FROM updates")), 18001000);

    // The bytes downloaded are stored, and replace the older installer.
    QVERIFY(writeFile(QStringLiteral("WordlarkSetup.exe"), downloaded) == path);
    QVERIFY2(m_dm.SendClientUpdate(path, 18002005, 0, 1, hash), qPrintable(m_dm.LastDBError()));
    QCOMPARE(rows(), 1);
    QCOMPARE(scalar(v, QStringLiteral("SELECT setup FROM updates")).toByteArray(), downloaded);
}

void TestInstallerRegistry::statusTexts_data()
{
    QTest::addColumn<int>("stored");     // Windows installer stored (0: none)
    QTest::addColumn<int>("newAppVer");
    QTest::addColumn<int>("textId");
    QTest::addColumn<int>("outdated");
    // Clients: Windows 18.0.3 and 18.2.5, Mac 18.0.3, a third-product client 1.0.0.
    QTest::newRow("nothing known") << 0 << 0 << 108 << 0;
    QTest::newRow("stored 18.2.5") << 18002005 << 0 << 107 << 1;
    QTest::newRow("known 18.3.0") << 0 << 18003000 << 107 << 2;
    QTest::newRow("all up to date") << 18000003 << 0 << 106 << 0;
}

// The outdated clients: Windows clients below the newer of the known and the
// stored Windows version; the Mac client below the known Mac version; other
// products never count. The total counts every registered client.
void TestInstallerRegistry::statusTexts()
{
    QFETCH(int, stored);
    QFETCH(int, newAppVer);
    QFETCH(int, textId);
    QFETCH(int, outdated);
    m_registry.addClient(QStringLiteral("PC1"), 18000003, 0);
    m_registry.addClient(QStringLiteral("PC2"), 18002005, 0);
    m_registry.addClient(QStringLiteral("MAC1"), 18000003, 1);
    m_registry.addClient(QStringLiteral("KTR1"), 1000000, 0, 1);
    if (stored)
        QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("x.exe"), randomBytes(100, 9)), stored, 0, 1));
    const InstallerRules::Status s = status(false, newAppVer, 0);
    QCOMPARE(s.clientsTextId, textId);
    QCOMPARE(s.outdated, outdated);
    if (textId != 108)
        QCOMPARE(s.total, 4);
    QCOMPARE(s.clientsColour, textId == 107 ? InstallerRules::Colour::Red : InstallerRules::Colour::Green);
    QCOMPARE(m_dm.OldestClientVersion(), 18000003);
}

// An installer beyond the server's max_allowed_packet is refused before it is
// sent, with a text that names the setting; nothing is stored.
void TestInstallerRegistry::tooLargeForServer()
{
    if (Engine != InstallerRegistry::Engine::MariaDb)
        QSKIP("the packet limit is MariaDB's");
    const qint64 limit = integer(m_registry.other(), QStringLiteral("SELECT @@max_allowed_packet"));
    QVERIFY(limit > 0);
    const QString path = m_files.filePath(QStringLiteral("big.exe"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(limit + 1)); // sparse: costs no disk
    }
    QVERIFY(!m_dm.SendClientUpdate(path, 18002005, 0, 1));
    QVERIFY2(m_dm.LastDBError().contains(QLatin1String("max_allowed_packet")), qPrintable(m_dm.LastDBError()));
    QVERIFY(m_dm.LastDBError().contains(QLatin1String("larger than the database server accepts")));
    QCOMPARE(rows(), 0);
    // The connection stays usable.
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("small.exe"), randomBytes(100, 10)), 18002005, 0, 1));
    QCOMPARE(rows(), 1);
}

// The installer stored on a worker with a data module of its own on the
// main connection's target: the bytes sent come back in order up to the
// file's size, the window's event loop runs meanwhile, the row holds the
// file.
void TestInstallerRegistry::workerStoresWithProgress()
{
    const QByteArray data = randomBytes(6 * 1024 * 1024, 7);
    const QString path = writeFile(QStringLiteral("worker.exe"), data);
    InstallerStore store;
    QList<qint64> done;
    qint64 total = -1;
    connect(&store, &InstallerStore::progress, this, [&](qint64 d, qint64 t) {
        done << d;
        total = t;
    });
    QSignalSpy finished(&store, &InstallerStore::finished);
    int passes = 0;
    QTimer everyPass;
    everyPass.setInterval(0);
    connect(&everyPass, &QTimer::timeout, this, [&passes] { ++passes; });
    everyPass.start();

    InstallerStore::Request r;
    r.target = m_dm.ConnectionTarget();
    r.fileName = path;
    r.version = 18004000;
    QVERIFY(store.start(r));
    QVERIFY(store.busy());
    QVERIFY(!store.start(r)); // one at a time
    QVERIFY(finished.wait(120000));
    everyPass.stop();
    const auto outcome = finished.at(0).at(0).value<InstallerStore::Outcome>();
    QVERIFY2(outcome.stored, qPrintable(outcome.error));
    QVERIFY(!store.busy());
    QVERIFY2(passes > 0, "the event loop did not run while the installer was stored");
    QCOMPARE(total, qint64(data.size()));
    QVERIFY(done.size() >= 3);
    QCOMPARE(done.first(), 0);
    QCOMPARE(done.last(), qint64(data.size()));
    QVERIFY(std::is_sorted(done.begin(), done.end()));
    QCOMPARE(rows(QStringLiteral("WHERE version = 18004000")), 1);
    QString savePath = m_files.filePath(QStringLiteral("back.bin"));
    int mode = -1;
    QVERIFY(m_dm.CheckForClientUpdate(savePath, mode, 18000000));
    QFile back(savePath);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QVERIFY(back.readAll() == data);
}

// Cancel while the bytes go out: the store's transaction is rolled back, the
// older installer it would have replaced stays.
void TestInstallerRegistry::cancelledStoreLeavesNothing()
{
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("old.exe"), randomBytes(1000, 1)), 18001000, 0, 0));
    const QString path = writeFile(QStringLiteral("cancel.exe"), randomBytes(6 * 1024 * 1024, 8));
    InstallerStore store;
    // Cancelled on the worker after the first piece went out.
    int pieces = 0;
    connect(&store, &InstallerStore::progress, &store, [&](qint64 d, qint64) {
        if (d > 0 && ++pieces == 1)
            store.cancel();
    }, Qt::DirectConnection);
    QSignalSpy finished(&store, &InstallerStore::finished);
    InstallerStore::Request r;
    r.target = m_dm.ConnectionTarget();
    r.fileName = path;
    r.version = 18005000;
    QVERIFY(store.start(r));
    QVERIFY(finished.wait(120000));
    const auto outcome = finished.at(0).at(0).value<InstallerStore::Outcome>();
    QVERIFY(!outcome.stored);
    QVERIFY(outcome.cancelled);
    QCOMPARE(rows(QStringLiteral("WHERE version = 18005000")), 0);
    QCOMPARE(rows(QStringLiteral("WHERE version = 18001000")), 1);
    // The connection of the console is not disturbed.
    QCOMPARE(m_dm.MaxUpdateVersionForMode(0), 18001000);
}

// The owner goes while the store runs (the window closed): the store is
// stopped and waited for, and leaves either the whole row or none.
void TestInstallerRegistry::storeGoneMidwayLeavesNoHalfRow()
{
    const QByteArray data = randomBytes(6 * 1024 * 1024, 9);
    const QString path = writeFile(QStringLiteral("gone.exe"), data);
    {
        InstallerStore store;
        InstallerStore::Request r;
        r.target = m_dm.ConnectionTarget();
        r.fileName = path;
        r.version = 18006000;
        QVERIFY(store.start(r));
        QTest::qWait(20);
    }
    const int n = rows(QStringLiteral("WHERE version = 18006000"));
    QVERIFY(n == 0 || n == 1);
    if (n == 1) {
        QString savePath = m_files.filePath(QStringLiteral("gone.bin"));
        int mode = -1;
        QVERIFY(m_dm.CheckForClientUpdate(savePath, mode, 18000000));
        QFile back(savePath);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll() == data);
    }
}

QTEST_GUILESS_MAIN(TestInstallerRegistry)
#include "tst_installer_registry.moc"
