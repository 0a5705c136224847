/*
 * Implements WinbindClient on libwbclient. Each call opens its own library context through
 * WbContext, which frees that context when the call ends. Name lists pass through takeNames, which
 * converts them from UTF-8 and releases the library's memory. accountDomain maps a login to its
 * uid, then to its SID and domain, and falls back to details() when the SID cannot be resolved.
 */
#include "WinbindClient.h"

#include <pwd.h>

// The library's header declares C functions without saying so.
extern "C" {
#include <wbclient.h>
}

namespace {

// One libwbclient context for the length of a call: the library's default
// context is shared process-wide, a context of one's own is not.
class WbContext
{
public:
    // wbcCtxCreate may give null; every caller checks get() before using the context.
    WbContext() : m_ctx(wbcCtxCreate()) {}
    ~WbContext()
    {
        if (m_ctx)
            wbcCtxFree(m_ctx);
    }
    // Copying is disabled so that the context is freed exactly once.
    WbContext(const WbContext &) = delete;
    WbContext &operator=(const WbContext &) = delete;
    wbcContext *get() const { return m_ctx; }

private:
    wbcContext *m_ctx;
};

// A list of names as libwbclient hands it out, released in every case.
std::optional<QStringList> takeNames(wbcErr err, uint32_t count, const char **names)
{
    // On an error, a list the library may still have allocated is released, and the result is
    // nullopt.
    if (!WBC_ERROR_IS_OK(err)) {
        if (names)
            wbcFreeMemory(names);
        return std::nullopt;
    }
    QStringList out;
    out.reserve(int(count));
    for (uint32_t i = 0; i < count; ++i)
        out << QString::fromUtf8(names[i]);
    if (names)
        wbcFreeMemory(names);
    return out;
}

class LibWbClient : public WinbindClient
{
public:
    std::optional<Details> details() const override
    {
        WbContext ctx;
        // The ping comes first: when winbind is not running, details give nothing rather than
        // failing later.
        if (!ctx.get() || !WBC_ERROR_IS_OK(wbcCtxPing(ctx.get())))
            return std::nullopt;
        struct wbcInterfaceDetails *d = nullptr;
        if (!WBC_ERROR_IS_OK(wbcCtxInterfaceDetails(ctx.get(), &d)) || !d) {
            if (d)
                wbcFreeMemory(d);
            return std::nullopt;
        }
        Details out;
        out.netbiosName = QString::fromUtf8(d->netbios_name);
        out.netbiosDomain = QString::fromUtf8(d->netbios_domain);
        // A zero separator byte leaves the default backslash in place.
        if (d->winbind_separator)
            out.separator = QLatin1Char(d->winbind_separator);
        wbcFreeMemory(d);
        return out;
    }

    std::optional<QString> domainController(const QString &domain) const override
    {
        WbContext ctx;
        if (!ctx.get())
            return std::nullopt;
        struct wbcDomainControllerInfo *info = nullptr;
        const wbcErr err = wbcCtxLookupDomainController(ctx.get(), domain.toUtf8().constData(), 0, &info);
        std::optional<QString> out;
        // A lookup that succeeds without a controller name gives nullopt, like a failed one.
        if (WBC_ERROR_IS_OK(err) && info && info->dc_name)
            out = QString::fromUtf8(info->dc_name);
        if (info)
            wbcFreeMemory(info);
        return out;
    }

    std::optional<QStringList> users(const QString &domain) const override
    {
        WbContext ctx;
        if (!ctx.get())
            return std::nullopt;
        uint32_t count = 0;
        const char **names = nullptr;
        const wbcErr err = wbcCtxListUsers(ctx.get(), domain.toUtf8().constData(), &count, &names);
        return takeNames(err, count, names);
    }

    std::optional<QStringList> groups(const QString &domain) const override
    {
        WbContext ctx;
        if (!ctx.get())
            return std::nullopt;
        uint32_t count = 0;
        const char **names = nullptr;
        const wbcErr err = wbcCtxListGroups(ctx.get(), domain.toUtf8().constData(), &count, &names);
        return takeNames(err, count, names);
    }

    std::optional<QString> accountDomain(const QString &login) const override
    {
        WbContext ctx;
        if (!ctx.get())
            return std::nullopt;
        // Only winbind's own accounts are found here, never a local one.
        struct passwd *pw = nullptr;
        // wbcCtxGetpwnam finds only accounts winbind serves, so a local login gives nullopt here.
        if (!WBC_ERROR_IS_OK(wbcCtxGetpwnam(ctx.get(), login.toUtf8().constData(), &pw)) || !pw) {
            if (pw)
                wbcFreeMemory(pw);
            return std::nullopt;
        }
        // The uid is copied out before the entry is freed.
        const uid_t uid = pw->pw_uid;
        wbcFreeMemory(pw);
        // The account's own domain (a trusted one too); the domain winbind
        // serves when the account's SID cannot be resolved.
        struct wbcDomainSid sid {};
        char *domain = nullptr;
        char *name = nullptr;
        enum wbcSidType type = WBC_SID_NAME_USE_NONE;
        std::optional<QString> out;
        // The uid is mapped to a SID and the SID to its domain; an empty domain name counts as no
        // answer.
        if (WBC_ERROR_IS_OK(wbcCtxUidToSid(ctx.get(), uid, &sid))
            && WBC_ERROR_IS_OK(wbcCtxLookupSid(ctx.get(), &sid, &domain, &name, &type)) && domain && *domain)
            out = QString::fromUtf8(domain);
        if (domain)
            wbcFreeMemory(domain);
        if (name)
            wbcFreeMemory(name);
        // When the SID gives no domain, the account falls back to the domain winbind serves;
        // without that, the result is nullopt.
        if (!out) {
            if (const auto d = details(); d && !d->netbiosDomain.isEmpty())
                out = d->netbiosDomain;
        }
        return out;
    }
};

} // namespace

std::shared_ptr<WinbindClient> WinbindClient::system()
{
    return std::make_shared<LibWbClient>();
}
