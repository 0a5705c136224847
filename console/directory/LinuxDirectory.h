#pragma once

#include "DirectoryService.h"

#include <QStringList>

#include <memory>

class WinbindClient;

// The directory look-ups on Linux. Local accounts and groups come from the
// name service (getpwent, getgrent), so the site's NSS configuration decides
// what is listed; a domain's users and groups come from winbind when it runs,
// else from the NSS entries qualified with that domain ("DOMAIN\name" or
// "name@DOMAIN"), which is how sites whose NSS enumerates domain accounts
// show them. This computer's workgroup is winbind's domain, else the
// "workgroup" of the Samba configuration, else "WORKGROUP".
//
// The local accounts answer for this computer's name and, outside a domain,
// for its workgroup; a workgroup has no groups and no controller. The logon
// domain of a domain account is its domain (the login name's domain part,
// else the one winbind serves it from); of a local account, this computer's
// name.
class LinuxDirectory : public DirectoryService
{
public:
    struct Options {
        // Empty: the system's host name.
        QString hostName;
        QString sambaConfig = QStringLiteral("/etc/samba/smb.conf");
        // Null: the system's winbind.
        std::shared_ptr<WinbindClient> winbind;
    };

    LinuxDirectory();
    explicit LinuxDirectory(Options options);
    ~LinuxDirectory() override;

    QString GetLogonDomain() const override;
    QString GetCurrentUserName() const override;
    QString GetComputerNetName() const override;
    QString GetDomainName() const override;
    QString GetDomainControllerName(const QString &domain) const override;
    QString GetDomainGroups(const QString &domain) const override;
    QString GetDomainUsers(const QString &domain) const override;

private:
    // The login name of the effective user as the name service has it.
    QString loginName() const;
    // The separator between domain and name in qualified NSS names.
    QChar separator() const;
    // The domain part and the name of a qualified name ("D\n", "n@D");
    // false for a plain name.
    bool splitQualified(const QString &qualified, QString *domain, QString *name) const;
    // Whether the domain stands for this computer's own accounts.
    bool isLocal(const QString &domain) const;
    // Plain names of an NSS list, or the names qualified with domain.
    QStringList localNames(const QStringList &entries) const;
    QStringList namesOfDomain(const QStringList &entries, const QString &domain) const;
    // Names from winbind without a leading "domain<separator>".
    QStringList withoutDomain(const QStringList &names, const QString &domain) const;

    Options m_options;
};
