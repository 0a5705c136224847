#pragma once

#include <QString>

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

    static MailSettings fromSettings(const ConsoleSettings &settings);

    // The settings are valid when the address has an "@" and the server a
    // "." after their first character (the first occurrence counts). Only
    // valid settings run the event check and its timer.
    static bool isValid(const QString &address, const QString &server);
    bool isValid() const { return isValid(address, server); }

    // The server is logged in to only when both user name and password are
    // given; TLS is used only then, and then it is required.
    bool authenticates() const { return !userName.isEmpty() && !password.isEmpty(); }
    bool requiresTls() const { return authenticates() && useTls; }
    // The envelope sender of the mail: the user name when it is an address
    // (servers that log in commonly accept only their user as sender), else
    // none (the null sender).
    QString senderAddress() const { return userName.contains(u'@') ? userName.trimmed() : QString(); }
};
