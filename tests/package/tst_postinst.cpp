// The package's maintainer script as it configures a machine: the group of
// the administrators and the shared settings folder the consoles write and
// the connect service reads. The script runs for real, as root, in a mount
// namespace of its own whose /etc and systemd state are copies on a tmpfs,
// so the machine running the test keeps its users, groups and folders.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QString Postinst = QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../packaging/debian/postinst");

// Runs script in a private mount namespace after putting copies of /etc
// and of the systemd state in place; its output, or the reason it failed.
struct Result {
    bool ok = false;
    QString output;
};

Result inNamespace(const QString &script)
{
    QTemporaryDir etc;
    // cp -a keeps owners and modes; /etc is a few megabytes.
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("/etc/."), etc.path()}) != 0)
        return {false, QStringLiteral("cannot copy /etc")};
    const QString prelude = QStringLiteral(
        "set -e\n"
        "mount -t tmpfs none /etc\n"
        "cp -a \"$ETC_COPY\"/. /etc/\n"
        "rm -rf '/etc/xdg/Wordlark Vantry'\n"
        "if [ -d /var/lib/systemd ]; then mount -t tmpfs none /var/lib/systemd; fi\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ETC_COPY"), etc.path());
    env.insert(QStringLiteral("POSTINST"), QFileInfo(Postinst).absoluteFilePath());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                        QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        prelude + script});
    if (!p.waitForFinished(60000))
        return {false, QStringLiteral("the script did not end")};
    return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, QString::fromUtf8(p.readAll())};
}

} // namespace

class TestPostinst : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void configureMakesTheSharedFolder();
    void upgradeOpensAnOlderCopyToTheGroup();
};

void TestPostinst::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("the maintainer script runs as root");
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")}) != 0)
        QSKIP("no mount namespace here");
    QVERIFY(QFile::exists(Postinst));
}

// A first installation: the group exists afterwards, and the folder belongs
// to it, setgid, writable for the group, readable for the service.
void TestPostinst::configureMakesTheSharedFolder()
{
    const Result r = inNamespace(QStringLiteral(
        "groupdel zubvantry >/dev/null 2>&1 || true\n"
        "sh \"$POSTINST\" configure\n"
        "getent group zubvantry >/dev/null && echo group-made\n"
        "stat -c 'folder %a %U %G' '/etc/xdg/Wordlark Vantry'\n"
        "sh \"$POSTINST\" configure\n" // again, as on an upgrade
        "stat -c 'again %a %U %G' '/etc/xdg/Wordlark Vantry'\n"));
    QVERIFY2(r.ok, qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("group-made")), qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("folder 2775 root zubvantry")), qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("again 2775 root zubvantry")), qPrintable(r.output));
}

// A folder an administrator made by hand, with a copy an earlier version
// wrote for its user alone: both are opened to the group.
void TestPostinst::upgradeOpensAnOlderCopyToTheGroup()
{
    const Result r = inNamespace(QStringLiteral(
        "install -d -m 0755 '/etc/xdg/Wordlark Vantry'\n"
        "printf '[Server]\\r\\nLocation=fb:zublicense\\r\\n' > '/etc/xdg/Wordlark Vantry/config.ini'\n"
        "chown 4201:4201 '/etc/xdg/Wordlark Vantry/config.ini'\n"
        "chmod 0644 '/etc/xdg/Wordlark Vantry/config.ini'\n"
        "sh \"$POSTINST\" configure 18.0.2\n"
        "stat -c 'folder %a %G' '/etc/xdg/Wordlark Vantry'\n"
        "stat -c 'file %a %u %G' '/etc/xdg/Wordlark Vantry/config.ini'\n"));
    QVERIFY2(r.ok, qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("folder 2775 zubvantry")), qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("file 664 4201 zubvantry")), qPrintable(r.output));
}

QTEST_GUILESS_MAIN(TestPostinst)
#include "tst_postinst.moc"
