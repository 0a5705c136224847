// The private scratch folder: where it is made (a runtime folder of this
// user first, never a folder of a fixed name that another user could make
// first), its rights, and its removal, which follows no link.

#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t OtherUser = 4201;
const QString Prefix = QStringLiteral("WordlarkZubVANTRYTemp");

bool makeFolder(const QString &path, mode_t mode, uid_t owner = ::geteuid())
{
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chmod(name.constData(), mode) == 0 && ::chown(name.constData(), owner, owner) == 0;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestPrivateFolder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void parents_data();
    void parents();
    void folderOfAFixedNameIsNotUsed();
    void noUsableParent();
    void removalFollowsNoLink();
    void linkInTheFoldersPlaceIsLeftAlone();
    void anotherUsersFolderIsLeftAlone();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QTemporaryDir *m_dir = nullptr;
};

void TestPrivateFolder::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(makeFolder(path("runtime"), 0700));
    QVERIFY(makeFolder(path("tmp"), 01777));
    QVERIFY(makeFolder(path("open"), 0777));      // others may rename entries
    QVERIFY(makeFolder(path("othersRuntime"), 0700, OtherUser));
    QVERIFY(makeFolder(path("wideRuntime"), 0755)); // readable by others, not writable: usable
}

void TestPrivateFolder::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestPrivateFolder::parents_data()
{
    QTest::addColumn<QStringList>("parents");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("runtime folder first") << QStringList{"runtime", "tmp"} << "runtime";
    QTest::newRow("another user's runtime folder") << QStringList{"othersRuntime", "tmp"} << "tmp";
    QTest::newRow("a folder others may change") << QStringList{"open", "tmp"} << "tmp";
    QTest::newRow("sticky temporary folder") << QStringList{"tmp"} << "tmp";
    QTest::newRow("missing, then usable") << QStringList{"missing", "wideRuntime"} << "wideRuntime";
}

// The folder is made with a random name under the first usable parent,
// belongs to this user, and nobody else may enter it.
void TestPrivateFolder::parents()
{
    QFETCH(QStringList, parents);
    QFETCH(QString, chosen);
    QStringList full;
    for (const QString &p : std::as_const(parents))
        full << path(p);
    PrivateFolder f(full, Prefix);
    const QString made = f.path();
    QVERIFY2(!made.isEmpty(), qPrintable(f.errorString()));
    QVERIFY(made.endsWith(u'/'));
    QCOMPARE(QFileInfo(QDir::cleanPath(made)).absolutePath(), path(chosen));
    QVERIFY(QFileInfo(QDir::cleanPath(made)).fileName().startsWith(Prefix + u'.'));
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(QDir::cleanPath(made)).constData(), &st) == 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(int(st.st_mode & 07777), 0700);
    QVERIFY(PrivateFolder::isPrivate(made));
    QCOMPARE(f.path(), made); // made once
    f.remove();
    QVERIFY(!QFileInfo::exists(made));
}

// A folder of the old fixed name, made by another user for everyone, is
// never taken: the private folder is a new one beside it.
void TestPrivateFolder::folderOfAFixedNameIsNotUsed()
{
    const QString squatted = path("tmp/") + Prefix;
    QVERIFY(makeFolder(squatted, 0777, OtherUser));
    QVERIFY(!PrivateFolder::isPrivate(squatted));
    PrivateFolder f({path("tmp")}, Prefix);
    const QString made = f.path();
    QVERIFY(!made.isEmpty());
    QVERIFY(QDir::cleanPath(made) != squatted);
    QVERIFY(PrivateFolder::isPrivate(made));
    f.remove();
    QVERIFY(QFileInfo(squatted).isDir());
}

void TestPrivateFolder::noUsableParent()
{
    PrivateFolder f({path("open"), path("othersRuntime"), QStringLiteral("relative")}, Prefix);
    QVERIFY(f.path().isEmpty());
    QVERIFY(!f.errorString().isEmpty());
    PrivateFolder none;
    QVERIFY(none.path().isEmpty());
    none.remove(); // nothing made, nothing removed
}

// Links inside the folder are removed as links: what they point to stays.
void TestPrivateFolder::removalFollowsNoLink()
{
    QVERIFY(QDir().mkpath(path("outside/deep")));
    QVERIFY(writeFile(path("outside/keep.txt"), "keep"));
    QVERIFY(writeFile(path("outside/deep/keep.txt"), "keep"));
    PrivateFolder f({path("runtime")}, Prefix);
    const QString made = f.path();
    QVERIFY(!made.isEmpty());
    QVERIFY(QDir().mkpath(made + QStringLiteral("sub/subsub")));
    QVERIFY(writeFile(made + QStringLiteral("WordlarkSetup.exe"), "MZ"));
    QVERIFY(writeFile(made + QStringLiteral("sub/subsub/x"), "x"));
    QVERIFY(QFile::link(path("outside"), made + QStringLiteral("dirLink")));
    QVERIFY(QFile::link(path("outside/keep.txt"), made + QStringLiteral("sub/fileLink")));
    QVERIFY(QFile::link(path("outside/deep"), made + QStringLiteral("sub/subsub/deepLink")));
    f.remove();
    QVERIFY(!QFileInfo::exists(made));
    QVERIFY(QFileInfo::exists(path("outside/keep.txt")));
    QVERIFY(QFileInfo::exists(path("outside/deep/keep.txt")));
    QVERIFY(f.madePath().isEmpty());
}

// When a link has taken the folder's place, removing follows it neither:
// the folder it points to keeps its files.
void TestPrivateFolder::linkInTheFoldersPlaceIsLeftAlone()
{
    QVERIFY(QDir().mkpath(path("victim")));
    QVERIFY(writeFile(path("victim/precious.txt"), "precious"));
    PrivateFolder f({path("runtime")}, Prefix);
    const QString made = QDir::cleanPath(f.path());
    QVERIFY(QDir(made).removeRecursively());
    QVERIFY(QFile::link(path("victim"), made));
    f.remove();
    QVERIFY(QFileInfo::exists(path("victim/precious.txt")));
    QVERIFY(!PrivateFolder::removeTree(made));
    QVERIFY(QFileInfo::exists(path("victim/precious.txt")));
    QVERIFY(!PrivateFolder::removeTree(path("victim/precious.txt"))); // no folder
}

void TestPrivateFolder::anotherUsersFolderIsLeftAlone()
{
    QVERIFY(makeFolder(path("theirs"), 0700, OtherUser));
    QVERIFY(writeFile(path("theirs/file"), "theirs"));
    QVERIFY(!PrivateFolder::isPrivate(path("theirs")));
    QVERIFY(!PrivateFolder::removeTree(path("theirs")));
    QVERIFY(QFileInfo::exists(path("theirs/file")));
}

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "tst_privatefolder.moc"
