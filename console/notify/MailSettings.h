#pragma once

#include <QString>
#include <QStringList>

class ConsoleSettings;

// The mail server set-up of the notification e-mail, as the "E-Mail Setup"
// group holds it (section EMail of config.ini).
struct MailSettings
{
    QString address;  // recipient address or address list
    QString server;   // SMTP server
    int port = 25;
    QString userName;
    QString password; // never traced or shown
    bool useTls = false; // "Use encrypted authentification": STARTTLS required
    QString caFile;   // CA certificates to check the server against; empty: the system's
    // TLS from the first byte (SMTPS); always so on port 465.
    bool implicitTls = false;
    // The administrator's explicit consent to send the login unencrypted.
    bool allowPlainLogin = false;
    QString sender;   // the sender address of the mails; empty: see senderAddress()

    static MailSettings fromSettings(const ConsoleSettings &settings);

    // The settings are valid when the address has an "@" and the server a
    // "." after their first character (the first occurrence counts). Only
    // valid settings run the event check and its timer.
    static bool isValid(const QString &address, const QString &server);
    bool isValid() const { return isValid(address, server); }

    // The server is logged in to only when both user name and password are
    // given. TLS from the first byte on port 465 or when chosen; STARTTLS,
    // required, with a login and "Use encrypted authentification".
    static constexpr int ImplicitTlsPort = 465;
    bool authenticates() const { return !userName.isEmpty() && !password.isEmpty(); }
    bool usesImplicitTls() const { return implicitTls || port == ImplicitTlsPort; }
    bool requiresStartTls() const { return !usesImplicitTls() && authenticates() && useTls; }
    bool encrypts() const { return usesImplicitTls() || requiresStartTls(); }
    // A login that would travel in clear without the administrator's consent:
    // such a mail is not sent.
    bool refusesPlainLogin() const { return authenticates() && !encrypts() && !allowPlainLogin; }
    // The envelope sender and From address of the mail: the sender setting;
    // else the user name when it is an address (servers that log in commonly
    // accept only their user as sender); else the first recipient. Never the
    // null sender, which marks bounces and which many servers refuse.
    QString senderAddress(const QStringList &recipients) const;
};
