// The Debian package, built with cpack from this build folder and checked as
// a user meets it: its files, the verdicts of lintian, desktop-file-validate
// and appstreamcli, no trace of the build folders, and the programs as they
// run from an unpacked copy: the console on its embedded default with a
// fresh profile, as an ordinary user, and the connect service answering a
// discovery request.
#include "../shared/UdpProbe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

Run run(const QString &program, const QStringList &args, int timeoutMs = 120000,
        const QString &workDir = QString(), const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted()) {
        r.output = program.toUtf8() + ": " + p.errorString().toUtf8();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = program.toUtf8() + " did not finish: " + p.readAll();
        return r;
    }
    r.output = p.readAll();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &name, const QByteArray &content)
{
    QSaveFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() && f.commit();
}

// The value of key in the [Section] of an INI-style text.
QString iniValue(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
    return QString();
}

// A folder owned by uid, for a program that runs as that user.
bool makeOwnedFolder(const QString &path, uid_t uid, gid_t gid, mode_t mode = 0700)
{
    return QDir().mkpath(path) && ::chown(QFile::encodeName(path).constData(), uid, gid) == 0
        && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

const uid_t nobodyId = 65534; // nobody:nogroup on Debian

} // namespace


// The checkout and the build folder (compiled in relative to the folder the
// test runs in).
static QString buildRoot()
{
    return QDir(QStringLiteral(ZUB_BUILD_ROOT)).absolutePath();
}

static QString sourceRoot()
{
    return QDir(QStringLiteral(ZUB_SOURCE_ROOT)).absolutePath();
}

class TestPackage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileList();
    void control_data();
    void control();
    void icons_data();
    void icons();
    void lintianFindsNoErrors();
    void desktopEntry();
    void appStreamMetainfo();
    void noBuildPaths();
    void unitEqualsInstallSwitch();
    void hardeningFlags_data();
    void hardeningFlags();
    void compiledWithHardeningFlags();
    void lintianFindsNoHardeningGaps();
    void debugSymbols();
    void reproducible();
    void consoleStartsOnEmbeddedDefault();
    void serviceAnswersDiscovery();

private:
    QString installed(const QString &path) const { return m_root.filePath(path); }
    // Builds the package with cpack into the folder out; the .deb's path.
    static QString buildPackage(const QString &out, QByteArray *log);

    QString m_deb;
    QString m_ddeb; // the debug-symbols package beside it
    QTemporaryDir m_root; // the package unpacked with dpkg -x
};

void TestPackage::initTestCase()
{
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps", "fakeroot", "lintian", "desktop-file-validate", "appstreamcli"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (scripts/install-deps.sh installs it)").arg(tool)));
    QVERIFY(m_root.isValid());
    // Everything below the root is read by the console's unprivileged user.
    QVERIFY(::chmod(QFile::encodeName(m_root.path()).constData(), 0755) == 0);

    // The package goes to tests/package/deb in the build folder.
    QByteArray log;
    m_deb = buildPackage(QDir(buildRoot()).filePath(QStringLiteral("tests/package/deb")), &log);
    QVERIFY2(!m_deb.isEmpty(), log.constData());
    m_ddeb = QFileInfo(m_deb).dir().filePath(QStringLiteral("zubvantry-dbgsym_" ZUB_PACKAGE_VERSION "_%1.ddeb")
                                                 .arg(QFileInfo(m_deb).completeBaseName().section(u'_', 2)));

    const Run x = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root.path()});
    QVERIFY2(x.exitCode == 0, x.output.constData());
}

QString TestPackage::buildPackage(const QString &out, QByteArray *log)
{
    QDir(out).removeRecursively();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SOURCE_DATE_EPOCH")); // the package's own time
    const Run cpack = run(QStringLiteral(ZUB_CPACK),
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out,
                           QStringLiteral("--config"), QDir(buildRoot()).filePath(QStringLiteral("CPackConfig.cmake"))},
                          600000, buildRoot(), env);
    *log = cpack.output;
    if (cpack.exitCode != 0)
        return QString();
    const QStringList debs = QDir(out).entryList({QStringLiteral("zubvantry_" ZUB_PACKAGE_VERSION "_*.deb")}, QDir::Files);
    return debs.size() == 1 ? QDir(out).filePath(debs.first()) : QString();
}

void TestPackage::fileList()
{
    const Run c = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    QCOMPARE(c.exitCode, 0);
    QStringList files;
    for (const QByteArray &line : c.output.split('\n')) {
        if (!line.startsWith('-')) // directories; a link or device would fail below
            continue;
        const QByteArrayList fields = line.simplified().split(' ');
        QVERIFY2(fields.first() == "-rw-r--r--" || fields.first() == "-rwxr-xr-x", line.constData());
        QVERIFY2(fields.at(1) == "root/root", line.constData());
        files << QString::fromUtf8(fields.last());
    }
    QVERIFY2(!c.output.contains("\nl") && !c.output.startsWith('l'), c.output.constData());
    files.sort();

    QStringList expected{
        "./usr/bin/zubvantry",
        "./usr/bin/zubvantryctl",
        "./usr/sbin/ZubConnectService",
        "./usr/share/zubvantry/zubvantrylang.txt",
        "./" ZUB_PACKAGE_UNIT_DIR "/sqlInfoMain.service",
        "./usr/share/applications/zubvantry.desktop",
        "./usr/share/metainfo/com.wordlark.zubvantry.metainfo.xml",
        "./usr/share/icons/hicolor/scalable/apps/zubvantry.svg",
        "./usr/share/man/man1/zubvantry.1.gz",
        "./usr/share/man/man1/zubvantryctl.1.gz",
        "./usr/share/bash-completion/completions/zubvantryctl",
        "./usr/share/man/man8/ZubConnectService.8.gz",
        "./usr/share/doc/zubvantry/copyright",
        "./usr/share/doc/zubvantry/changelog.gz",
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        expected << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/zubvantry.png").arg(size);
    expected.sort();
    QCOMPARE(files, expected);

    // The programs are executable, everything else is not.
    for (const QString &f : files)
        QCOMPARE(QFileInfo(installed(f)).isExecutable(), f.contains(QLatin1String("bin/")));
    // The console finds its language file from where it is installed.
    QVERIFY(QFileInfo::exists(installed("usr/bin/../share/zubvantry/zubvantrylang.txt")));
}

void TestPackage::control_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected"); // each comma-separated entry must be there
    // dpkg-shlibdeps: the libraries the programs link
    QTest::newRow("linked libraries") << "Depends" << "libc6, libqt6widgets6, libqt6network6, libfbclient2";
    // loaded at run time: the embedded engine of the embedded default
    QTest::newRow("embedded engine") << "Depends" << "firebird3.0-server-core";
    QTest::newRow("ODBC drivers") << "Recommends" << "odbc-mariadb, tdsodbc";
    QTest::newRow("version") << "Version" << ZUB_PACKAGE_VERSION;
    QTest::newRow("maintainer") << "Maintainer" << "Wordlark Vantry developers <vantry@wordlark.example>";
}

void TestPackage::control()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const Run f = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, field});
    QCOMPARE(f.exitCode, 0);
    QStringList entries;
    for (const QString &e : QString::fromUtf8(f.output).split(u','))
        entries << e.trimmed().section(u' ', 0, 0); // without the version
    for (const QString &want : expected.split(QStringLiteral(", ")))
        QVERIFY2(entries.contains(want.section(u' ', 0, 0)) || f.output.trimmed() == want.toUtf8(),
                 qPrintable(field + ": " + QString::fromUtf8(f.output)));
}

void TestPackage::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestPackage::icons()
{
    QFETCH(int, size);
    const QImage image(installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/zubvantry.png").arg(size)));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
}

void TestPackage::lintianFindsNoErrors()
{
    // lintian leaves scratch files in TMPDIR: a folder of the test's own.
    QTemporaryDir scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), scratch.path());
    const Run l = run(QStringLiteral("lintian"), {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_deb},
                      300000, QString(), env);
    qInfo("lintian:\n%s", l.output.constData());
    for (const QByteArray &line : l.output.split('\n'))
        QVERIFY2(!line.startsWith("E:"), line.constData());
    QVERIFY2(l.exitCode == 0 || !l.output.contains("E:"), l.output.constData());
}

void TestPackage::desktopEntry()
{
    const QString entry = installed("usr/share/applications/zubvantry.desktop");
    const Run v = run(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY2(v.exitCode == 0 && !v.output.contains("error"), v.output.constData());
    // The menu entry starts the installed console and shows its icon.
    const QByteArray text = readFile(entry);
    QCOMPARE(iniValue(text, "Exec"), QStringLiteral("zubvantry"));
    QVERIFY(QFileInfo(installed("usr/bin/zubvantry")).isExecutable());
    QCOMPARE(iniValue(text, "Icon"), QStringLiteral("zubvantry"));
    QVERIFY(QFileInfo::exists(installed("usr/share/icons/hicolor/scalable/apps/zubvantry.svg")));
    // Qt names the window after the program: the desktop matches it to the entry.
    QCOMPARE(iniValue(text, "StartupWMClass"), QStringLiteral("zubvantry"));
}

void TestPackage::appStreamMetainfo()
{
    const QString metainfo = installed("usr/share/metainfo/com.wordlark.zubvantry.metainfo.xml");
    const Run v = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    QVERIFY2(v.exitCode == 0, v.output.constData());
    const QByteArray text = readFile(metainfo);
    QVERIFY(text.contains("<launchable type=\"desktop-id\">zubvantry.desktop</launchable>"));
    QVERIFY(text.contains("<release version=\"" ZUB_PACKAGE_VERSION "\""));
}

void TestPackage::noBuildPaths()
{
    // No file holds the source or build folder: no RPATH into the build
    // tree, no debug information with its paths (compressed files are read
    // unpacked).
    const QList<QByteArray> buildPaths{sourceRoot().toUtf8(), buildRoot().toUtf8()};
    int files = 0;
    QDirIterator it(m_root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QByteArray content = readFile(file);
        if (file.endsWith(QLatin1String(".gz"))) {
            const Run z = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), file});
            QCOMPARE(z.exitCode, 0);
            content = z.output;
        }
        for (const QByteArray &path : buildPaths)
            QVERIFY2(!content.contains(path), qPrintable(file + " holds " + QString::fromUtf8(path)));
        ++files;
    }
    QVERIFY(files > 10);
    for (const char *program : {"usr/bin/zubvantry", "usr/sbin/ZubConnectService"}) {
        const Run d = run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), installed(program)});
        QCOMPARE(d.exitCode, 0);
        QVERIFY2(!d.output.contains("RPATH") && !d.output.contains("RUNPATH"), d.output.constData());
        const Run s = run(QStringLiteral("readelf"), {QStringLiteral("--section-headers"), installed(program)});
        QVERIFY2(!s.output.contains(".debug_"), program);
    }
}

void TestPackage::unitEqualsInstallSwitch()
{
    // The shipped unit is what the installed service's install switch
    // writes. The switch writes /etc/systemd/system and calls systemctl, with
    // nothing to redirect it: it runs in a mount namespace of its own (as
    // root there), with the unpacked program at /usr/sbin, an empty
    // /etc/systemd/system and a systemctl on PATH that only records its call.
    const QByteArray shipped = readFile(installed(ZUB_PACKAGE_UNIT_DIR "/sqlInfoMain.service"));
    QVERIFY(shipped.contains("ExecStart=\"/usr/sbin/ZubConnectService\" "
                             "\"--config=/etc/xdg/Wordlark Vantry/config.ini\"\n"));
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                                      QStringLiteral("true")}) != 0)
        QSKIP("no user and mount namespaces here");

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("bin")));
    const QString log = dir.filePath("systemctl.log");
    QVERIFY(writeFile(dir.filePath("bin/systemctl"), "#!/bin/sh\necho \"$@\" >> '" + log.toUtf8() + "'\n"));
    QVERIFY(QFile::setPermissions(dir.filePath("bin/systemctl"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_CONFIG_DIRS")); // as systemd and sudo give it
    env.insert(QStringLiteral("PATH"), dir.filePath("bin") + QStringLiteral(":/usr/bin:/bin"));
    const QString script = QStringLiteral(
        "set -e\n"
        "mount -t tmpfs zub-sbin /usr/sbin\n"
        "cp \"$0\" /usr/sbin/ZubConnectService\n"
        "mount -t tmpfs zub-units /etc/systemd/system\n"
        "/usr/sbin/ZubConnectService install\n"
        "cat /etc/systemd/system/sqlInfoMain.service > \"$1\"\n");
    const Run i = run(QStringLiteral("unshare"),
                      {QStringLiteral("--map-root-user"), QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                       script, installed("usr/sbin/ZubConnectService"), dir.filePath("written")},
                      30000, QString(), env);
    QVERIFY2(i.exitCode == 0, i.output.constData());
    QCOMPARE(i.output, QByteArray("Service installed successfully\n"));
    QCOMPARE(readFile(dir.filePath("written")), shipped);
    QCOMPARE(readFile(log), QByteArray("enable sqlInfoMain.service\n"));
}

void TestPackage::hardeningFlags_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("console") << "usr/bin/zubvantry";
    QTest::newRow("service") << "usr/sbin/ZubConnectService";
}

void TestPackage::hardeningFlags()
{
    // What dpkg-buildflags' hardening gives a program, read from the ELF
    // file: position independent (PIE), RELRO and BIND_NOW, the stack
    // protector and the checked functions of _FORTIFY_SOURCE.
    QFETCH(QString, program);
    const Run header = run(QStringLiteral("readelf"), {QStringLiteral("--file-header"), QStringLiteral("--program-headers"),
                                                      QStringLiteral("--dynamic"), QStringLiteral("--wide"), installed(program)});
    QCOMPARE(header.exitCode, 0);
    QVERIFY2(header.output.contains("DYN (Position-Independent Executable file)"), "not PIE");
    QVERIFY2(header.output.contains("GNU_RELRO"), "no RELRO");
    QVERIFY2(header.output.contains("BIND_NOW") || header.output.contains("Flags: NOW"), "no BIND_NOW");
    const Run symbols = run(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("--wide"), installed(program)});
    QCOMPARE(symbols.exitCode, 0);
    QVERIFY2(symbols.output.contains("__stack_chk_fail"), "no stack protector");
}

void TestPackage::compiledWithHardeningFlags()
{
    // Every object of the build was compiled with the flags of
    // dpkg-buildflags: the stack protector and _FORTIFY_SOURCE among them
    // (whether a program then calls a checked function depends on its code:
    // calls whose sizes the compiler proves safe stay unchecked).
    QFile commands(QDir(buildRoot()).filePath(QStringLiteral("compile_commands.json")));
    QVERIFY(commands.open(QIODevice::ReadOnly));
    const QJsonArray entries = QJsonDocument::fromJson(commands.readAll()).array();
    QVERIFY(entries.size() > 10);
    for (const QJsonValue &entry : entries) {
        const QString command = entry.toObject().value(QStringLiteral("command")).toString();
        const QString file = entry.toObject().value(QStringLiteral("file")).toString();
        for (const char *flag : {"-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-Werror=format-security"})
            QVERIFY2(command.contains(QLatin1String(flag)), qPrintable(file + QStringLiteral(": no ") + QLatin1String(flag)));
    }
}

void TestPackage::lintianFindsNoHardeningGaps()
{
    // lintian's own verdict, with its informational, pedantic and
    // experimental tags shown: no hardening-no-* tag for the programs, no
    // systemd-service-file-missing-hardening-features for the unit, and the
    // unit where the release's systemd tools expect it.
    QTemporaryDir scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), scratch.path());
    const Run l = run(QStringLiteral("lintian"),
                      {QStringLiteral("--display-info"), QStringLiteral("--pedantic"), QStringLiteral("--display-experimental"),
                       QStringLiteral("--tag-display-limit"),
                       QStringLiteral("0"), m_deb},
                      300000, QString(), env);
    qInfo("lintian -I -E --pedantic:\n%s", l.output.constData());
    for (const QByteArray &line : l.output.split('\n')) {
        // lintian's own note: this one also comes when every call was
        // validated at compile time (compiledWithHardeningFlags shows the
        // flag on every object).
        if (line.contains("hardening-no-fortify-functions"))
            continue;
        QVERIFY2(!line.contains("hardening-"), line.constData());
    }
    QVERIFY2(!l.output.contains("systemd-service-in-odd-location"), l.output.constData());
}

void TestPackage::debugSymbols()
{
    // The debug information of the three programs is in the debug-symbols
    // package, under the build id that the stripped program carries.
    QVERIFY2(QFileInfo::exists(m_ddeb), qPrintable(m_ddeb));
    QTemporaryDir root;
    const Run x = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_ddeb, root.path()});
    QVERIFY2(x.exitCode == 0, x.output.constData());
    const Run field = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_ddeb, QStringLiteral("Depends")});
    QVERIFY2(field.output.startsWith("zubvantry (= " ZUB_PACKAGE_VERSION), field.output.constData());
    // dpkg can check its files: md5sums names them relative to /.
    const Run control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), m_ddeb, root.filePath("DEBIAN")});
    QCOMPARE(control.exitCode, 0);
    const QByteArray sums = readFile(root.filePath("DEBIAN/md5sums"));
    QCOMPARE(sums.count('\n'), 3);
    for (const QByteArray &line : sums.trimmed().split('\n'))
        QVERIFY2(line.mid(34).startsWith("usr/lib/debug/.build-id/"), line.constData());
    for (const char *program : {"usr/bin/zubvantry", "usr/bin/zubvantryctl", "usr/sbin/ZubConnectService"}) {
        const Run notes = run(QStringLiteral("readelf"), {QStringLiteral("--notes"), installed(program)});
        const QRegularExpressionMatch id =
            QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]{2})([0-9a-f]+)")).match(QString::fromLatin1(notes.output));
        QVERIFY2(id.hasMatch(), program);
        const QString debug = root.filePath(QStringLiteral("usr/lib/debug/.build-id/%1/%2.debug").arg(id.captured(1), id.captured(2)));
        QVERIFY2(QFileInfo::exists(debug), qPrintable(debug));
        const Run sections = run(QStringLiteral("readelf"), {QStringLiteral("--section-headers"), QStringLiteral("--wide"), debug});
        QVERIFY2(sections.output.contains(".debug_info") || sections.output.contains(".zdebug_info"), program);
    }
}

void TestPackage::reproducible()
{
    // A second build of the same build folder, a few seconds later: every
    // file gets packed anew (new times on disk), and still both packages are
    // the same bytes.
    QTest::qWait(1100);
    QByteArray log;
    const QString again = buildPackage(QDir(buildRoot()).filePath(QStringLiteral("tests/package/deb-again")), &log);
    QVERIFY2(!again.isEmpty(), log.constData());
    auto sameBytes = [](const QString &a, const QString &b) {
        const QByteArray x = readFile(a);
        return !x.isEmpty() && x == readFile(b);
    };
    if (!sameBytes(m_deb, again)) {
        const Run c1 = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
        const Run c2 = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), again});
        QFAIL(qPrintable(QStringLiteral("the two packages differ:\n%1\n---\n%2").arg(QString::fromUtf8(c1.output), QString::fromUtf8(c2.output))));
    }
    const QString ddebAgain = QFileInfo(again).dir().filePath(QFileInfo(m_ddeb).fileName());
    QVERIFY2(sameBytes(m_ddeb, ddebAgain), "the two debug-symbols packages differ");
    // Every entry carries the release time, none the time of the build.
    const Run c = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    for (const QByteArray &line : c.output.split('\n'))
        if (!line.isEmpty())
            QVERIFY2(line.contains(" " ZUB_RELEASE_DATE " "), line.constData());
    QDir(QFileInfo(again).path()).removeRecursively();
}

void TestPackage::consoleStartsOnEmbeddedDefault()
{
    // A fresh profile of an ordinary user: the embedded engine must work
    // without the rights of the database server's group. Run as root, the
    // test starts the console as nobody.
    const bool asNobody = geteuid() == 0;
    const uid_t uid = asNobody ? nobodyId : geteuid();
    const gid_t gid = asNobody ? nobodyId : getegid();
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    QVERIFY(::chmod(QFile::encodeName(profile.path()).constData(), 0755) == 0);
    const QString home = profile.filePath("home");
    const QString config = profile.filePath("home/.config");
    const QString data = profile.filePath("home/.local/share");
    const QString systemConfig = profile.filePath("etc/xdg");
    const QString runtime = profile.filePath("run");
    for (const QString &folder : {home, config, data, profile.filePath("home/.cache"), runtime, profile.filePath("tmp")})
        QVERIFY(makeOwnedFolder(folder, uid, gid));
    QVERIFY(makeOwnedFolder(profile.filePath("etc"), uid, gid, 0755));
    QVERIFY(makeOwnedFolder(systemConfig, uid, gid, 0755));

    QProcessEnvironment env; // nothing of the test's environment
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), systemConfig);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), installed("usr/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath("home/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("TMPDIR"), profile.filePath("tmp"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));

    QProcess console;
    console.setProcessEnvironment(env);
    console.setWorkingDirectory(home);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString program = installed("usr/bin/zubvantry");
    if (asNobody)
        console.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                  QStringLiteral("--clear-groups"), QStringLiteral("--"), program});
    else
        console.start(program, {});
    QVERIFY(console.waitForStarted());
    auto stop = qScopeGuard([&console] {
        if (console.state() != QProcess::NotRunning) {
            console.terminate();
            if (!console.waitForFinished(10000)) {
                console.kill();
                console.waitForFinished();
            }
        }
    });

    // The embedded default made: its databases, and the per-user settings
    // that name them.
    const QString userCopy = config + QStringLiteral("/Wordlark Vantry/config.ini");
    const QString databases = data + QStringLiteral("/Wordlark Vantry/db/");
    QTRY_VERIFY_WITH_TIMEOUT(!iniValue(readFile(userCopy), "Location").isEmpty()
                                 || console.state() == QProcess::NotRunning,
                             180000);
    QCOMPARE(console.state(), QProcess::Running);
    const QByteArray user = readFile(userCopy);
    QCOMPARE(iniValue(user, "Location"), databases + QStringLiteral("zublicense.fdb"));
    QCOMPARE(iniValue(user, "Driver"), QStringLiteral("0"));
    for (const char *file : {"zublicense.fdb", "zubphrases.fdb", "zubstats.fdb"})
        QVERIFY2(QFileInfo(databases + QLatin1String(file)).size() > 0, file);

    // ... and keeps running. Files in a user's home reach no network
    // client: the shared copy for the connect service is not written.
    QTest::qWait(4000);
    QCOMPARE(console.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(systemConfig + QStringLiteral("/Wordlark Vantry/config.ini")));
}

void TestPackage::serviceAnswersDiscovery()
{
    QTemporaryDir dir;
    const QString config = dir.filePath("config.ini");
    QVERIFY(writeFile(config, "[Server]\nDriver=0\nLocation=srv:/data/zublicense.fdb\n"
                              "PhrasesLocation=srv:/data/zubphrases.fdb\n"));
    const quint16 port = UdpProbe::freePort();
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(installed("usr/sbin/ZubConnectService"),
                  {QStringLiteral("--port=%1").arg(port), QStringLiteral("--config=") + config});
    QVERIFY(service.waitForStarted());
    UdpProbe probe;
    std::optional<QByteArray> reply;
    QDeadlineTimer deadline(30000);
    while (!reply && !deadline.hasExpired() && service.state() == QProcess::Running)
        reply = probe.ask(port, 200);
    QCOMPARE(reply.value_or("none"), QByteArray("i_am_sql_on: 00|srv:/data/zubphrases.fdb|srv:/data/zublicense.fdb|"));
    service.terminate();
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
