#include "WinbindClient.h"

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
    WbContext() : m_ctx(wbcCtxCreate()) {}
    ~WbContext()
    {
        if (m_ctx)
            wbcCtxFree(m_ctx);
    }
    WbContext(const WbContext &) = delete;
    WbContext &operator=(const WbContext &) = delete;
    wbcContext *get() const { return m_ctx; }

private:
    wbcContext *m_ctx;
};

// A list of names as libwbclient hands it out, released in every case.
std::optional<QStringList> takeNames(wbcErr err, uint32_t count, const char **names)
{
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
};

} // namespace

std::shared_ptr<WinbindClient> WinbindClient::system()
{
    return std::make_shared<LibWbClient>();
}
