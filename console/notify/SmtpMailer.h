#pragma once

#include "MailSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>

// One notification e-mail over SMTP (libcurl). With a user name and a
// password the client logs in with AUTH LOGIN; with "Use encrypted
// authentification" it then requires STARTTLS before the login and checks the
// server's certificate (TLS 1.2 or newer) against the system's certification
// authorities or the CA file of the settings. Without both user name and
// password it neither logs in nor encrypts. No proxy is used.
//
// Blocking: runs on the caller's thread, which is a worker's (EventNotifier
// sends on a thread of its own). Never raises. Nothing of the
// password reaches an error text or the trace (libcurl's verbose output is
// off and no debug callback is installed).
class SmtpMailer
{
public:
    struct Message {
        QStringList recipients;
        QString senderName;
        QString senderAddress; // the envelope sender; empty: the null sender "<>"
        QString subject;
        QString body;          // line breaks of any kind; sent with CR LF
    };

    // Where a failure happened: setting up the message or the connection
    // (server, TLS, certificate), or the SMTP transaction itself.
    enum class Stage { Create, Send };
    struct Result {
        bool ok = false;
        Stage stage = Stage::Create;
        QString error;
    };

    // The addresses of a list as the "E-Mail:" field takes it: separated by
    // "," or ";", each either a bare address or "Name <address>"; quoted
    // names may hold separators. Empty entries are dropped.
    static QStringList parseAddressList(const QString &text);

    // The message text (headers and a Base64 body in UTF-8, CR LF), as it
    // goes after DATA.
    static QByteArray compose(const Message &message, const QDateTime &date);

    // Sends the message to the server of the settings. Connection timeout
    // 20 s, whole transaction at most 120 s. With abort, setting it ends the
    // transaction within about a second (the result is then a failure).
    static Result send(const MailSettings &settings, const Message &message,
                       const std::atomic_bool *abort = nullptr);
};

Q_DECLARE_METATYPE(SmtpMailer::Result)
