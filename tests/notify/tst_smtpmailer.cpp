// The notification mail against a real SMTP server (aiosmtpd on loopback):
// what arrives, AUTH LOGIN behind required STARTTLS with a checked
// certificate, no login and no TLS without a password, the refusals, and a
// trace without the password.

#include "ConsoleSettings.h"
#include "EventNotifier.h"
#include "SmtpMailer.h"
#include "SmtpTestServer.h"
#include "Trace.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Used as the login in the TLS tests and, in the sender rows, as a user name that is itself an
// address.
const QString kUser = QStringLiteral("notify@example.org");
// Carries a colon and a non-ASCII letter, so the login is tried with characters beyond plain ASCII
// and with the same colon that joins user and password in the server options below.
const QString kPassword = QStringLiteral("Pa55:w\u00f6rd");

// Only the recipient address, loopback host and the test server's port are filled in; user,
// password, TLS and CA file stay at their defaults until each test sets what it needs.
MailSettings settingsFor(const SmtpTestServer &server)
{
    MailSettings s;
    s.address = QStringLiteral("admin@example.org");
    s.server = QStringLiteral("127.0.0.1");
    s.port = server.port();
    return s;
}

// The body uses bare "\n" line ends and has a line that starts with "."; the delivered text is
// expected with "\r\n" line ends and the ".second" line intact.
SmtpMailer::Message message(const QStringList &to = {QStringLiteral("admin@example.org")})
{
    SmtpMailer::Message m;
    m.recipients = to;
    m.senderName = QStringLiteral("Wordlark Vantry");
    m.senderAddress = QStringLiteral("vantry@example.org");
    m.subject = QStringLiteral("Wordlark Vantry notification");
    m.body = QStringLiteral("The following events occurred:\n\nfirst\n\n.second");
    return m;
}

// One notification as the console sends it (on the notifier's worker),
// waited for.
SmtpMailer::Result sendThrough(EventNotifier &notifier, const QString &subject, const QString &body)
{
    // The spy is made before SendNotification runs, so a mailFinished emitted from the worker
    // before wait() starts is still recorded.
    QSignalSpy finished(&notifier, &EventNotifier::mailFinished);
    // A refused notification or no finish within 60 s returns a default-constructed Result instead
    // of reading a missing emission.
    if (!notifier.SendNotification(subject, body, EventNotifier::MailKind::Event) || !finished.wait(60000))
        return SmtpMailer::Result();
    // The Result is the second argument of the first mailFinished emission; the first argument is
    // not read here.
    return finished.at(0).at(1).value<SmtpMailer::Result>();
}

} // namespace

// Each slot starts its own SmtpTestServer on loopback; a slot ending in _data supplies the rows
// for the slot of the same name.
class TestSmtpMailer : public QObject
{
    Q_OBJECT
private slots:
    void loginBehindStartTlsDelivers();
    void tlsTickedWithoutPasswordSendsPlain();
    void certificateThatFailsTheCheckIsRefused_data();
    void certificateThatFailsTheCheckIsRefused();
    void tlsRequiredButNotOffered();
    void wrongPasswordIsRefused();
    void implicitTlsDelivers();
    void implicitTlsChecksTheCertificate();
    void loginWithoutTlsIsRefusedUnlessAllowed();
    void senderAddress_data();
    void senderAddress();
    void noSenderAddressIsRefused();
    void serverNameThatIsNoHostIsRefused_data();
    void serverNameThatIsNoHostIsRefused();
};

void TestSmtpMailer::loginBehindStartTlsDelivers()
{
    SmtpTestServer server({true, true, QStringLiteral("127.0.0.1"), kUser + u':' + kPassword});
    QVERIFY2(server.port(), "the SMTP test server (python3-aiosmtpd, python3-trustme) did not start");

    // Through the notifier, as the console sends it, with the trace on.
    ConsoleSettings settings;
    // Two recipients, separated by "; ", the second with a display name; only the bare addresses
    // are expected as envelope recipients.
    settings.emailAddress = QStringLiteral("admin@example.org; Ops Team <ops@example.org>");
    settings.emailServer = QStringLiteral("127.0.0.1");
    settings.emailPort = server.port();
    settings.emailUsername = kUser;
    settings.emailPassword = kPassword;
    settings.emailAuth = true;
    settings.emailCAFile = server.caFile();
    QStringList trace;
    // Every trace line goes into the local list; the sink is cleared before the first QVERIFY, so
    // a failing check does not leave it pointing at a destroyed list.
    Trace::setSink(this, [&trace](const QString &line) { trace << line; });
    EventNotifier notifier(&settings, nullptr);
    const SmtpMailer::Result r =
        sendThrough(notifier, QStringLiteral("Wordlark Vantry notification \u2013 \u00e4rger"),
                    QStringLiteral("The following events occurred:\n\nfirst\n\n.second"));
    Trace::clearSink(this);
    QVERIFY2(r.ok, qPrintable(r.error));

    const QList<QJsonObject> got = server.messages();
    QCOMPARE(got.size(), 1);
    const QJsonObject m = got.at(0);
    QVERIFY(m.value("tls").toBool());
    QVERIFY(m.value("authenticated").toBool());
    QCOMPARE(m.value("login").toString(), kUser);
    // No sender setting is given, so the envelope sender falls back to the user name, which is an
    // address here.
    QCOMPARE(m.value("mail_from").toString(), kUser);
    QCOMPARE(m.value("rcpt_tos").toVariant().toStringList(),
             QStringList({QStringLiteral("admin@example.org"), QStringLiteral("ops@example.org")}));
    QCOMPARE(m.value("subject").toString(), QStringLiteral("Wordlark Vantry notification \u2013 \u00e4rger"));
    QCOMPARE(m.value("from_name").toString(), QStringLiteral("Wordlark Vantry"));
    QCOMPARE(m.value("body").toString(),
             QStringLiteral("The following events occurred:\r\n\r\nfirst\r\n\r\n.second"));

    // Exactly these two lines: no SMTP dialogue and nothing of the password reaches the trace.
    QCOMPARE(trace, QStringList({QStringLiteral("Sending notifications..."),
                                 QStringLiteral("Notifications sent successfully...")}));
}

// A user name without a password together with the TLS switch: the mail goes out with neither TLS
// nor a login, as the two checks on the received message show.
void TestSmtpMailer::tlsTickedWithoutPasswordSendsPlain()
{
    // The server offers STARTTLS but requires neither it nor a login.
    SmtpTestServer server({true, false, QStringLiteral("127.0.0.1"), QString()});
    QVERIFY(server.port());
    MailSettings s = settingsFor(server);
    s.userName = kUser;
    s.useTls = true;
    const SmtpMailer::Result r = SmtpMailer::send(s, message());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QList<QJsonObject> got = server.messages();
    QCOMPARE(got.size(), 1);
    QVERIFY(!got.at(0).value("tls").toBool());
    QVERIFY(!got.at(0).value("authenticated").toBool());
    QCOMPARE(got.at(0).value("from_name").toString(), QStringLiteral("Wordlark Vantry"));
}

// Two ways to fail: the CA file is not given, so the issuer is unknown; or the CA is trusted but
// the certificate names a host other than 127.0.0.1.
void TestSmtpMailer::certificateThatFailsTheCheckIsRefused_data()
{
    QTest::addColumn<QString>("certHost");
    QTest::addColumn<bool>("trustTheCa");
    QTest::newRow("issuer unknown") << "127.0.0.1" << false;
    QTest::newRow("issued for another host") << "mail.example.org" << true;
}

void TestSmtpMailer::certificateThatFailsTheCheckIsRefused()
{
    QFETCH(QString, certHost);
    QFETCH(bool, trustTheCa);
    SmtpTestServer server({true, true, certHost, kUser + u':' + kPassword});
    QVERIFY(server.port());
    MailSettings s = settingsFor(server);
    s.userName = kUser;
    s.password = kPassword;
    s.useTls = true;
    if (trustTheCa)
        s.caFile = server.caFile();
    const SmtpMailer::Result r = SmtpMailer::send(s, message());
    QVERIFY(!r.ok);
    // Stage::Create means the refusal happens before any mail is handed over; the empty message
    // list at the end confirms it.
    QCOMPARE(r.stage, SmtpMailer::Stage::Create);
    QVERIFY2(r.error.startsWith(QStringLiteral("The certificate of the mail server 127.0.0.1 could not be verified")),
             qPrintable(r.error));
    QVERIFY(!r.error.contains(kPassword));
    QCOMPARE(server.messages().size(), 0);
}

void TestSmtpMailer::tlsRequiredButNotOffered()
{
    // The server offers no STARTTLS at all, while the settings ask for TLS and hold a password.
    SmtpTestServer server({false, false, QString(), kUser + u':' + kPassword});
    QVERIFY(server.port());
    MailSettings s = settingsFor(server);
    s.userName = kUser;
    s.password = kPassword;
    s.useTls = true;
    const SmtpMailer::Result r = SmtpMailer::send(s, message());
    QVERIFY(!r.ok);
    QCOMPARE(r.stage, SmtpMailer::Stage::Create);
    QVERIFY2(r.error.contains(QStringLiteral("does not offer an encrypted connection")), qPrintable(r.error));
    QCOMPARE(server.messages().size(), 0);
}

void TestSmtpMailer::wrongPasswordIsRefused()
{
    SmtpTestServer server({true, true, QStringLiteral("127.0.0.1"), kUser + u':' + kPassword});
    QVERIFY(server.port());
    MailSettings s = settingsFor(server);
    s.userName = kUser;
    s.password = QStringLiteral("wrong-one");
    s.useTls = true;
    s.caFile = server.caFile();
    const SmtpMailer::Result r = SmtpMailer::send(s, message());
    QVERIFY(!r.ok);
    // The TLS handshake and certificate pass here, so the failure moves to the Send stage; the
    // rejected password must not be echoed in the error.
    QCOMPARE(r.stage, SmtpMailer::Stage::Send);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!r.error.contains(QStringLiteral("wrong-one")));
    QCOMPARE(server.messages().size(), 0);
}

// SMTPS: TLS from the first byte, the login inside it, the certificate
// checked against the CA file.
void TestSmtpMailer::implicitTlsDelivers()
{
    SmtpTestServer::Options o{true, true, QStringLiteral("127.0.0.1"), kUser + u':' + kPassword};
    o.implicitTls = true;
    SmtpTestServer server(o);
    QVERIFY2(server.port(), "the SMTP test server (python3-aiosmtpd, python3-trustme) did not start");
    MailSettings s = settingsFor(server);
    s.userName = kUser;
    s.password = kPassword;
    // Even without the default implicit-TLS port, the switch alone makes the connection start with
    // TLS.
    s.implicitTls = true; // the test server cannot listen on 465
    s.caFile = server.caFile();
    const SmtpMailer::Result r = SmtpMailer::send(s, message());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QList<QJsonObject> got = server.messages();
    QCOMPARE(got.size(), 1);
    QVERIFY(got.at(0).value("tls").toBool());
    QVERIFY(got.at(0).value("authenticated").toBool());
    QCOMPARE(got.at(0).value("login").toString(), kUser);

    // Port 465 means implicit TLS whatever the switch says.
    MailSettings on465;
    // Only the port is set: the implicit-TLS port turns on implicit TLS, which counts as encrypted
    // and excludes STARTTLS.
    on465.port = MailSettings::ImplicitTlsPort;
    QVERIFY(on465.usesImplicitTls());
    QVERIFY(on465.encrypts());
    QVERIFY(!on465.requiresStartTls());
}

void TestSmtpMailer::implicitTlsChecksTheCertificate()
{
    SmtpTestServer::Options o{true, true, QStringLiteral("127.0.0.1"), QString()};
    o.implicitTls = true;
    SmtpTestServer server(o);
    QVERIFY(server.port());
    MailSettings s = settingsFor(server);
    s.implicitTls = true; // no CA file: the test CA is unknown to the system
    const SmtpMailer::Result r = SmtpMailer::send(s, message());
    QVERIFY(!r.ok);
    QCOMPARE(r.stage, SmtpMailer::Stage::Create);
    QVERIFY2(r.error.startsWith(QStringLiteral("The certificate of the mail server 127.0.0.1 could not be verified")),
             qPrintable(r.error));
    QCOMPARE(server.messages().size(), 0);
}

// A user name and password without TLS: the login would travel in clear,
// so nothing is sent unless the administrator allowed exactly that.
void TestSmtpMailer::loginWithoutTlsIsRefusedUnlessAllowed()
{
    // The server offers no TLS but does accept the login, so the second attempt can authenticate
    // in clear.
    SmtpTestServer server({false, false, QString(), kUser + u':' + kPassword});
    QVERIFY(server.port());
    MailSettings s = settingsFor(server);
    s.userName = kUser;
    s.password = kPassword;
    s.useTls = false;
    // First try without permission: refused at Create, nothing delivered.
    SmtpMailer::Result r = SmtpMailer::send(s, message());
    QVERIFY(!r.ok);
    QCOMPARE(r.stage, SmtpMailer::Stage::Create);
    QVERIFY2(r.error.contains(QStringLiteral("would be sent unencrypted")), qPrintable(r.error));
    QVERIFY(!r.error.contains(kPassword));
    QCOMPARE(server.messages().size(), 0);

    // With plain login allowed, the same settings deliver an authenticated mail without TLS.
    s.allowPlainLogin = true;
    r = SmtpMailer::send(s, message());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QList<QJsonObject> got = server.messages();
    QCOMPARE(got.size(), 1);
    QVERIFY(!got.at(0).value("tls").toBool());
    QVERIFY(got.at(0).value("authenticated").toBool());
}

// The envelope sender and the From address, as the notifier sends them:
// the sender setting, else the user name when it is an address, else the
// first recipient; never the null sender.
void TestSmtpMailer::senderAddress_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("expected");
    // The sender setting wins even when the user name is not an address.
    QTest::newRow("setting") << "vantry@example.org" << "mailuser" << "vantry@example.org";
    // Blanks around the sender setting are trimmed, and the setting still comes before a user name
    // that is an address.
    QTest::newRow("setting before the user name") << " vantry@example.org " << kUser << "vantry@example.org";
    QTest::newRow("user name that is an address") << "" << kUser << kUser;
    QTest::newRow("neither: the first recipient") << "" << "mailuser" << "admin@example.org";
}

void TestSmtpMailer::senderAddress()
{
    QFETCH(QString, sender);
    QFETCH(QString, userName);
    QFETCH(QString, expected);
    SmtpTestServer server({false, false, QString(), QString()});
    QVERIFY(server.port());
    ConsoleSettings settings;
    // Recipients separated by a comma here, unlike the semicolon in the STARTTLS test.
    settings.emailAddress = QStringLiteral("admin@example.org, ops@example.org");
    settings.emailServer = QStringLiteral("127.0.0.1");
    settings.emailPort = server.port();
    settings.emailUsername = userName; // no password: no login
    settings.emailSender = sender;
    EventNotifier notifier(&settings, nullptr);
    const SmtpMailer::Result r = sendThrough(notifier, QStringLiteral("s"), QStringLiteral("b"));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QList<QJsonObject> got = server.messages();
    QCOMPARE(got.size(), 1);
    // Both the envelope sender and the From header must carry the chosen address.
    QCOMPARE(got.at(0).value("mail_from").toString(), expected);
    QCOMPARE(got.at(0).value("from_addr").toString(), expected);
}

void TestSmtpMailer::noSenderAddressIsRefused()
{
    SmtpTestServer server({false, false, QString(), QString()});
    QVERIFY(server.port());
    SmtpMailer::Message m = message();
    // The message goes straight to SmtpMailer, bypassing the notifier's fallback, so an empty
    // sender reaches the mailer and is refused.
    m.senderAddress.clear();
    const SmtpMailer::Result r = SmtpMailer::send(settingsFor(server), m);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QLatin1String("no sender address")), qPrintable(r.error));
    QCOMPARE(server.messages().size(), 0);
}

void TestSmtpMailer::serverNameThatIsNoHostIsRefused_data()
{
    QTest::addColumn<QString>("server");
    // Each row carries something besides a bare host name: a port, a login, a path or a blank.
    QTest::newRow("port") << "127.0.0.1:2525";
    QTest::newRow("login") << "user:pw@127.0.0.1";
    QTest::newRow("path") << "127.0.0.1/x";
    QTest::newRow("blank inside") << "mail example.org";
}

void TestSmtpMailer::serverNameThatIsNoHostIsRefused()
{
    QFETCH(QString, server);
    // A real server listens, so that a mail that went out would be seen.
    SmtpTestServer smtp({false, false, QString(), QString()});
    QVERIFY(smtp.port());
    MailSettings s = settingsFor(smtp);
    s.server = server;
    const SmtpMailer::Result r = SmtpMailer::send(s, message());
    QVERIFY(!r.ok);
    QCOMPARE(r.stage, SmtpMailer::Stage::Create);
    // The error repeats the given name verbatim, and the listening server shows that nothing was
    // sent.
    QCOMPARE(r.error, QStringLiteral("The mail server name %1 is not valid.").arg(server));
    QCOMPARE(smtp.messages().size(), 0);
}

// These tests need no GUI, so the test's own main comes from the Qt Test macro with no widget
// application.
QTEST_GUILESS_MAIN(TestSmtpMailer)
#include "tst_smtpmailer.moc"
