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
    return m;
}

bool MailSettings::isValid(const QString &address, const QString &server)
{
    return address.indexOf(u'@') > 0 && server.indexOf(u'.') > 0;
}
