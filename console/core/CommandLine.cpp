/*
 * Reads the console's command-line tokens. infoRequest looks only for help and version requests,
 * parse fills StartupSwitches from every token and hands each password to a callback, and
 * hidePasswords blanks the password values in the raw argument vector. Matching ignores case
 * everywhere: QString comparisons for the parsed list, strncasecmp for the raw bytes.
 */
#include "CommandLine.h"

#include "ProgramInfo.h"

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

CommandLine::InfoRequest CommandLine::infoRequest(const QStringList &args)
{
    // Tokens are scanned in order and the first help or version token returns at once, so "-h
    // --version" answers Help.
    for (const QString &token : args) {
        for (const char *name : {"--help", "-help", "-h", "-?"})
            if (is(token, QLatin1String(name)))
                return InfoRequest::Help;
        for (const char *name : {"--version", "-version"})
            if (is(token, QLatin1String(name)))
                return InfoRequest::Version;
    }
    return InfoRequest::None;
}

QString CommandLine::versionText()
{
    return QStringLiteral("zubvantry ") + ProgramInfo::versionText();
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: zubvantry [switches]\n"
        "\n"
        "The administration console of a Wordlark network installation. Switches\n"
        "compare without regard to case; others are ignored.\n"
        "\n"
        "  -debug          show the Debug page with the trace\n"
        "  -block          offer Block and Unblock for clients\n"
        "  -nobeta         no beta versions: title and update check\n"
        "  -pwd=PASSWORD   replace the password of the shared client login and store it\n"
        "  -lang=NUMBER    language of the user interface (hexadecimal language number)\n"
        "  -portable       keep the settings beside the program\n"
        "  -PortableApps   PortableApps layout: settings in Data under the package root\n"
        "  --help          show this text and end\n"
        "  --version       show the version and end\n"
        "\n"
        "See zubvantry(1).\n");
}

void CommandLine::hidePasswords(int argc, char **argv)
{
    static const char prefix[] = "-pwd=";
    // sizeof counts the terminating zero, so the length is the five characters of "-pwd=".
    const size_t prefixLength = sizeof prefix - 1;
    // Index 0 is the program name and is skipped.
    for (int i = 1; i < argc; ++i) {
        char *token = argv[i];
        // The bytes after "-pwd=" are zeroed in place, so the switch stays in the vector but its
        // value reads as empty; a null entry is skipped.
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
            // layoutSeen latches on the first layout switch, so in "-PortableApps -portable" the
            // second token changes nothing and portableApps stays set.
            if (!layoutSeen)
                s.portable = true;
            layoutSeen = true;
        } else if (is(token, QLatin1String("-PortableApps"))) {
            if (!layoutSeen)
                s.portable = s.portableApps = true;
            layoutSeen = true;
        } else if (hasPrefix(token, QLatin1String("-pwd="))) {
            // The count grows even without a callback; the callback gets everything after the
            // five-character prefix, which may be empty.
            ++s.passwordCount;
            if (onPassword)
                onPassword(token.mid(5));
        } else if (hasPrefix(token, QLatin1String("-lang="))) {
            // Every later "-lang=" token is skipped, even when the first one did not parse, so
            // language then stays empty.
            if (langSeen)
                continue;
            langSeen = true;
            const QString number = token.mid(6).trimmed();
            bool ok = false;
            // The number is read in base 16: "-lang=407" gives 0x407, which is 1031.
            const int value = number.toInt(&ok, 16);
            // Signed text is refused explicitly, so "-lang=-1" leaves language empty.
            if (ok && !number.startsWith(u'-') && !number.startsWith(u'+'))
                s.language = value;
        }
    }
    return s;
}
