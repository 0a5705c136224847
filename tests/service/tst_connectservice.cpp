// The real ZubConnectService program, asked over loopback as a client would.
#include "../shared/UdpProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two digits after the colon follow OSAuth and Driver: 11 here, 03 for Driver=3 alone, 00 when
// neither is set; then come the phrases, license and stats locations, separated by bars.
const QByteArray exampleConfig = "[Server]\r\nOSAuth=1\r\nDriver=1\r\nPhrasesLocation=SRV:zubphrases\r\n"
                                 "Location=SRV:zublicense\r\n";
const QByteArray exampleReply = "i_am_sql_on: 11|SRV:zubphrases|SRV:zublicense|";

// QSaveFile writes to a new file and renames it on commit, so a service reading the file for each
// request sees either the old or the new content, never half of it.
bool writeFile(const QString &name, const QByteArray &content)
{
    QSaveFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() && f.commit();
}

// A systemctl that only appends its arguments (after prefix) to log.
bool writeRecordingSystemctl(const QString &program, const QString &log, const QByteArray &prefix = QByteArray())
{
    // Each call appends one line, e.g. prefix "path " and the arguments "enable
    // sqlInfoMain.service" give "path enable sqlInfoMain.service"; only the owner may run the
    // program.
    return writeFile(program, "#!/bin/sh\necho " + prefix + "\"$@\" >> '" + log.toUtf8() + "'\n")
        && QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Asks until an answer comes or timeoutMs has passed.
std::optional<QByteArray> askUntilAnswered(UdpProbe &probe, quint16 port, int timeoutMs = 10000)
{
    // Each try waits 100 ms, so a service that is still starting or rebinding is asked about every
    // tenth of a second until timeoutMs runs out.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired())
        if (auto r = probe.ask(port, 100))
            return r;
    return std::nullopt;
}

} // namespace

// initTestCase starts one service on a free port with the config in dir, and most tests ask that
// one; tests that need other settings start their own on a further free port. A test that rewrites
// config puts exampleConfig back, since later tests expect exampleReply.
class TestConnectService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void answersFromConfig_data();
    void answersFromConfig();
    void missingFileThenRestored();
    void portForms_data();
    void portForms();
    void answersAtDefaultReplyPort();
    void answersBroadcast();
    void ignoresOtherDatagrams_data();
    void ignoresOtherDatagrams();
    void survivesJunk();
    void sharedSettingsFolder_data();
    void sharedSettingsFolder();
    void takesOverPortWhenFreed();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void installAndUninstall();
    void refusedEnableLeavesUnitAsItWas();
    void uninstallWhenNotInstalled();
    void installNeedsRoot();
    void missingSystemctlFails_data();
    void missingSystemctlFails();
    void helpAndVersion_data();
    void helpAndVersion();
    void shippedInstallIgnoresTestVariables();
    void unitExposure();
    void answersUnderUnitRestrictions();

private:
    QProcess *start(quint16 port, const QStringList &extra = {},
                    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                    const QString &workDir = QString());
    // The install switch through the test program that takes the unit
    // folder and systemctl as arguments.
    QProcess *runSwitch(const QString &unitDir, const QString &systemctl, const QStringList &args,
                        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // The unit as the install switch writes it, in a folder of its own.
    QString writeUnit(const QTemporaryDir &units);

    // Holds config for the whole run; the shared service reads it until cleanupTestCase ends the
    // service.
    QTemporaryDir dir;
    QString config;
    // The port of the shared service; zero until initTestCase picks a free one.
    quint16 port = 0;
    QProcess *service = nullptr;
};

// The port always goes first and extra follows it; the process belongs to the test object and its
// output is forwarded to the test log. It returns once the program has started, not once it
// listens, so callers wait with askUntilAnswered.
QProcess *TestConnectService::start(quint16 servicePort, const QStringList &extra,
                                    const QProcessEnvironment &env, const QString &workDir)
{
    auto *p = new QProcess(this);
    p->setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p->setWorkingDirectory(workDir);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QFileInfo(ZUB_SERVICE_BIN).absoluteFilePath(), QStringList{"--port=" + QString::number(servicePort)} + extra);
    p->waitForStarted();
    return p;
}

// Unit folder and systemctl go in as the first two arguments of the test program; its exit code is
// not checked here, callers read it and the output themselves.
QProcess *TestConnectService::runSwitch(const QString &unitDir, const QString &systemctl, const QStringList &args,
                                        const QProcessEnvironment &env)
{
    auto *p = new QProcess(this);
    p->setProcessEnvironment(env);
    p->start(QFileInfo(ZUB_SERVICE_SEAM_BIN).absoluteFilePath(), QStringList{unitDir, systemctl} + args);
    // Waits up to 30 seconds; a run that takes longer is still returned, and its exit code is then
    // not final.
    p->waitForFinished(30000);
    return p;
}

void TestConnectService::initTestCase()
{
    // Failing here stops the whole run, since every later test relies on dir and config.
    QVERIFY(dir.isValid());
    config = dir.filePath("config.ini");
    QVERIFY(writeFile(config, exampleConfig));
    port = UdpProbe::freePort();
    service = start(port, {"--config=" + config});
    QCOMPARE(service->state(), QProcess::Running);
    UdpProbe probe;
    // The first answer shows the service is listening, so the tests after this one may ask with
    // short waits; value_or("none") turns silence into a mismatch that can be read.
    QCOMPARE(askUntilAnswered(probe, port).value_or("none"), exampleReply);
}

void TestConnectService::cleanupTestCase()
{
    if (service) {
        service->terminate();
        service->waitForFinished(5000);
    }
}

void TestConnectService::answersFromConfig_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("reply"); // empty: no answer
    QTest::newRow("example") << exampleConfig << exampleReply;
    // Section and key names in lower case are still found; a stats location adds a fourth field to
    // the reply.
    QTest::newRow("names in any case, statistics")
        << QByteArray("[server]\nlocation=db:/r.fdb\nphraseslocation=db:/p.fdb\nstatslocation=db:/s.fdb\n")
        << QByteArray("i_am_sql_on: 00|db:/p.fdb|db:/r.fdb|db:/s.fdb");
    // A missing phrases location leaves its field empty, keeping the bars in place.
    QTest::newRow("only the registry") << QByteArray("[Server]\nDriver=3\nLocation=srv:zublicense\n")
                                       << QByteArray("i_am_sql_on: 03||srv:zublicense|");
    QTest::newRow("non-ASCII as UTF-8")
        << QByteArray("[Server]\nDriver=2\nPhrasesLocation=/srv/d\xc3\xa4ten/p.db\nLocation=/srv/\xe2\x82\xac/l.db\n")
        << QByteArray("i_am_sql_on: 02|/srv/d\xc3\xa4ten/p.db|/srv/\xe2\x82\xac/l.db|");
    // Neither row has a usable Location or PhrasesLocation, and no answer is expected even where
    // StatsLocation is set.
    QTest::newRow("only Driver") << QByteArray("[Server]\nDriver=1\n") << QByteArray();
    QTest::newRow("locations empty") << QByteArray("[Server]\nLocation=\nPhrasesLocation=\nStatsLocation=x\n")
                                     << QByteArray();
    // Keys outside the Server section are not read.
    QTest::newRow("no Server section") << QByteArray("[UI]\nLocation=x\n") << QByteArray();
    QTest::newRow("empty file") << QByteArray() << QByteArray();
}

void TestConnectService::answersFromConfig()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, reply);
    // Every request reads the file anew: a change is answered at once.
    QVERIFY(writeFile(config, ini));
    UdpProbe probe;
    // Silence is checked with a 300 ms wait only; a row that expects an answer uses the probe's
    // own default wait.
    if (reply.isEmpty())
        QVERIFY(!probe.ask(port, 300).has_value());
    else
        QCOMPARE(probe.ask(port).value_or("none"), reply);
    // Puts the shared config back, and the answer to it shows the service is still running after
    // the row.
    QVERIFY(writeFile(config, exampleConfig));
    QCOMPARE(probe.ask(port).value_or("none"), exampleReply);
}

void TestConnectService::missingFileThenRestored()
{
    // With no file the service stays silent but keeps running; the rewritten file is answered
    // without a restart.
    QVERIFY(QFile::remove(config));
    UdpProbe probe;
    QVERIFY(!probe.ask(port, 300).has_value());
    QVERIFY(writeFile(config, exampleConfig));
    QCOMPARE(probe.ask(port).value_or("none"), exampleReply);
}

void TestConnectService::portForms_data()
{
    QTest::addColumn<QByteArray>("form"); // %1: the probe's port
    // The marker may stand anywhere in the datagram, and blanks, tabs or line ends may surround
    // the port.
    QTest::newRow("port") << QByteArray("where_are_you:%1");
    QTest::newRow("blanks around port") << QByteArray("where_are_you: %1 ");
    QTest::newRow("marker in the middle") << QByteArray("xxwhere_are_youxx:%1");
    QTest::newRow("tab and line end") << QByteArray("where_are_you:\t%1\r\n");
}

void TestConnectService::portForms()
{
    QFETCH(QByteArray, form);
    UdpProbe probe;
    // The reply goes to the port named in the request, here the probe's own, and has to come from
    // the service's port.
    probe.send(form.replace("%1", QByteArray::number(probe.port())), port);
    quint16 from = 0;
    QCOMPARE(probe.receive(5000, &from).value_or("none"), exampleReply);
    QCOMPARE(from, port);
}

void TestConnectService::answersAtDefaultReplyPort()
{
    // A request without a usable port is answered at port 1036, so the test needs that port for
    // itself and is skipped when it is taken.
    UdpProbe at1036(1036);
    if (!at1036.isBound())
        QSKIP("port 1036 is in use on this machine");
    UdpProbe probe;
    // No port, a port that is not a number, and an empty port after the colon all go to port 1036.
    for (const QByteArray &d : {QByteArray("where_are_you"), QByteArray("where_are_you:abc"),
                                QByteArray("where_are_you:")}) {
        probe.send(d, port);
        QCOMPARE(at1036.receive(5000).value_or("none"), exampleReply);
    }
}

void TestConnectService::answersBroadcast()
{
    // Clients ask by broadcast; the loopback network's broadcast address reaches the service too.
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::AnyIPv4, 0));
    const QByteArray request = "where_are_you:" + QByteArray::number(client.localPort());
    // A negative result means the system refused the broadcast, and the test is skipped rather
    // than failed.
    if (client.writeDatagram(request, QHostAddress("127.255.255.255"), port) < 0)
        QSKIP("no broadcast on loopback here");
    QVERIFY(client.waitForReadyRead(5000));
    // The buffer is sized to the pending datagram, so the reply is read whole.
    QByteArray reply(int(client.pendingDatagramSize()), Qt::Uninitialized);
    client.readDatagram(reply.data(), reply.size());
    QCOMPARE(reply, exampleReply);
}

void TestConnectService::ignoresOtherDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram"); // %1: the probe's port
    // The marker is matched with its case.
    QTest::newRow("upper case") << QByteArray("WHERE_ARE_YOU:%1");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no marker") << QByteArray("hello:%1");
    // Port numbers outside 1 to 65535, and any sign in front of them, make the request invalid.
    QTest::newRow("port above 65535") << QByteArray("where_are_you:70000");
    QTest::newRow("negative port") << QByteArray("where_are_you:-%1");
    QTest::newRow("port 0") << QByteArray("where_are_you:0");
    // The marker starts at byte 8190, so its 14 characters run past byte 8192; the row expects
    // that datagram to get no answer.
    QTest::newRow("marker beyond 8192 bytes") << QByteArray(8190, 'x') + "where_are_you:%1";
}

void TestConnectService::ignoresOtherDatagrams()
{
    QFETCH(QByteArray, datagram);
    UdpProbe probe;
    probe.send(datagram.replace("%1", QByteArray::number(probe.port())), port);
    // Requests are handled in order: only the one after the datagram is answered.
    probe.send(probe.request(), port);
    QCOMPARE(probe.receive(5000).value_or("none"), exampleReply);
    QVERIFY(!probe.receive(200).has_value());
}

void TestConnectService::survivesJunk()
{
    UdpProbe probe;
    auto *rng = QRandomGenerator::global();
    // Three hundred rounds: every tenth junk datagram is up to 65000 bytes, the others shorter
    // than 64; each round also sends a 65000-byte run of 'w' and an empty datagram. In round 0
    // both rules hold, so it is long and starts with the marker.
    for (int i = 0; i < 300; ++i) {
        QByteArray junk(int(rng->bounded(i % 10 == 0 ? 65000 : 64)), Qt::Uninitialized);
        for (char &c : junk)
            c = char(rng->bounded(256));
        if (i % 3 == 0) // requests with broken ports, cut tails and binary noise
            junk.prepend("where_are_you:" + QByteArray::number(rng->bounded(-100000, 100000)));
        probe.send(junk, port);
        probe.send(QByteArray(65000, 'w'), port);
        probe.send(QByteArray(), port);
    }
    QCOMPARE(service->state(), QProcess::Running);
    // Drain whatever the junk requests got, then ask once more.
    while (probe.receive(300))
        ;
    QCOMPARE(askUntilAnswered(probe, port).value_or("none"), exampleReply);
    QCOMPARE(service->state(), QProcess::Running);
}

// The same folder as the console's: the last valid XDG_CONFIG_DIRS entry
// (a desktop puts its own entries in front).
void TestConnectService::sharedSettingsFolder_data()
{
    QTest::addColumn<QByteArray>("xdgConfigDirs");
    // The desktop's folder stands first and holds a copy naming wrong:lic; the expected reply
    // shows the last entry, root/xdg, was read.
    QTest::newRow("desktop entry in front") << QByteArray("%1/xdg/xdg-desktop:%1/xdg");
    // The entries after root/xdg are relative or empty, so they do not count and root/xdg is still
    // the last valid one.
    QTest::newRow("relative entry after it") << QByteArray("%1/xdg:relative:");
}

void TestConnectService::sharedSettingsFolder()
{
    QFETCH(QByteArray, xdgConfigDirs);
    QTemporaryDir root;
    const QString configPath = root.filePath("xdg/Wordlark Vantry/config.ini");
    QVERIFY(QDir(root.path()).mkpath(QFileInfo(configPath).path()));
    QVERIFY(QDir(root.path()).mkpath("xdg/xdg-desktop/Wordlark Vantry"));
    QVERIFY(writeFile(configPath, "[Server]\nLocation=here:lic\n"));
    QVERIFY(writeFile(root.filePath("xdg/xdg-desktop/Wordlark Vantry/config.ini"), "[Server]\nLocation=wrong:lic\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // %1 becomes the temporary root, so the entries point at the two copies written above.
    env.insert("XDG_CONFIG_DIRS", QString::fromUtf8(xdgConfigDirs).replace("%1", root.path()));
    const quint16 p = UdpProbe::freePort();
    QProcess *s = start(p, {}, env);
    UdpProbe probe;
    QCOMPARE(askUntilAnswered(probe, p).value_or("none"), QByteArray("i_am_sql_on: 00||here:lic|"));
    s->terminate();
    QVERIFY(s->waitForFinished(5000));
}

void TestConnectService::takesOverPortWhenFreed()
{
    // Another program (the console) holds the port when the service starts.
    const quint16 p = UdpProbe::freePort();
    // Bound with DontShareAddress, so the service cannot bind the same port while the holder is
    // open.
    auto *holder = new QUdpSocket(this);
    QVERIFY(holder->bind(QHostAddress::AnyIPv4, p, QAbstractSocket::DontShareAddress));
    QProcess *s = start(p, {"--config=" + config});
    UdpProbe probe;
    QTest::qWait(1500); // let it fail to bind and retry at least once
    QVERIFY(!probe.ask(p, 300).has_value());
    // The probe's request reached the holder, so silence came from the service not holding the
    // port, not from a lost datagram.
    QVERIFY(holder->hasPendingDatagrams()); // the request reached the holder, not the service
    QCOMPARE(s->state(), QProcess::Running);

    // Closing frees the port; askUntilAnswered then gives the service up to 10 seconds to bind it
    // on a later retry.
    holder->close();
    QElapsedTimer t;
    t.start();
    QCOMPARE(askUntilAnswered(probe, p).value_or("none"), exampleReply);
    qInfo("service answered %lld ms after the port was released", t.elapsed());
    delete holder;
    s->terminate();
    QVERIFY(s->waitForFinished(5000));
}

void TestConnectService::stopsOnSignal_data()
{
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("SIGINT") << true;
}

void TestConnectService::stopsOnSignal()
{
    QFETCH(bool, interrupt);
    const quint16 p = UdpProbe::freePort();
    QProcess *s = start(p, {"--config=" + config});
    UdpProbe probe;
    QVERIFY(askUntilAnswered(probe, p).has_value());
    ::kill(pid_t(s->processId()), interrupt ? SIGINT : SIGTERM);
    QVERIFY(s->waitForFinished(5000));
    QCOMPARE(s->exitStatus(), QProcess::NormalExit);
    QCOMPARE(s->exitCode(), 0);
    // the port is free again
    QUdpSocket again;
    // An exclusive bind works only if the service closed its socket on the way out.
    QVERIFY(again.bind(QHostAddress::AnyIPv4, p, QAbstractSocket::DontShareAddress));
}

void TestConnectService::installAndUninstall()
{
    if (geteuid() != 0)
        QSKIP("installing needs root");
    QTemporaryDir units;
    const QString log = units.filePath("systemctl.log");
    const QString fake = units.filePath("systemctl");
    QVERIFY(writeRecordingSystemctl(fake, log));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The last entry is units/xdg, so the config path the unit names lies below units.path(), as
    // execStart expects.
    env.insert("XDG_CONFIG_DIRS", "/etc/xdg/xdg-desktop:" + units.filePath("xdg"));
    const QString unitDir = units.filePath("system");
    // The unit file name is fixed, whatever the description says.
    const QString unit = units.filePath("system/sqlInfoMain.service");

    QProcess *p = runSwitch(unitDir, fake, {"-install"}, env);
    QCOMPARE(p->exitCode(), 0);
    QCOMPARE(p->readAllStandardOutput(), QByteArray("Service installed successfully\n"));
    QFile f(unit);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    // ExecStart names the shared copy that the console writes
    const QString execStart = QString("ExecStart=\"%1\" \"--config=%2/xdg/Wordlark Vantry/config.ini\"")
                                  .arg(QFileInfo(ZUB_SERVICE_SEAM_BIN).canonicalFilePath(), units.path());
    for (const QString &line : {QString("Description=Wordlark Connect Service"), QString("DynamicUser=yes"),
                                QString("Restart=on-failure"), QString("WantedBy=multi-user.target"), execStart})
        QVERIFY2(text.contains(line + "\n"), qPrintable(text));
    QFile l(log);
    QVERIFY(l.open(QIODevice::ReadOnly));
    QVERIFY(l.readAll().contains("enable sqlInfoMain.service\n"));
    l.close();

    // "silent" keeps the success message back; the switch may be spelled in any case
    p = runSwitch(unitDir, fake, {"/UNINSTALL", "/silent"}, env);
    QCOMPARE(p->exitCode(), 0);
    QCOMPARE(p->readAllStandardOutput(), QByteArray());
    QVERIFY(!QFile::exists(unit));
    QVERIFY(l.open(QIODevice::ReadOnly));
    // Uninstalling called systemctl again; only the word "disable" is checked in the log.
    QVERIFY(l.readAll().contains("disable"));
    l.close();

    // Arguments after the switch go into ExecStart, each quoted, e.g. "--port=4047".
    p = runSwitch(unitDir, fake, {"--install", "--port=4047"}, env);
    QCOMPARE(p->exitCode(), 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("\"--port=4047\"\n"));
    f.close();
    // The switch may also come without a dash or slash; without "silent" the message is printed.
    p = runSwitch(unitDir, fake, {"uninstall"}, env);
    QCOMPARE(p->readAllStandardOutput(), QByteArray("Service uninstalled successfully\n"));
}

void TestConnectService::refusedEnableLeavesUnitAsItWas()
{
    if (geteuid() != 0)
        QSKIP("installing needs root");
    QTemporaryDir units;
    const QString fake = units.filePath("systemctl");
    // This systemctl refuses only "enable", and its message appears quoted in the service's error
    // line.
    QVERIFY(writeFile(fake, "#!/bin/sh\n[ \"$1\" = enable ] && { echo 'Failed to enable unit'; exit 1; }\nexit 0\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString unit = units.filePath("sqlInfoMain.service");

    // a fresh install that systemctl refuses leaves no unit behind
    QProcess *p = runSwitch(units.path(), fake, {"-install"});
    QCOMPARE(p->exitCode(), 1);
    QCOMPARE(p->readAllStandardError(),
             QByteArray("Service \"Wordlark Connect Service\" failed to install with error: \"Failed to enable unit\"\n"));
    QVERIFY(!QFile::exists(unit));

    // a unit that was there is put back as it was
    QVERIFY(writeFile(unit, "[Unit]\nDescription=before\n"));
    p = runSwitch(units.path(), fake, {"-install", "--port=4047"});
    QCOMPARE(p->exitCode(), 1);
    QFile f(unit);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[Unit]\nDescription=before\n"));
}

void TestConnectService::uninstallWhenNotInstalled()
{
    if (geteuid() != 0)
        QSKIP("uninstalling needs root");
    QTemporaryDir units;
    // The empty systemctl leaves that step out, so the failure can only come from the missing
    // unit.
    QProcess *p = runSwitch(units.path(), QString(), {"-uninstall"});
    QCOMPARE(p->exitCode(), 1);
    QVERIFY(p->readAllStandardError().startsWith(
        "Service \"Wordlark Connect Service\" failed to uninstall with error: \""));
}

void TestConnectService::installNeedsRoot()
{
    QTemporaryDir units;
    // The folder is writable for everyone, so a refusal cannot come from its permissions but only
    // from the program's own check for root.
    QVERIFY(QFile::setPermissions(units.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::WriteOther | QFile::ReadOther | QFile::ExeOther));
    QStringList command{units.path(), QString(), "-install"};
    QString program = QFileInfo(ZUB_SERVICE_SEAM_BIN).absoluteFilePath();
    // setpriv drops the user, the group and the extra groups before the program starts.
    if (geteuid() == 0) { // run it as nobody
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("setpriv is not available to drop root");
        command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + command;
        program = QStandardPaths::findExecutable("setpriv");
    }
    QProcess p;
    p.start(program, command);
    QVERIFY(p.waitForFinished(30000));
    const QByteArray err = p.readAllStandardError();
    // "Permission denied" without the "Service" prefix means the program itself could not be run
    // as that user, for instance when the build folder is closed to it.
    if (err.contains("Permission denied") && !err.startsWith("Service"))
        QSKIP("the program cannot be run as nobody here");
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.startsWith("Service \"Wordlark Connect Service\" failed to install with error: \""), err.constData());
    QVERIFY(!QFile::exists(QDir(units.path()).filePath("sqlInfoMain.service")));
}

void TestConnectService::missingSystemctlFails_data()
{
    QTest::addColumn<QString>("switchName");
    QTest::newRow("install") << "install";
    QTest::newRow("uninstall") << "uninstall";
}

void TestConnectService::missingSystemctlFails()
{
    if (geteuid() != 0)
        QSKIP("installing needs root");
    QFETCH(QString, switchName);
    QTemporaryDir units;
    const QString unit = units.filePath("sqlInfoMain.service");
    // For uninstall a unit is put in place first, so the failure can only come from systemctl.
    const bool uninstall = switchName == "uninstall";
    if (uninstall)
        QVERIFY(writeFile(unit, "[Unit]\nDescription=before\n"));
    // A systemctl that cannot be started never enabled or disabled the unit.
    QProcess *p = runSwitch(units.path(), units.filePath("no-such-systemctl"), {switchName});
    QCOMPARE(p->exitCode(), 1);
    QCOMPARE(p->readAllStandardOutput(), QByteArray());
    const QByteArray err = p->readAllStandardError();
    // The error names the path given for systemctl, followed by "cannot be started".
    QVERIFY2(err.startsWith("Service \"Wordlark Connect Service\" failed to " + switchName.toUtf8()
                            + " with error: \"" + units.filePath("no-such-systemctl").toUtf8() + " cannot be started"),
             err.constData());
    // the unit stays as it was: none after a failed install, the old one after a failed uninstall
    QCOMPARE(QFile::exists(unit), uninstall);
}

void TestConnectService::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("start"); // what standard output begins with
    // The expected line is the program name, then major.minor.release and a newline, built from
    // the same macros as the program.
    const QByteArray version = QByteArray("ZubConnectService ") + QByteArray::number(ZUB_VERSION_MAJOR) + '.'
        + QByteArray::number(ZUB_VERSION_MINOR) + '.' + QByteArray::number(ZUB_VERSION_RELEASE) + '\n';
    QTest::newRow("--help") << QStringList{"--help"} << QByteArray("Usage: ZubConnectService");
    QTest::newRow("-h") << QStringList{"-h"} << QByteArray("Usage: ZubConnectService");
    QTest::newRow("/?") << QStringList{"/?"} << QByteArray("Usage: ZubConnectService");
    QTest::newRow("--version") << QStringList{"--version"} << version;
    // Help and version are answered and the program ends, whether they come before or after an
    // install switch; "--VERSION" is matched in any case.
    QTest::newRow("before install") << QStringList{"--help", "install"} << QByteArray("Usage: ZubConnectService");
    QTest::newRow("after install") << QStringList{"-install", "--VERSION"} << version;
}

void TestConnectService::helpAndVersion()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, start);
    // It answers and ends: it neither listens (on the port given here) nor
    // installs anything (into the unit folder given here).
    QTemporaryDir units;
    const quint16 p = UdpProbe::freePort();
    QProcess s;
    // The test program gets a fresh unit folder and an empty systemctl, so an install, had it
    // happened, would leave a unit there.
    s.start(QFileInfo(ZUB_SERVICE_SEAM_BIN).absoluteFilePath(),
            QStringList{units.path(), QString(), "--port=" + QString::number(p)} + args);
    QVERIFY(s.waitForFinished(10000));
    QCOMPARE(s.exitStatus(), QProcess::NormalExit);
    QCOMPARE(s.exitCode(), 0);
    const QByteArray out = s.readAllStandardOutput();
    QVERIFY2(out.startsWith(start), out.constData());
    QCOMPARE(s.readAllStandardError(), QByteArray());
    // An empty unit folder shows no install happened.
    QVERIFY(QDir(units.path()).isEmpty());
    // the shipped program answers the same
    QProcess shipped;
    // The shipped program has to print the same bytes as the test program.
    shipped.start(QFileInfo(ZUB_SERVICE_BIN).absoluteFilePath(), QStringList{"--port=" + QString::number(p)} + args);
    QVERIFY(shipped.waitForFinished(10000));
    QCOMPARE(shipped.exitCode(), 0);
    QCOMPARE(shipped.readAllStandardOutput(), out);
}

void TestConnectService::shippedInstallIgnoresTestVariables()
{
    // The shipped program installs into /etc/systemd/system with the
    // system's systemctl, whatever the environment says. Run in a mount
    // namespace of its own with an empty folder over /etc/systemd/system,
    // so the machine's units stay untouched.
    if (geteuid() != 0)
        QSKIP("installing needs root");
    if (QProcess::execute("unshare", {"--mount", "true"}) != 0)
        QSKIP("no mount namespaces here");
    QTemporaryDir dir;
    const QString log = dir.filePath("systemctl.log");
    const QString fake = dir.filePath("systemctl");
    QVERIFY(writeRecordingSystemctl(fake, log));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These two variables point at places the shipped program must not use; the check that follows
    // the run shows units was never made.
    env.insert("ZUB_UNIT_DIR", dir.filePath("units"));
    env.insert("ZUB_SYSTEMCTL", fake);
    // A systemctl that only records its call stands first on PATH: the
    // install must reach it by its name, as on a real system.
    QVERIFY(QDir().mkpath(dir.filePath("bin")));
    QVERIFY(writeRecordingSystemctl(dir.filePath("bin/systemctl"), log, "path "));
    env.insert("PATH", dir.filePath("bin") + ":" + env.value("PATH"));
    // $0 is the shipped program and $1 the file the unit is copied to, both given after the
    // script; exit 99 marks a failed mount. The unit is copied out before the namespace, and its
    // tmpfs, ends.
    const QString script = "mount -t tmpfs zub-units /etc/systemd/system || exit 99\n"
                           "\"$0\" install || exit $?\n"
                           "cat /etc/systemd/system/sqlInfoMain.service > \"$1\"\n";
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("unshare", {"--mount", "--propagation", "private", "sh", "-c", script,
                        QFileInfo(ZUB_SERVICE_BIN).absoluteFilePath(), dir.filePath("unit-seen")});
    QVERIFY(p.waitForFinished(30000));
    if (p.exitCode() == 99)
        QSKIP("cannot mount a folder over /etc/systemd/system here");
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(p.readAllStandardOutput(), QByteArray("Service installed successfully\n"));
    QVERIFY(!QFileInfo::exists(dir.filePath("units")));
    QFile seen(dir.filePath("unit-seen"));
    QVERIFY(seen.open(QIODevice::ReadOnly));
    QVERIFY(seen.readAll().contains("ExecStart=\"" + QFileInfo(ZUB_SERVICE_BIN).canonicalFilePath().toUtf8() + "\""));
    QFile l(log);
    QVERIFY(l.open(QIODevice::ReadOnly));
    // Exactly one line with the "path " prefix: systemctl was found by its name on PATH, and the
    // program named in ZUB_SYSTEMCTL never ran.
    QCOMPARE(l.readAll(), QByteArray("path enable sqlInfoMain.service\n"));
}

// Writes the unit with an empty systemctl, so nothing is enabled, and with "silent"; an empty
// result tells the caller the install failed.
QString TestConnectService::writeUnit(const QTemporaryDir &units)
{
    QProcess *p = runSwitch(units.path(), QString(), {"install", "silent"});
    if (p->exitCode() != 0)
        return QString();
    return units.filePath("sqlInfoMain.service");
}

void TestConnectService::unitExposure()
{
    if (geteuid() != 0)
        QSKIP("installing needs root");
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    QVERIFY2(!analyze.isEmpty(), "systemd-analyze is missing (scripts/install-deps.sh installs it)");
    QTemporaryDir units;
    const QString unit = writeUnit(units);
    QVERIFY(!unit.isEmpty());
    QProcess a;
    // The unit file is rated offline, without loading it into systemd; the test fails above an
    // overall exposure of 2.0.
    a.start(analyze, {"security", "--offline=yes", unit});
    QVERIFY(a.waitForFinished(60000));
    const QByteArray out = a.readAllStandardOutput();
    const QRegularExpression overall("Overall exposure level for sqlInfoMain.service: ([0-9]+\\.[0-9]+)");
    const QRegularExpressionMatch m = overall.match(QString::fromUtf8(out));
    QVERIFY2(m.hasMatch(), out.constData());
    qInfo("exposure %s", qPrintable(m.captured(1)));
    QVERIFY2(m.captured(1).toDouble() <= 2.0, out.constData());
}

void TestConnectService::answersUnderUnitRestrictions()
{
    // The service under every restriction of its unit. systemd does not run
    // here: unit_sandbox applies the unit's settings by hand (and refuses a
    // setting it does not know), then starts the service.
    if (geteuid() != 0)
        QSKIP("the sandbox needs root");
    QTemporaryDir units;
    const QString unit = writeUnit(units);
    QVERIFY(!unit.isEmpty());
    // The settings file lies where the service may read it: not below /tmp
    // (the unit's /tmp is its own) nor a home folder.
    QTemporaryDir shared(QDir::currentPath() + "/sandbox-XXXXXX");
    QVERIFY(shared.isValid());
    // The folder and the file are opened for reading to others, since the service does not run as
    // the owner of the test's files.
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 0755) == 0);
    const QString settings = shared.filePath("config.ini");
    QVERIFY(writeFile(settings, exampleConfig));
    QVERIFY(::chmod(QFile::encodeName(settings).constData(), 0644) == 0);

    const quint16 p = UdpProbe::freePort();
    QProcess s;
    s.setProcessChannelMode(QProcess::ForwardedChannels);
    s.start(QFileInfo(ZUB_UNIT_SANDBOX_BIN).absoluteFilePath(),
            {unit, QFileInfo(ZUB_SERVICE_BIN).absoluteFilePath(), "--port=" + QString::number(p), "--config=" + settings});
    QVERIFY(s.waitForStarted());
    UdpProbe probe;
    QCOMPARE(askUntilAnswered(probe, p).value_or("none"), exampleReply);

    // It is the service that answered, and it runs restricted.
    QFile status(QStringLiteral("/proc/%1/status").arg(s.processId()));
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QByteArray st = status.readAll();
    QVERIFY2(st.contains("Name:\tZubConnectServi\n"), st.constData()); // 15 characters
    // No effective or bounding capabilities, no_new_privs set, and seccomp in filter mode (2) show
    // the unit's restrictions are in force.
    for (const char *line : {"Uid:\t61999\t", "CapEff:\t0000000000000000\n", "CapBnd:\t0000000000000000\n",
                             "NoNewPrivs:\t1\n", "Seccomp:\t2\n"})
        QVERIFY2(st.contains(line), line);
    // Mount and user namespaces that differ from the test's show the sandbox gave the service
    // namespaces of its own.
    QVERIFY(QFileInfo(QStringLiteral("/proc/%1/ns/mnt").arg(s.processId())).symLinkTarget()
            != QFileInfo("/proc/self/ns/mnt").symLinkTarget());
    QVERIFY(QFileInfo(QStringLiteral("/proc/%1/ns/user").arg(s.processId())).symLinkTarget()
            != QFileInfo("/proc/self/ns/user").symLinkTarget());

    // A changed file is answered at once, and SIGTERM ends it cleanly.
    QVERIFY(writeFile(settings, "[Server]\nDriver=3\nLocation=srv:zublicense\n"));
    // QSaveFile puts a new file in place, so the read bit for others is set again rather than
    // taken for granted.
    QVERIFY(::chmod(QFile::encodeName(settings).constData(), 0644) == 0);
    // Driver=3 with only a license location gives "03" and an empty phrases field, answered at
    // once under the sandbox too.
    QCOMPARE(probe.ask(p).value_or("none"), QByteArray("i_am_sql_on: 03||srv:zublicense|"));
    s.terminate();
    QVERIFY(s.waitForFinished(10000));
    QCOMPARE(s.exitStatus(), QProcess::NormalExit);
    QCOMPARE(s.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestConnectService)
#include "tst_connectservice.moc"
