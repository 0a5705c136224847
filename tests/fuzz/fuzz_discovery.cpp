// libFuzzer target for the discovery datagram handler: the bytes are a
// datagram for both answering sides, and, split at the first NUL, also the
// text of a config.ini and a location for the console's location rules.
#include "DiscoveryProtocol.h"
#include "IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayView cut = datagram.first(qMin(datagram.size(), Discovery::MaxDatagramSize));

    // The config.ini read for this request: the bytes themselves.
    IniFile ini;
    ini.parse(datagram.toByteArray());
    const ServerSection server = ServerSection::read(ini);
    const auto serviceAnswer = Discovery::answer(cut, [&] { return Discovery::serviceReply(server); });

    // The console's answer from locations taken from the bytes.
    ServerSection console;
    const QString text = QString::fromLatin1(datagram.data(), datagram.size());
    console.phrasesLocation = text.section(u'\0', 0, 0);
    console.location = text.section(u'\0', 1, 1);
    console.statsLocation = text.section(u'\0', 2, 2);
    console.driver = size ? data[0] : 0;
    const auto consoleAnswer = Discovery::answer(cut, [&] {
        return std::optional<QByteArray>(Discovery::consoleReply(console, QStringLiteral("FUZZ")));
    });

    // What must hold for every input.
    const bool request = Discovery::isRequest(cut);
    const quint16 port = Discovery::replyPort(cut);
    if (consoleAnswer.has_value() != (request && port != 0))
        std::abort();
    if (consoleAnswer && (consoleAnswer->port != port || !consoleAnswer->text.startsWith(Discovery::ReplyPrefix)))
        std::abort();
    if (serviceAnswer && (!consoleAnswer || serviceAnswer->port != port))
        std::abort();
    if (!cut.contains(':') && request && port != Discovery::DefaultReplyPort)
        std::abort();
    if (!console.statsLocation.isEmpty() && Discovery::consoleStatsLocation(console, "FUZZ").isEmpty())
        std::abort();
    return 0;
}
