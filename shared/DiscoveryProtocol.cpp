/*
 * Implements both sides of the discovery exchange as free functions. answer() accepts a datagram
 * only if it contains Marker, takes the reply port from the text after the first colon and asks a
 * builder for the reply. replyText() lays out that reply: serviceReply() fills it from the section
 * as stored, and consoleReply() from client-facing locations with the computer name in front.
 * serverPart() and sqlServerDataFile() work on the stored location strings.
 */
#include "DiscoveryProtocol.h"

#include <QSysInfo>

namespace Discovery {

bool isRequest(QByteArrayView datagram)
{
    return datagram.indexOf(QByteArrayView(Marker)) >= 0;
}

quint16 replyPort(QByteArrayView datagram)
{
    const qsizetype colon = datagram.indexOf(':');
    if (colon < 0)
        return DefaultReplyPort;
    // The datagram is single-byte text, so trimming bytes is trimming characters.
    qsizetype b = colon + 1, e = datagram.size();
    // Bytes up to 32 (space and control characters) are trimmed from both ends.
    while (b < e && quint8(datagram[b]) <= 32)
        ++b;
    while (e > b && quint8(datagram[e - 1]) <= 32)
        --e;
    const QByteArrayView text = datagram.sliced(b, e - b);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return DefaultReplyPort;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return DefaultReplyPort;
        // Once past 65535 the value stops growing, so a long run of digits cannot overflow and
        // still ends out of range. Example: "99999999" stops at 99999.
        if (value <= 65535) // beyond that only "out of range" matters
            value = value * 10 + (c - '0');
    }
    // 0 tells answer() to send nothing. Examples: ":-5" and ":70000" give 0; ":abc" and a bare ":"
    // give DefaultReplyPort; ": 2000 " gives 2000.
    if (negative || value < 1 || value > 65535)
        return 0;
    return quint16(value);
}

std::optional<Answer> answer(QByteArrayView datagram,
                             const std::function<std::optional<QByteArray>()> &builder)
{
    try {
        if (!isRequest(datagram))
            return std::nullopt;
        const quint16 port = replyPort(datagram);
        if (port == 0 || !builder)
            return std::nullopt;
        std::optional<QByteArray> text = builder();
        if (!text)
            return std::nullopt;
        return Answer{port, std::move(*text)};
    } catch (...) {
        return std::nullopt; // whatever goes wrong with one datagram stays with it
    }
}

QByteArray replyText(bool osAuth, int driver, const QString &phrases,
                     const QString &registry, const QString &stats)
{
    QByteArray out;
    // Each UTF-16 unit becomes at most three UTF-8 bytes, so the buffer rarely has to grow.
    out.reserve(64 + 3 * (phrases.size() + registry.size() + stats.size()));
    out += ReplyPrefix;
    // Example: osAuth true, driver 2 and locations "a", "b", "" give ReplyPrefix followed by
    // 12|a|b|.
    out += osAuth ? '1' : '0';
    out += QByteArray::number(driver);
    out += '|';
    out += phrases.toUtf8();
    out += '|';
    out += registry.toUtf8();
    out += '|';
    out += stats.toUtf8();
    return out;
}

std::optional<QByteArray> serviceReply(const ServerSection &server)
{
    if (server.phrasesLocation.isEmpty() && server.location.isEmpty())
        return std::nullopt;
    return replyText(server.osAuth, server.driver, server.phrasesLocation, server.location,
                     server.statsLocation);
}

QString clientFacingLocation(const QString &location, const QString &baseName, int driver)
{
    return driver == SqlServerDriver ? sqlServerDataFile(location, baseName) : location;
}

QString sqlServerDataFile(const QString &location, const QString &baseName)
{
    qsizetype i = location.size() - 1;
    // Scans back to the last ':', '/' or '\\'. A location with none of these, or whose last one is
    // a colon (a bare server:name), is returned unchanged.
    while (i >= 0 && location[i] != u':' && location[i] != u'/' && location[i] != u'\\')
        --i;
    if (i < 0 || location[i] == u':')
        return location;
    const QString head = location.left(i + 1);
    QString file = location.mid(i + 1);
    const qsizetype dot = file.indexOf(u'.');
    if (dot < 0)
        file += QStringLiteral(".mdf");
    else if (QStringView(file).mid(dot + 1).compare(u"mdf", Qt::CaseInsensitive) != 0)
        file = file.left(dot + 1) + QStringLiteral("mdf");
    // Only a name with nothing before the extension has 4 characters here. Examples: "" becomes
    // ".mdf" and then baseName + ".mdf"; ".db" does the same; "phrases" becomes "phrases.mdf";
    // "x.MDF" stays as it is.
    if (file.size() == 4)
        file.prepend(baseName);
    return head + file;
}

QString serverPart(const QString &storedLocation)
{
    QStringView s(storedLocation);
    const qsizetype bar = s.indexOf(u'|');
    if (bar >= 0)
        s = s.mid(bar + 1);
    const qsizetype colon = s.indexOf(u':');
    // Examples: "srv:C:\\db" gives "srv"; "C:\\db" gives nothing (colon at 1); "a|srv:x" looks
    // past the bar and gives "srv".
    if (colon < 2) // missing, or at position 1 or 2 (a drive letter)
        return QString();
    return s.left(colon).toString();
}

QString withServerPrefix(const QString &storedLocation, const QString &result,
                         const QString &computerName)
{
    if (!serverPart(storedLocation).isEmpty())
        return result;
    // Example: "C:\\db" on computer PC1 becomes "PC1:C:\\db".
    return computerName + u':' + result;
}

QString consolePhrasesLocation(const ServerSection &s, const QString &computerName)
{
    return withServerPrefix(s.phrasesLocation,
                            clientFacingLocation(s.phrasesLocation, QStringLiteral("zubphrases"), s.driver),
                            computerName);
}

QString consoleRegistryLocation(const ServerSection &s, const QString &computerName)
{
    // The registry location keeps its stored form and only gains the server prefix.
    return withServerPrefix(s.location, s.location, computerName);
}

QString consoleStatsLocation(const ServerSection &s, const QString &computerName)
{
    // An empty stats location stays empty instead of becoming a bare "name:".
    if (s.statsLocation.isEmpty())
        return QString();
    return withServerPrefix(s.statsLocation,
                            clientFacingLocation(s.statsLocation, QStringLiteral("zubstats"), s.driver),
                            computerName);
}

QByteArray consoleReply(const ServerSection &s, const QString &computerName)
{
    return replyText(s.osAuth, s.driver, consolePhrasesLocation(s, computerName),
                     consoleRegistryLocation(s, computerName),
                     consoleStatsLocation(s, computerName));
}

QString computerName()
{
    QString name = QSysInfo::machineHostName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // Example: "build-host.example.org" becomes "build-host"; longer names are cut to 16
    // characters.
    return name.left(16);
}

} // namespace Discovery
