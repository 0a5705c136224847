// The directory look-ups on Linux against real name-service data: passwd and
// group files made by the test and served through nss_wrapper (the suite
// starts itself again with the wrapper preloaded). Winbind cannot run here
// (no domain controller can be provisioned on this machine): a domain is
// played by a stand-in behind the winbind interface the directory uses.

#include "DirectoryLookup.h"
#include "DirectoryService.h"
#include "LinuxDirectory.h"
#include "WinbindClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

#include <map>

namespace {

const char *const PasswdVar = "NSS_WRAPPER_PASSWD";
const char *const GroupVar = "NSS_WRAPPER_GROUP";

// The passwd file with the current user (the effective uid) named login,
// then the other accounts.
QByteArray passwdFor(const QString &login)
{
    QByteArray out = QStringLiteral("%1:x:%2:%3:Current:/home/current:/bin/sh\n")
                         .arg(login)
                         .arg(geteuid())
                         .arg(getegid())
                         .toUtf8();
    out += "bob:x:7001:7001:Bob:/home/bob:/bin/sh\n"
           "CORP\\dave:x:7002:7001:Dave:/home/dave:/bin/sh\n"
           "carol:x:7003:7001:Carol:/home/carol:/bin/sh\n"
           "erin@REALM.TEST:x:7004:7001:Erin:/home/erin:/bin/sh\n";
    return out;
}

const QByteArray GroupFile = "staff:x:7001:\n"
                             "wheel:x:7010:bob\n"
                             "CORP\\Domain Users:x:7020:\n"
                             "audio:x:7030:\n";

// Writes a name-service file; nss_wrapper reads it again when its time
// stamp changes, so every write moves the time stamp on.
void writeNssFile(const QString &path, const QByteArray &content)
{
    static int generation = 0;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(++generation * 10), QFileDevice::FileModificationTime));
}

// Winbind as a domain member would answer it: one domain with a controller,
// its users qualified with the domain, its groups plain.
class WinbindStandIn : public WinbindClient
{
public:
    bool running = true;
    QString domain = QStringLiteral("CORP");
    std::map<QString, QStringList> users_;
    std::map<QString, QStringList> groups_;
    std::map<QString, QString> controllers;
    // The accounts winbind serves, by login name, with their domain.
    std::map<QString, QString> accounts;

    std::optional<Details> details() const override
    {
        if (!running)
            return std::nullopt;
        Details d;
        d.netbiosName = QStringLiteral("TESTHOST");
        d.netbiosDomain = domain;
        return d;
    }
    std::optional<QString> domainController(const QString &d) const override
    {
        return lookup(controllers, d);
    }
    std::optional<QStringList> users(const QString &d) const override { return lookup(users_, d); }
    std::optional<QStringList> groups(const QString &d) const override { return lookup(groups_, d); }
    std::optional<QString> accountDomain(const QString &login) const override { return lookup(accounts, login); }

private:
    template <typename T>
    std::optional<T> lookup(const std::map<QString, T> &m, const QString &d) const
    {
        if (!running)
            return std::nullopt;
        for (const auto &[key, value] : m) {
            if (key.compare(d, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    }
};

// A directory whose enumeration waits until the test lets it go, and notes
// the thread it ran on.
class GatedDirectory : public DirectoryService
{
public:
    mutable QSemaphore gate;
    mutable QThread *ranOn = nullptr;
    mutable QAtomicInt done = 0;
    QString GetLogonDomain() const override { return QStringLiteral("CORP"); }
    QString GetCurrentUserName() const override { return QStringLiteral("admin"); }
    QString GetComputerNetName() const override { return QStringLiteral("HOST"); }
    QString GetDomainName() const override { return QStringLiteral("CORP"); }
    QString GetDomainControllerName(const QString &) const override { return QString(); }
    QString GetDomainGroups(const QString &domain) const override { return domain + QStringLiteral("-groups"); }
    QString GetDomainUsers(const QString &domain) const override
    {
        gate.acquire();
        ranOn = QThread::currentThread();
        done.fetchAndAddOrdered(1);
        return domain + QStringLiteral("-users");
    }
};

} // namespace

class TestDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void workgroupMachine();
    void builtinIsLocalGroups_data();
    void builtinIsLocalGroups();
    void unreachableDomain();
    void logonDomainOfLogin_data();
    void logonDomainOfLogin();
    void computerName_data();
    void computerName();
    void workgroupWithoutSambaConfig();
    void winbindDomain();
    void winbindLonePlaceholderGroup();
    void systemWinbindWithoutService();
    void lookupRunsOffTheCallingThread();
    void lookupDeliversOnlyTheLatestAnswer();

private:
    LinuxDirectory directory(std::shared_ptr<WinbindStandIn> winbind = nullptr) const;

    QTemporaryDir m_tmp;
    std::shared_ptr<WinbindStandIn> m_noWinbind;
};

LinuxDirectory TestDirectory::directory(std::shared_ptr<WinbindStandIn> winbind) const
{
    LinuxDirectory::Options o;
    o.hostName = QStringLiteral("testhost.example.org");
    o.sambaConfig = m_tmp.filePath(QStringLiteral("smb.conf"));
    o.winbind = winbind ? winbind : m_noWinbind;
    return LinuxDirectory(o);
}

void TestDirectory::initTestCase()
{
    QVERIFY(qEnvironmentVariableIsSet(PasswdVar));
    QVERIFY(m_tmp.isValid());
    QFile conf(m_tmp.filePath(QStringLiteral("smb.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("# made by the test\n[global]\n   ; a comment\n   Workgroup = TESTGROUP\n   security = user\n"
               "[share]\n   workgroup = NOTTHIS\n");
    conf.close();
    m_noWinbind = std::make_shared<WinbindStandIn>();
    m_noWinbind->running = false;
}

void TestDirectory::init()
{
    writeNssFile(qEnvironmentVariable(PasswdVar), passwdFor(QStringLiteral("alice")));
    writeNssFile(qEnvironmentVariable(GroupVar), GroupFile);
}

// A computer in a workgroup: no controller, no groups (its domain is the
// workgroup), its users the local accounts in the system's order; the
// accounts NSS lists for a domain stay that domain's.
void TestDirectory::workgroupMachine()
{
    const LinuxDirectory d = directory();
    QCOMPARE(d.GetDomainName(), QStringLiteral("TESTGROUP"));
    // A local account logs on to this computer, not to the workgroup.
    QCOMPARE(d.GetLogonDomain(), QStringLiteral("testhost"));
    QCOMPARE(d.GetCurrentUserName(), QStringLiteral("alice"));
    QCOMPARE(d.currentAccount(), QStringLiteral("testhost\\alice"));
    QCOMPARE(d.GetDomainControllerName(QString()), QString());
    QCOMPARE(d.GetDomainControllerName(QStringLiteral("TESTGROUP")), QString());
    QCOMPARE(d.GetDomainGroups(QStringLiteral("TESTGROUP")), QString());
    QCOMPARE(d.GetDomainUsers(QStringLiteral("TESTGROUP")), QStringLiteral("alice,bob,carol"));
    QCOMPARE(d.GetDomainUsers(QStringLiteral("testgroup")), QStringLiteral("alice,bob,carol"));
    QCOMPARE(d.GetDomainUsers(QStringLiteral("TESTHOST")), QStringLiteral("alice,bob,carol"));
    QCOMPARE(d.GetDomainUsers(QStringLiteral("CORP")), QStringLiteral("dave"));
    QCOMPARE(d.GetDomainGroups(QStringLiteral("corp")), QStringLiteral("Domain Users"));
    QCOMPARE(d.GetDomainUsers(QStringLiteral("REALM.TEST")), QStringLiteral("erin"));
}

void TestDirectory::builtinIsLocalGroups_data()
{
    QTest::addColumn<QString>("domain");
    QTest::newRow("upper") << QStringLiteral("BUILTIN");
    QTest::newRow("lower") << QStringLiteral("builtin");
    QTest::newRow("mixed") << QStringLiteral("BuiltIn");
}

void TestDirectory::builtinIsLocalGroups()
{
    QFETCH(QString, domain);
    const LinuxDirectory d = directory();
    QCOMPARE(d.GetDomainGroups(domain), QStringLiteral("staff,wheel,audio"));
    QCOMPARE(d.GetDomainUsers(domain), QString());
    QCOMPARE(d.GetDomainControllerName(domain), QString());
}

// No controller answers for the domain: empty lists, nothing raised.
void TestDirectory::unreachableDomain()
{
    auto winbind = std::make_shared<WinbindStandIn>();
    for (const auto &d : {directory(), directory(winbind)}) {
        QCOMPARE(d.GetDomainControllerName(QStringLiteral("FARAWAY")), QString());
        QCOMPARE(d.GetDomainGroups(QStringLiteral("FARAWAY")), QString());
        QCOMPARE(d.GetDomainUsers(QStringLiteral("FARAWAY")), QString());
    }
}

void TestDirectory::logonDomainOfLogin_data()
{
    QTest::addColumn<QString>("login");
    // The domain winbind serves the account from (empty: winbind does not
    // know it, a local account); whether winbind runs at all.
    QTest::addColumn<QString>("served");
    QTest::addColumn<bool>("winbind");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("user");
    QTest::newRow("local account, workgroup") << "alice" << "" << false << "testhost" << "alice";
    QTest::newRow("local account of a domain member") << "alice" << "" << true << "testhost" << "alice";
    QTest::newRow("domain account with domain part") << "CORP\\carol" << "" << true << "CORP" << "carol";
    QTest::newRow("domain account without domain part") << "carol" << "CORP" << true << "CORP" << "carol";
    QTest::newRow("account of a trusted domain") << "carol" << "BRANCH" << true << "BRANCH" << "carol";
    QTest::newRow("realm") << "carol@REALM.TEST" << "" << false << "REALM.TEST" << "carol";
}

void TestDirectory::logonDomainOfLogin()
{
    QFETCH(QString, login);
    QFETCH(QString, served);
    QFETCH(bool, winbind);
    QFETCH(QString, domain);
    QFETCH(QString, user);
    writeNssFile(qEnvironmentVariable(PasswdVar), passwdFor(login));
    auto standIn = std::make_shared<WinbindStandIn>();
    standIn->running = winbind;
    if (!served.isEmpty())
        standIn->accounts[login] = served;
    const LinuxDirectory d = directory(standIn);
    QCOMPARE(d.GetLogonDomain(), domain);
    QCOMPARE(d.GetCurrentUserName(), user);
    QCOMPARE(d.currentAccount(), domain + u'\\' + user);
}

void TestDirectory::computerName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("name");
    QTest::newRow("dns name") << QStringLiteral("testhost.example.org") << QStringLiteral("testhost");
    QTest::newRow("long") << QStringLiteral("averyveryverylongname.lan") << QStringLiteral("averyveryverylon");
}

void TestDirectory::computerName()
{
    QFETCH(QString, host);
    QFETCH(QString, name);
    LinuxDirectory::Options o;
    o.hostName = host;
    o.winbind = m_noWinbind;
    QCOMPARE(LinuxDirectory(o).GetComputerNetName(), name);
}

void TestDirectory::workgroupWithoutSambaConfig()
{
    LinuxDirectory::Options o;
    o.hostName = QStringLiteral("testhost");
    o.sambaConfig = m_tmp.filePath(QStringLiteral("missing.conf"));
    o.winbind = m_noWinbind;
    const LinuxDirectory d(o);
    QCOMPARE(d.GetDomainName(), QStringLiteral("WORKGROUP"));
    QCOMPARE(d.GetDomainUsers(QStringLiteral("WORKGROUP")), QStringLiteral("alice,bob,carol"));
}

// A domain member: winbind names the domain and its controller and lists
// the domain's accounts; local accounts still answer for the computer.
void TestDirectory::winbindDomain()
{
    auto winbind = std::make_shared<WinbindStandIn>();
    winbind->controllers[QStringLiteral("CORP")] = QStringLiteral("\\\\DC1");
    winbind->users_[QStringLiteral("CORP")] = {QStringLiteral("CORP\\zed"), QStringLiteral("CORP\\amy"),
                                               QStringLiteral("CORP\\zed")};
    winbind->groups_[QStringLiteral("CORP")] = {QStringLiteral("Domain Users"), QStringLiteral("Domain Admins")};
    const LinuxDirectory d = directory(winbind);
    QCOMPARE(d.GetDomainName(), QStringLiteral("CORP"));
    QCOMPARE(d.GetDomainControllerName(QString()), QStringLiteral("\\\\DC1"));
    // The system's order, duplicates kept.
    QCOMPARE(d.GetDomainUsers(QStringLiteral("corp")), QStringLiteral("zed,amy,zed"));
    QCOMPARE(d.GetDomainGroups(QStringLiteral("CORP")), QStringLiteral("Domain Users,Domain Admins"));
    QCOMPARE(d.GetDomainUsers(QStringLiteral("TESTHOST")), QStringLiteral("alice,bob,carol"));
    QCOMPARE(d.GetDomainGroups(QStringLiteral("BUILTIN")), QStringLiteral("staff,wheel,audio"));
}

void TestDirectory::winbindLonePlaceholderGroup()
{
    auto winbind = std::make_shared<WinbindStandIn>();
    winbind->groups_[QStringLiteral("LONELY")] = {QStringLiteral("None")};
    winbind->groups_[QStringLiteral("PAIR")] = {QStringLiteral("None"), QStringLiteral("Staff")};
    const LinuxDirectory d = directory(winbind);
    QCOMPARE(d.GetDomainGroups(QStringLiteral("LONELY")), QString());
    QCOMPARE(d.GetDomainGroups(QStringLiteral("PAIR")), QStringLiteral("None,Staff"));
}

// The system's winbind where no winbind runs (as on this machine): no
// account is a domain account, the current user's logon domain is the
// computer.
void TestDirectory::systemWinbindWithoutService()
{
    const std::shared_ptr<WinbindClient> system = WinbindClient::system();
    if (system->details())
        QSKIP("winbind runs on this machine");
    QCOMPARE(system->accountDomain(QStringLiteral("alice")), std::nullopt);
    LinuxDirectory::Options o;
    o.hostName = QStringLiteral("testhost");
    o.sambaConfig = m_tmp.filePath(QStringLiteral("smb.conf"));
    QCOMPARE(LinuxDirectory(o).GetLogonDomain(), QStringLiteral("testhost"));
}

// The caller goes on while the domain is read; the answer arrives on its
// thread.
void TestDirectory::lookupRunsOffTheCallingThread()
{
    auto gated = std::make_shared<GatedDirectory>();
    DirectoryLookup lookup(gated);
    QSignalSpy spy(&lookup, &DirectoryLookup::namesReady);
    lookup.requestNames(QStringLiteral("CORP"), true);
    QVERIFY(lookup.pending());
    QCOMPARE(spy.count(), 0);
    gated->gate.release();
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(gated->ranOn != QThread::currentThread());
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("CORP"));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("CORP-groups"));
    QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("CORP-users"));
    QVERIFY(!lookup.pending());
}

void TestDirectory::lookupDeliversOnlyTheLatestAnswer()
{
    auto gated = std::make_shared<GatedDirectory>();
    DirectoryLookup lookup(gated);
    QSignalSpy spy(&lookup, &DirectoryLookup::namesReady);
    lookup.requestNames(QStringLiteral("SLOW"), false);
    lookup.requestNames(QStringLiteral("FAST"), false);
    gated->gate.release(2);
    QTRY_COMPARE(gated->done.loadAcquire(), 2);
    QTRY_VERIFY(!lookup.pending());
    // Both workers have posted or are about to: let a late first answer
    // arrive, if it were delivered.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("FAST"));
    QCOMPARE(spy.at(0).at(1).toString(), QString());
}

// Starts the suite again with nss_wrapper preloaded over name-service files
// of its own, unless that has happened.
int main(int argc, char **argv)
{
#ifdef ZUB_NSS_WRAPPER
    if (!qEnvironmentVariableIsSet(PasswdVar)) {
        const QString dir = QStringLiteral(ZUB_TEST_BINARY_DIR "/nss_%1").arg(getpid());
        QDir().mkpath(dir);
        const QString passwd = dir + QStringLiteral("/passwd");
        const QString group = dir + QStringLiteral("/group");
        {
            QFile p(passwd);
            QFile g(group);
            if (!p.open(QIODevice::WriteOnly) || !g.open(QIODevice::WriteOnly))
                return 2;
            p.write(passwdFor(QStringLiteral("alice")));
            g.write(GroupFile);
        }
        qputenv(PasswdVar, passwd.toLocal8Bit());
        qputenv(GroupVar, group.toLocal8Bit());
        QByteArray preload = ZUB_NSS_WRAPPER;
        if (qEnvironmentVariableIsSet("LD_PRELOAD"))
            preload += ' ' + qgetenv("LD_PRELOAD");
        qputenv("LD_PRELOAD", preload);
        execv("/proc/self/exe", argv);
        return 2;
    }
#endif
    QCoreApplication app(argc, argv);
    TestDirectory t;
    const int result = QTest::qExec(&t, argc, argv);
    const QString passwd = qEnvironmentVariable(PasswdVar);
    if (passwd.startsWith(QLatin1String(ZUB_TEST_BINARY_DIR "/nss_")))
        QDir(QFileInfo(passwd).absolutePath()).removeRecursively();
    return result;
}

#include "tst_directory.moc"
