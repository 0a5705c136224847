#include "DirectoryService.h"

QString DirectoryService::builtinDomain()
{
    return QStringLiteral("BUILTIN");
}

bool DirectoryService::isBuiltin(const QString &domain)
{
    return domain.compare(builtinDomain(), Qt::CaseInsensitive) == 0;
}

QString DirectoryService::currentAccount() const
{
    return GetLogonDomain() + QLatin1Char('\\') + GetCurrentUserName();
}
