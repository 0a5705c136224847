#include "CommandLine.h"

#include <cstring>
#include <strings.h>

namespace {

bool is(const QString &token, QLatin1String name)
{
    return token.compare(name, Qt::CaseInsensitive) == 0;
}

bool hasPrefix(const QString &token, QLatin1String prefix)
{
    return token.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

void CommandLine::hidePasswords(int argc, char **argv)
{
    static const char prefix[] = "-pwd=";
    const size_t prefixLength = sizeof prefix - 1;
    for (int i = 1; i < argc; ++i) {
        char *token = argv[i];
        if (token && ::strncasecmp(token, prefix, prefixLength) == 0)
            std::memset(token + prefixLength, 0, std::strlen(token + prefixLength));
    }
}

StartupSwitches CommandLine::parse(const QStringList &args,
                                   const std::function<void(const QString &)> &onPassword)
{
    StartupSwitches s;
    bool layoutSeen = false;
    bool langSeen = false;
    for (const QString &token : args) {
        if (is(token, QLatin1String("-debug"))) {
            s.doDebug = true;
        } else if (is(token, QLatin1String("-block"))) {
            s.doBlock = true;
        } else if (is(token, QLatin1String("-nobeta"))) {
            s.noBeta = true;
        } else if (is(token, QLatin1String("-portable"))) {
            if (!layoutSeen)
                s.portable = true;
            layoutSeen = true;
        } else if (is(token, QLatin1String("-PortableApps"))) {
            if (!layoutSeen)
                s.portable = s.portableApps = true;
            layoutSeen = true;
        } else if (hasPrefix(token, QLatin1String("-pwd="))) {
            ++s.passwordCount;
            if (onPassword)
                onPassword(token.mid(5));
        } else if (hasPrefix(token, QLatin1String("-lang="))) {
            if (langSeen)
                continue;
            langSeen = true;
            const QString number = token.mid(6).trimmed();
            bool ok = false;
            const int value = number.toInt(&ok, 16);
            if (ok && !number.startsWith(u'-') && !number.startsWith(u'+'))
                s.language = value;
        }
    }
    return s;
}
