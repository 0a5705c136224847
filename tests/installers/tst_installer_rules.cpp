// The rules of the installer distribution without a database: which files
// ask for their version, which versions may be stored, and what the status
// shows for the stored installers and the known versions.

#include "InstallerRules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using InstallerRules::UploadVerdict;
// Registered so a QTest data column and QFETCH can carry the enum.
Q_DECLARE_METATYPE(UploadVerdict)

namespace {

// Builds an installer row with only version, type and mode set. In the rows below, type 0 is
// Windows and 1 is Mac; mode 1 is released and 0 is held back.
TAnyDBData::TInstallerRow row(int version, int type, int mode)
{
    TAnyDBData::TInstallerRow r;
    r.version = version;
    r.installType = type;
    r.installMode = mode;
    return r;
}

} // namespace

class TestInstallerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void asksForVersion_data();
    void asksForVersion();
    void exeWithoutVersionResource();
    void uploadVerdict_data();
    void uploadVerdict();
    void fileStatus_data();
    void fileStatus();
    void knownVersionsCount();
};

void TestInstallerRules::asksForVersion_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("asks");
    // Only a file whose own name ends in .exe, in any letter case, skips the question. A folder
    // named x.exe does not count.
    QTest::newRow("msi") << "/x/setup.msi" << true;
    QTest::newRow("exe") << "/x/setup.exe" << false;
    QTest::newRow("EXE") << "/x/SETUP.EXE" << false;
    QTest::newRow("no extension") << "/x/setup" << true;
    QTest::newRow("exe folder") << "/x.exe/setup.pkg" << true;
}

void TestInstallerRules::asksForVersion()
{
    QFETCH(QString, file);
    QFETCH(bool, asks);
    QCOMPARE(InstallerRules::asksForVersion(file), asks);
}

// A program file without a version resource has no version: refused with 481.
void TestInstallerRules::exeWithoutVersionResource()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file starts with "MZ" but has no version resource, so exeInstallerVersion returns 0. The
    // verdict for version 0 is UnknownVersion.
    f.write("MZ not really a program");
    f.close();
    QCOMPARE(InstallerRules::exeInstallerVersion(path), 0);
    QCOMPARE(InstallerRules::uploadVerdict(0, 0, 0), UploadVerdict::UnknownVersion);
}

void TestInstallerRules::uploadVerdict_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("oldest");
    QTest::addColumn<UploadVerdict>("verdict");
    // These rows require a version above the stored one, above 18000000 and above the oldest
    // client. For example, 18002005 with an oldest client of 18002005 is not above it, so the
    // verdict is NotNewer. Version 0 gives UnknownVersion.
    QTest::newRow("nothing stored") << 18002005 << 0 << 18000003 << UploadVerdict::Store;
    QTest::newRow("newer than stored") << 18002005 << 18001000 << 0 << UploadVerdict::Store;
    QTest::newRow("same as stored") << 18002005 << 18002005 << 0 << UploadVerdict::NotNewer;
    QTest::newRow("older than stored") << 18001000 << 18002005 << 0 << UploadVerdict::NotNewer;
    QTest::newRow("18.0.0 itself") << 18000000 << 0 << 0 << UploadVerdict::NotNewer;
    QTest::newRow("17.x") << 17009000 << 0 << 0 << UploadVerdict::NotNewer;
    QTest::newRow("not above oldest client") << 18002005 << 0 << 18002005 << UploadVerdict::NotNewer;
    QTest::newRow("no version") << 0 << 0 << 0 << UploadVerdict::UnknownVersion;
}

void TestInstallerRules::uploadVerdict()
{
    QFETCH(int, version);
    QFETCH(int, stored);
    QFETCH(int, oldest);
    QFETCH(UploadVerdict, verdict);
    QCOMPARE(InstallerRules::uploadVerdict(version, stored, oldest), verdict);
}

void TestInstallerRules::fileStatus_data()
{
    QTest::addColumn<QList<TAnyDBData::TInstallerRow>>("rows");
    QTest::addColumn<bool>("autoInstall");
    QTest::addColumn<int>("textId");
    QTest::addColumn<bool>("push");
    QTest::addColumn<bool>("unpush");
    QTest::addColumn<bool>("del");
    using Rows = QList<TAnyDBData::TInstallerRow>;
    // With no rows the status shows text 105 and no push, unpush or delete action.
    QTest::newRow("none") << Rows{} << false << 105 << false << false << false;
    QTest::newRow("released") << Rows{row(18002005, 0, 1)} << false << 104 << false << true << true;
    QTest::newRow("held back") << Rows{row(18002005, 0, 0)} << false << 97 << true << false << true;
    // With auto-install a held-back row counts as released: text 104, and neither push nor unpush
    // is offered.
    QTest::newRow("held back, auto-install") << Rows{row(18002005, 0, 0)} << true << 104 << false << false << true;
    // The first row of a type decides; rows come highest version first.
    QTest::newRow("newest released") << Rows{row(18003000, 0, 1), row(18002005, 0, 0)} << false << 104 << false
                                     << true << true;
    // A held-back Mac row yields 97 and the push action even though the Windows row is released. A
    // lone released Mac row still shows 105 with no actions.
    QTest::newRow("Mac held back") << Rows{row(18003000, 0, 1), row(18002000, 1, 0)} << false << 97 << true << false
                                   << true;
    QTest::newRow("Mac only") << Rows{row(18002000, 1, 1)} << false << 105 << false << false << false;
}

void TestInstallerRules::fileStatus()
{
    QFETCH(QList<TAnyDBData::TInstallerRow>, rows);
    QFETCH(bool, autoInstall);
    QFETCH(int, textId);
    QFETCH(bool, push);
    QFETCH(bool, unpush);
    QFETCH(bool, del);
    // An empty counter is passed, since these rows check only the file side of the status.
    const InstallerRules::Status s = InstallerRules::status(rows, autoInstall, 0, 0, {});
    QCOMPARE(s.fileTextId, textId);
    QCOMPARE(s.showPush, push);
    // Every row expects checkIsPush to match showPush.
    QCOMPARE(s.checkIsPush, push);
    QCOMPARE(s.showUnpush, unpush);
    QCOMPARE(s.showDelete, del);
    // The colour is Normal only for text 105; every other text is Green.
    QCOMPARE(s.fileColour, textId == 105 ? InstallerRules::Colour::Normal : InstallerRules::Colour::Green);
}

// The thresholds of the outdated count: the newer of the known and the stored
// version per platform; nothing is counted while nothing is known.
void TestInstallerRules::knownVersionsCount()
{
    QList<QPair<int, int>> asked;
    // Records each threshold pair asked for and always answers 3 outdated of 9 in total.
    const auto counter = [&](int w, int m, int *total) {
        asked.append({w, m});
        *total = 9;
        return 3;
    };
    // Nothing is stored and nothing known, so the status shows text 108 and the counter is never
    // asked.
    InstallerRules::Status s = InstallerRules::status({}, false, 0, 0, counter);
    QCOMPARE(s.clientsTextId, 108);
    QVERIFY(asked.isEmpty());

    // The Windows threshold is the newer of known 18003000 and stored 18002005, which gives
    // 18003000. The Mac threshold is the stored Mac 18001000, since the known Mac version is 0.
    s = InstallerRules::status({row(18002005, 0, 1), row(18001000, 1, 1)}, false, 18003000, 0, counter);
    QCOMPARE(asked.last(), qMakePair(18003000, 18001000));
    QCOMPARE(s.clientsTextId, 107);
    QCOMPARE(s.outdated, 3);
    QCOMPARE(s.total, 9);

    // Only a known Mac version: the Windows threshold stays 0 and the Mac threshold is 18004000.
    s = InstallerRules::status({}, false, 0, 18004000, counter);
    QCOMPARE(asked.last(), qMakePair(0, 18004000));
}

QTEST_GUILESS_MAIN(TestInstallerRules)
#include "tst_installer_rules.moc"
