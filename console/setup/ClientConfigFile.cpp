/*
 * Builds and writes the clients' configuration file. contentFor gathers the three locations and
 * the server address from the console's settings; write then loads the target through
 * TXMLConfigFile, decides whether an existing file is ours, and asks confirm before replacing one
 * that is not. It fills the Phrase File, General and ZBM sections, copies the present file to a
 * fresh backup name before UpdateFile, and drops that copy again when the bytes come out the same.
 * isLoopbackHost and loopbackHost let a caller spot a location that would send other computers to
 * themselves.
 */
#include "ClientConfigFile.h"

#include "DiscoveryProtocol.h"
#include "TextFormat.h"
#include "XMLConfigFile.h"

#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <stdexcept>

namespace {

// The starting document for a new or replaced file: document element "xml" with root node
// "zubconfig" inside, the same two names write checks to decide a file is ours; lines are
// separated by carriage returns.
const QString Skeleton = QStringLiteral("<xml>\r<zubconfig>\r</zubconfig>\r</xml>");

// A D: the authentication digit and the back-end number, as the discovery
// reply starts.
QString authAndDriver(const ClientConfigFile::Content &c)
{
    // For example osAuth true and driver 3 give "13"; write adds "|" and a location, as in
    // "13|location".
    return (c.osAuth ? QStringLiteral("1") : QStringLiteral("0")) + QString::number(c.driver);
}

} // namespace

ClientConfigFile::Content ClientConfigFile::contentFor(TAnyDBData *dm, const ServerAddressQuery::Input &in)
{
    const ServerSection &s = in.settings;
    Content c;
    c.osAuth = s.osAuth;
    c.driver = s.driver;
    // The three locations come from the same Discovery functions the console uses to report them,
    // so the file matches the discovery reply; statistics may come out empty.
    c.phrasesLocation = Discovery::consolePhrasesLocation(s, in.computerName);
    c.registryLocation = Discovery::consoleRegistryLocation(s, in.computerName);
    c.statsLocation = Discovery::consoleStatsLocation(s, in.computerName);
    // The ZBM part needs server, port and database names, which come from the server address query
    // through the data module.
    c.address = ServerAddressQuery::query(dm, in);
    return c;
}

QString ClientConfigFile::fileInFolder(const QString &folder)
{
    // For example "/home/u/Desktop" gives "/home/u/Desktop/config.xml" and "/tmp/" gives
    // "/tmp/config.xml".
    return folder.endsWith(u'/') ? folder + fileName() : folder + u'/' + fileName();
}

QString ClientConfigFile::dataFragment(const QString &sql)
{
    const QStringList lines{
        QStringLiteral("<phrases>"),
        QStringLiteral(" <min_ver>9.0.84</min_ver>"),
        QStringLiteral(" <version>4.0.21</version>"),
        QStringLiteral(" <autolearn>"),
        QStringLiteral(" </autolearn>"),
        QStringLiteral(" <clipboard>"),
        QStringLiteral(" </clipboard>"),
        QStringLiteral(" <lastused>"),
        QStringLiteral(" </lastused>"),
        QStringLiteral(" <file>"),
        QStringLiteral("  <description>SQL</description>"),
        QStringLiteral("  <sql>%s</sql>"),
        QStringLiteral("  <type>4</type>"),
        QStringLiteral("  <autofind>False</autofind>"),
        QStringLiteral("  <cacheloaded>False</cacheloaded>"),
        QStringLiteral(" </file>"),
        QStringLiteral("</phrases>"),
    };
    // Lines are joined with carriage returns, like Skeleton.
    QString text = lines.join(u'\r');
    // The location text goes in as it is, with no escaping, so a "<" or "&" in it leaves the
    // fragment not well-formed; write turns that failure into a message.
    text.replace(QLatin1String("%s"), sql);
    return text;
}

bool ClientConfigFile::isLoopbackHost(const QString &host)
{
    // Surrounding spaces are dropped and an IPv6 host in brackets such as "[::1]" is unwrapped
    // before the checks.
    QString h = host.trimmed();
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    // "localhost" matches in any letter case.
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(h);
    return !address.isNull() && address.isLoopback();
}

QString ClientConfigFile::loopbackHost(const Content &c)
{
    // Checked in the order phrases, registry, statistics, then the ZBM server; the first loopback
    // host wins and is returned as written.
    for (const QString &location : {c.phrasesLocation, c.registryLocation, c.statsLocation}) {
        // The host of the server part, without its port ("host/3307").
        const QString host = Discovery::serverPart(location).section(u'/', 0, 0);
        if (isLoopbackHost(host))
            return host;
    }
    return isLoopbackHost(c.address.server) ? c.address.server.trimmed() : QString();
}

QString ClientConfigFile::backupName(const QString &fileName)
{
    // First "config.xml.bak", then "config.xml.bak.2", ".3" and so on until a name is free.
    const QString first = fileName + QStringLiteral(".bak");
    // exists() follows symbolic links, so a link to nothing reports as absent; the isSymLink check
    // keeps such a name from being taken as free.
    if (!QFileInfo(first).exists() && !QFileInfo(first).isSymLink())
        return first;
    for (int n = 2;; ++n) {
        const QString next = first + u'.' + QString::number(n);
        if (!QFileInfo(next).exists() && !QFileInfo(next).isSymLink())
            return next;
    }
}

ClientConfigFile::Result ClientConfigFile::write(const QString &fileName, const Content &c,
                                                 const ConfirmReplace &confirm)
{
    // Stays written false with no backup when the replacement is declined.
    Result result;
    const QString ad = authAndDriver(c);
    TXMLConfigFile x(fileName, Skeleton, QStringLiteral("utf-8"));

    // A file that is there but is not ours: another program's settings, or
    // ours with a typo. Replaced only when the user says so.
    const QFileInfo existing(fileName);
    const bool exists = existing.exists();
    QString notOurs;
    // A file that does not parse counts as not ours before the names are looked at.
    if (x.FailedToLoad()) {
        notOurs = formatText(textOr(792, QStringLiteral("it is not well-formed XML (%s)")), {x.LoadError()});
    } else if (exists) {
        const QString documentName = x.DocumentElement().tagName();
        // Both names must match: the document element "xml" and the root node "zubconfig".
        if (documentName != u"xml" || x.RootNode().tagName() != u"zubconfig")
            notOurs = formatText(textOr(793, QStringLiteral("it holds other settings (document element <%s>)")),
                                 {documentName});
    }
    // The backup name is fixed before asking, so confirm can tell the user where the copy will go.
    const QString backup = exists ? backupName(fileName) : QString();
    if (!notOurs.isEmpty()) {
        // Without a confirm callback a foreign file is left untouched and nothing is written.
        if (!confirm || !confirm(fileName, notOurs, backup))
            return result;
        // Only the in-memory document is reset; the file on disk stays as it is until UpdateFile,
        // and its backup is still made first.
        x.Reset(Skeleton);
    }

    try {
        // Runs before any file is touched, so a location the fragment cannot hold stops the write
        // with nothing saved.
        x.WriteXML(QStringLiteral("Phrase File"), QStringLiteral("Data"), dataFragment(ad + u'|' + c.phrasesLocation));
    } catch (const std::runtime_error &e) {
        // The location goes into the fragment unescaped, as the clients
        // read it: "<" and "&" make it no XML.
        const QString message = formatText(
            textOr(734, QStringLiteral("The configuration file was not written: the phrases database location "
                                       "\"%s\" contains a character (\"<\" or \"&\") that the file cannot hold. "
                                       "(%s)")),
            {c.phrasesLocation, QString::fromUtf8(e.what())});
        throw std::runtime_error(message.toStdString());
    }
    const QString general = QStringLiteral("General");
    x.WriteString(general, QStringLiteral("SQLLicenseDatabase"), ad + u'|' + c.registryLocation);
    if (!c.statsLocation.isEmpty())
        x.WriteString(general, QStringLiteral("SQLStatsDatabase"), ad + u'|' + c.statsLocation);
    x.WriteBool(general, QStringLiteral("FirstStart"), false);

    const ServerAddressQuery::Result &a = c.address;
    const QString zbm = QStringLiteral("ZBM");
    // For example server "db1", port "1433" and phrases name "Phrases" with "13" give
    // "13|db1:1433:Phrases".
    x.WriteString(zbm, QStringLiteral("SQLPhrasesDatabase"),
                  ad + u'|' + a.server + u':' + a.port + u':' + a.phrasesName);
    x.WriteString(zbm, QStringLiteral("SQLLicenseDatabase"),
                  ad + u'|' + a.server + u':' + a.port + u':' + a.registryName);
    // The wizard writes to the desktop folder, which a fresh profile may
    // not have yet.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // Builds, rather than throws, the exception with the user's message, so each failure below can
    // throw it with its own reason.
    const auto failed = [&fileName](const QString &reason) {
        const QString message =
            formatText(textOr(735, QStringLiteral("The configuration file %s could not be written: %s")),
                       {fileName, reason});
        return std::runtime_error(message.toStdString());
    };
    // The previous content is kept before the file is replaced; a file
    // whose content comes out the same needs no copy.
    QByteArray before;
    // The present content is read first: it goes into the backup and is compared with the result
    // afterwards.
    if (exists) {
        QFile old(fileName);
        if (!old.open(QIODevice::ReadOnly))
            throw failed(QStringLiteral("no backup of the present file could be kept: ") + old.errorString());
        before = old.readAll();
        QFile copy(backup);
        // NewOnly makes the open fail if the backup name got taken meanwhile, so an earlier backup
        // is never written over; a short write or failed flush counts as failure too.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) || copy.write(before) != before.size()
            || !copy.flush()) {
            const QString why = copy.errorString();
            copy.close();
            // A partial copy is removed before throwing, and the configuration file has not been
            // touched yet.
            QFile::remove(backup);
            throw failed(QStringLiteral("no backup of the present file could be kept: ") + why);
        }
    }
    try {
        x.UpdateFile(false);
    } catch (const std::runtime_error &e) {
        if (exists)
            QFile::remove(backup); // the file is as it was
        throw failed(QString::fromUtf8(e.what()));
    }
    result.written = true;
    if (exists) {
        QFile now(fileName);
        // The file is read back and compared byte for byte: an update that changed nothing needs
        // no backup. If the file cannot be reopened the backup is kept and reported.
        if (now.open(QIODevice::ReadOnly) && now.readAll() == before)
            QFile::remove(backup);
        else
            result.backup = backup;
    }
    return result;
}
