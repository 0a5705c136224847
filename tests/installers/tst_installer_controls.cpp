// The installer controls of the Online Updates page against a real registry
// (a SQLite file): the upload with its version rules, release and hold back,
// the auto-install box, delete, the downloaded installer and the status
// texts as the labels show them. The dialogs are replaced by answers.

#include "DbTestSql.h"
#include "FTLanguage.h"
#include "InstallerControls.h"
#include "InstallerRegistry.h"
#include "TextFormat.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QGridLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

class TestControls : public InstallerControls
{
public:
    using InstallerControls::InstallerControls;
    QString file;
    QString answer;
    bool answerGiven = true;
    int versionQuestions = 0;
    QList<int> warnings;
    bool confirm = true;

protected:
    QString chooseInstallerFile() override { return file; }
    bool askVersion(QString *a) override
    {
        ++versionQuestions;
        *a = answer;
        return answerGiven;
    }
    void showWarning(int textId) override { warnings << textId; }
    bool confirmDelete() override { return confirm; }
};

} // namespace

class TestInstallerControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void uploadAsksVersion_data();
    void uploadAsksVersion();
    void exeWithoutVersionIsRefused();
    void releaseAndHoldBack();
    void autoInstallReleasesEverything();
    void deleteAsksFirst();
    void downloadedInstallerIsStored();
    void downloadingShowsItsStatus();
    void downloadedInstallerChangedOnDisk();
    void uploadShowsProgressAndCancels();
    void uploadErrorIsADatabaseError();

private:
    QString writeFile(const QString &name);
    // The store runs on a worker: waits until it has ended and the controls
    // took its outcome.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!m_controls->isStoring(), 30000); }
    int rows(const QString &where = QString());

    InstallerRegistry m_registry{InstallerRegistry::Engine::SQLite};
    TAnyDBData m_dm;
    QTemporaryDir m_files;
    std::unique_ptr<QWidget> m_group;
    TestControls *m_controls = nullptr;
};

void TestInstallerControls::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
    QCOMPARE(m_registry.create(QStringLiteral("controls")), QString());
    QVERIFY(m_registry.open(m_dm));
}

void TestInstallerControls::init()
{
    m_registry.clear();
    m_group = std::make_unique<QWidget>();
    auto *grid = new QGridLayout(m_group.get());
    m_controls = new TestControls(m_group.get());
    m_controls->placeInto(grid, 0, 1, 2);
    m_controls->setDataModule(&m_dm);
    m_controls->RefreshStatus();
}

void TestInstallerControls::cleanup()
{
    m_group.reset();
}

QString TestInstallerControls::writeFile(const QString &name)
{
    const QString path = m_files.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QByteArray(4096, 'i'));
    return path;
}

int TestInstallerControls::rows(const QString &where)
{
    return int(DbTestSql::integer(m_registry.other(), QStringLiteral("SELECT COUNT(*) FROM updates ") + where));
}

void TestInstallerControls::uploadAsksVersion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("warning"); // 0: stored
    QTest::newRow("a version") << "18.2.5" << 0;
    QTest::newRow("not a version") << "latest" << 481;
    QTest::newRow("empty") << "" << 481;
    QTest::newRow("18.0.0") << "18.0.0" << 487;
}

// A file that is not ".exe" asks for its version; an answer that is not a
// version is refused with 481, one not above 18.0.0 with 487.
void TestInstallerControls::uploadAsksVersion()
{
    QFETCH(QString, answer);
    QFETCH(int, warning);
    m_controls->file = writeFile(QStringLiteral("setup.msi"));
    m_controls->answer = answer;
    m_controls->UploadInstallerActExecute();
    settle();
    QCOMPARE(m_controls->versionQuestions, 1);
    if (warning) {
        QCOMPARE(m_controls->warnings, QList<int>{warning});
        QCOMPARE(rows(), 0);
        QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(105));
        return;
    }
    QVERIFY(m_controls->warnings.isEmpty());
    QCOMPARE(rows(QStringLiteral("WHERE version = 18002005 AND installmode = 0")), 1);
    QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(97, {QStringLiteral("18.2.5")}));
    // The same version again is not newer than the stored installer.
    m_controls->UploadInstallerActExecute();
    settle();
    QCOMPARE(m_controls->warnings, QList<int>{487});
}

void TestInstallerControls::exeWithoutVersionIsRefused()
{
    m_controls->file = writeFile(QStringLiteral("Setup.EXE"));
    m_controls->UploadInstallerActExecute();
    settle();
    QCOMPARE(m_controls->versionQuestions, 0);
    QCOMPARE(m_controls->warnings, QList<int>{481});
    QCOMPARE(rows(), 0);
}

// A held-back installer shows text 97 and offers the release; released, text
// 104 and the hold-back action.
void TestInstallerControls::releaseAndHoldBack()
{
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("a.exe")), 18002005, 0, 0));
    m_controls->RefreshStatus();
    QVERIFY(m_controls->CheckIsPush());
    QVERIFY(m_controls->PushInstAct()->isVisible());
    QVERIFY(!m_controls->UnPushAct()->isVisible());
    QVERIFY(m_controls->DelInstAct()->isVisible());

    m_controls->PushInstAct()->trigger();
    QCOMPARE(rows(QStringLiteral("WHERE installmode = 1")), 1);
    QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(104, {QStringLiteral("18.2.5")}));
    QVERIFY(!m_controls->PushInstAct()->isVisible());
    QVERIFY(m_controls->UnPushAct()->isVisible());

    m_controls->UnPushAct()->trigger();
    QCOMPARE(rows(QStringLiteral("WHERE installmode = 0")), 1);
    QVERIFY(m_controls->PushInstAct()->isVisible());
}

// Ticking the box releases every stored installer and hides both actions;
// installers stored while it is ticked are released.
void TestInstallerControls::autoInstallReleasesEverything()
{
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("a.exe")), 18002005, 0, 0));
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("m.pkg")), 18002000, 1, 0));
    QSignalSpy changed(m_controls, &InstallerControls::autoInstallChanged);
    m_controls->AutoInstallCheck()->click();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(rows(QStringLiteral("WHERE installmode = 1")), 2);
    QVERIFY(!m_controls->PushInstAct()->isVisible());
    QVERIFY(!m_controls->UnPushAct()->isVisible());

    m_controls->file = writeFile(QStringLiteral("b.msi"));
    m_controls->answer = QStringLiteral("18.3.0");
    m_controls->UploadInstallerActExecute();
    settle();
    QCOMPARE(rows(QStringLiteral("WHERE version = 18003000 AND installmode = 1")), 1);
    QCOMPARE(rows(QStringLiteral("WHERE installtype = 1")), 1);
}

void TestInstallerControls::deleteAsksFirst()
{
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("a.exe")), 18002005, 0, 1));
    m_controls->RefreshStatus();
    m_controls->confirm = false;
    m_controls->DelInstAct()->trigger();
    QCOMPARE(rows(), 1);
    m_controls->confirm = true;
    m_controls->DelInstAct()->trigger();
    QCOMPARE(rows(), 0);
    QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(105));
    QCOMPARE(m_controls->UpdateStatusLbl1()->text(), numberedText(108));
    QVERIFY(!m_controls->DelInstAct()->isVisible());
    // The deleted version can be uploaded again.
    m_controls->file = writeFile(QStringLiteral("a.msi"));
    m_controls->answer = QStringLiteral("18.2.5");
    m_controls->UploadInstallerActExecute();
    settle();
    QVERIFY(m_controls->warnings.isEmpty());
    QCOMPARE(rows(), 1);
}

// The downloaded file (without a version resource: the version of the
// update service counts) is stored, its version recorded, the file deleted;
// the clients below it are counted as outdated.
void TestInstallerControls::downloadedInstallerIsStored()
{
    m_registry.addClient(QStringLiteral("PC1"), 18000003, 0);
    m_registry.addClient(QStringLiteral("PC2"), 18003000, 0);
    int known = 0;
    m_controls->setKnownVersions([&] { return known; }, [] { return 0; });
    connect(m_controls, &InstallerControls::newClientVersionKnown, this, [&](int v) { known = v; });
    const QString path = writeFile(QStringLiteral("WordlarkSetup.exe"));
    QVERIFY(m_controls->storeDownloadedInstaller(path, 18003000));
    settle();
    QCOMPARE(known, 18003000);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(rows(QStringLiteral("WHERE version = 18003000 AND installmode = 0")), 1);
    QCOMPARE(DbTestSql::integer(m_registry.other(), QStringLiteral("SELECT maxzubver FROM options")), 18003000);
    QCOMPARE(m_controls->UpdateStatusLbl1()->text(), numberedText(107, {QStringLiteral("1"), QStringLiteral("2")}));
}

void TestInstallerControls::downloadingShowsItsStatus()
{
    m_controls->setDownloading(true);
    QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(103));
    // The bytes received, the size and the percentage.
    m_controls->showDownloadProgress(3 * 1024 * 1024 + 200 * 1024, 10 * 1024 * 1024);
    QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(103) + QStringLiteral(" 3.2 MB of 10.0 MB (31%)"));
    m_controls->setDownloading(true);
    QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(103));
    QVERIFY(m_controls->UpdActBtn()->isHidden());
    QVERIFY(m_dm.SendClientUpdate(writeFile(QStringLiteral("a.exe")), 18002005, 0, 1));
    m_controls->RefreshStatus(); // skipped while downloading
    QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(103));
    m_controls->setDownloading(false);
    m_controls->RefreshStatus();
    QCOMPARE(m_controls->UpdateStatusLbl2()->text(), numberedText(104, {QStringLiteral("18.2.5")}));
    QVERIFY(!m_controls->UpdActBtn()->isHidden());
}

// The file's bytes must be those the download received (its hash): a file
// changed after the download is neither stored nor taken as the newest
// version, and is removed; the unchanged file is stored.
void TestInstallerControls::downloadedInstallerChangedOnDisk()
{
    QList<EZubDBError> errors;
    m_controls->setDatabaseErrorBox([&errors](const EZubDBError &e) { errors << e; });
    int known = 0;
    connect(m_controls, &InstallerControls::newClientVersionKnown, this, [&](int v) { known = v; });
    const QString path = writeFile(QStringLiteral("WordlarkSetup.exe"));
    const QByteArray downloaded = QCryptographicHash::hash(QByteArray(4096, 'i'), QCryptographicHash::Sha256);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(100);
        f.write("X"); // swapped after the download
    }
    // The check of the bytes runs with the store, on the worker.
    QSignalSpy finished(m_controls, &InstallerControls::storeFinished);
    QVERIFY(m_controls->storeDownloadedInstaller(path, 18003000, downloaded));
    settle();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!finished.at(0).at(0).toBool());
    QCOMPARE(rows(), 0);
    QCOMPARE(known, 0);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().message().contains(QLatin1String("changed after the download")),
             qPrintable(errors.first().message()));

    QVERIFY(m_controls->storeDownloadedInstaller(writeFile(QStringLiteral("WordlarkSetup.exe")), 18003000, downloaded));
    settle();
    QCOMPARE(rows(QStringLiteral("WHERE version = 18003000")), 1);
    QCOMPARE(known, 18003000);
}

// The upload runs on a worker: a progress box with the bytes sent and the
// percentage while it runs, gone when it has ended; its Cancel stores
// nothing.
void TestInstallerControls::uploadShowsProgressAndCancels()
{
    const QString path = m_files.filePath(QStringLiteral("big.msi"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(4 * 1024 * 1024, 'b')) == 4 * 1024 * 1024);
    }
    m_controls->file = path;
    m_controls->answer = QStringLiteral("18.2.5");
    QString label;
    int value = -1;
    connect(m_controls, &InstallerControls::storeFinished, this, [&] {
        if (QProgressDialog *box = m_controls->storeProgress()) {
            label = box->labelText();
            value = box->value();
        }
    });
    m_controls->UploadInstallerActExecute();
    QVERIFY(m_controls->isStoring());
    QVERIFY(m_controls->storeProgress());
    QVERIFY(m_controls->storeProgress()->isVisible());
    settle();
    QCOMPARE(label, formatText(numberedText(852), {QStringLiteral("4.0 MB"), QStringLiteral("4.0 MB")}));
    QCOMPARE(value, 1000); // all of it: 100 %
    QTRY_VERIFY(!m_controls->storeProgress());
    QCOMPARE(rows(QStringLiteral("WHERE version = 18002005")), 1);

    // Cancelled at once: nothing is stored, the warning says so.
    m_controls->file = path;
    m_controls->answer = QStringLiteral("18.3.0");
    m_controls->UploadInstallerActExecute();
    QVERIFY(m_controls->storeProgress());
    auto *cancel = m_controls->storeProgress()->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), numberedText(621));
    cancel->click();
    settle();
    QCOMPARE(m_controls->warnings, QList<int>{853});
    QCOMPARE(rows(QStringLiteral("WHERE version = 18003000")), 0);
    QCOMPARE(rows(QStringLiteral("WHERE version = 18002005")), 1);
}

// A database error raised while an installer is stored (here by a trigger)
// is reported as such: the box, and the signal that the error event takes.
void TestInstallerControls::uploadErrorIsADatabaseError()
{
    DbTestSql::exec(m_registry.other(), {QStringLiteral("CREATE TRIGGER no_installers BEFORE INSERT ON updates "
                                                        "BEGIN SELECT RAISE(ABORT, 'no room for installers'); END")});
    QList<EZubDBError> errors;
    m_controls->setDatabaseErrorBox([&errors](const EZubDBError &e) { errors << e; });
    QSignalSpy databaseError(m_controls, &InstallerControls::databaseError);
    m_controls->file = writeFile(QStringLiteral("c.msi"));
    m_controls->answer = QStringLiteral("18.2.5");
    m_controls->UploadInstallerActExecute();
    settle();
    DbTestSql::exec(m_registry.other(), {QStringLiteral("DROP TRIGGER no_installers")});
    QCOMPARE(databaseError.size(), 1);
    QVERIFY2(databaseError.at(0).at(0).toString().contains(QLatin1String("no room for installers")),
             qPrintable(databaseError.at(0).at(0).toString()));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(rows(), 0);
}

QTEST_MAIN(TestInstallerControls)
#include "tst_installer_controls.moc"
