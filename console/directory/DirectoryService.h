#pragma once

#include <QString>

// The directory look-ups of the console: who is logged on, in which domain,
// what this computer is called, which domain controller serves a domain, and
// which users and groups a domain holds. Lists come as one text with the
// names separated by "," in the order the system enumerates them (no
// sorting, duplicates kept). Every operation swallows its errors and gives an
// empty text instead. Implementations may be called from any thread.
class DirectoryService
{
public:
    virtual ~DirectoryService() = default;

    // The logon domain of the current user.
    virtual QString GetLogonDomain() const = 0;
    // The current user's account name, without a domain (at most 256 characters).
    virtual QString GetCurrentUserName() const = 0;
    // This computer's NetBIOS-style name (at most 16 characters).
    virtual QString GetComputerNetName() const = 0;
    // The domain or workgroup this computer belongs to.
    virtual QString GetDomainName() const = 0;
    // Any domain controller of the domain (empty: this computer's domain or
    // workgroup), with two leading backslashes; empty when there is none.
    virtual QString GetDomainControllerName(const QString &domain) const = 0;
    // The groups of a domain; for "BUILTIN" the local groups of this computer.
    virtual QString GetDomainGroups(const QString &domain) const = 0;
    // The user accounts of a domain; empty for "BUILTIN".
    virtual QString GetDomainUsers(const QString &domain) const = 0;

    // The pseudo-domain of this computer's local groups ("BUILTIN", any case).
    static QString builtinDomain();
    static bool isBuiltin(const QString &domain);
    // The account of the current user as the databases name it: logon
    // domain, "\", user name.
    QString currentAccount() const;
};
