#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the directory asks of the domain member service (winbind): whether
// it runs, the domain it serves and its name separator, the domain
// controller of a domain, and the users and groups of a domain. Every call
// may come from any thread; nothing means "not answered" (the service is not
// running, the domain is unknown or its controller unreachable).
class WinbindClient
{
public:
    struct Details {
        QString netbiosName;
        QString netbiosDomain;
        QChar separator = QLatin1Char('\\');
    };

    virtual ~WinbindClient() = default;

    virtual std::optional<Details> details() const = 0;
    virtual std::optional<QString> domainController(const QString &domain) const = 0;
    virtual std::optional<QStringList> users(const QString &domain) const = 0;
    virtual std::optional<QStringList> groups(const QString &domain) const = 0;
    // The domain of an account that winbind serves (a domain account), by
    // its login name as the name service gives it, also without a domain
    // part ("winbind use default domain"); nothing for an account winbind
    // does not know (a local account).
    virtual std::optional<QString> accountDomain(const QString &login) const = 0;

    // The system's winbind through libwbclient (one library context per call).
    static std::shared_ptr<WinbindClient> system();
};
