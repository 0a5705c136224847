/*
 * Copies the mail set-up out of the console settings, checks the address and server, and picks the
 * sender address.
 */
#include "MailSettings.h"

#include "ConsoleSettings.h"

MailSettings MailSettings::fromSettings(const ConsoleSettings &settings)
{
    MailSettings m;
    m.address = settings.emailAddress;
    m.server = settings.emailServer;
    m.port = settings.emailPort;
    m.userName = settings.emailUsername;
    m.password = settings.emailPassword;
    m.useTls = settings.emailAuth;
    m.caFile = settings.emailCAFile;
    m.implicitTls = settings.emailImplicitTls;
    m.allowPlainLogin = settings.emailAllowPlainLogin;
    m.sender = settings.emailSender;
    return m;
}

bool MailSettings::isValid(const QString &address, const QString &server)
{
    // indexOf is -1 when the character is missing and 0 when it comes first, so "@host" and
    // "localhost" both fail, while "a@b" and "smtp.host" pass.
    return address.indexOf(u'@') > 0 && server.indexOf(u'.') > 0;
}

QString MailSettings::senderAddress(const QStringList &recipients) const
{
    const QString configured = sender.trimmed();
    if (!configured.isEmpty())
        return configured;
    if (userName.contains(u'@'))
        return userName.trimmed();
    // With no sender, no address-like user name and no recipients, the result is an empty string.
    return recipients.isEmpty() ? QString() : recipients.first();
}
