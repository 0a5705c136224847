#include "ClientConfigFile.h"

#include "DiscoveryProtocol.h"
#include "TextFormat.h"
#include "XMLConfigFile.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QString Skeleton = QStringLiteral("<xml>\r<zubconfig>\r</zubconfig>\r</xml>");

// A D: the authentication digit and the back-end number, as the discovery
// reply starts.
QString authAndDriver(const ClientConfigFile::Content &c)
{
    return (c.osAuth ? QStringLiteral("1") : QStringLiteral("0")) + QString::number(c.driver);
}

} // namespace

ClientConfigFile::Content ClientConfigFile::contentFor(TAnyDBData *dm, const ServerAddressQuery::Input &in)
{
    const ServerSection &s = in.settings;
    Content c;
    c.osAuth = s.osAuth;
    c.driver = s.driver;
    c.phrasesLocation = Discovery::consolePhrasesLocation(s, in.computerName);
    c.registryLocation = Discovery::consoleRegistryLocation(s, in.computerName);
    c.statsLocation = Discovery::consoleStatsLocation(s, in.computerName);
    c.address = ServerAddressQuery::query(dm, in);
    return c;
}

QString ClientConfigFile::fileInFolder(const QString &folder)
{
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
    QString text = lines.join(u'\r');
    text.replace(QLatin1String("%s"), sql);
    return text;
}

void ClientConfigFile::write(const QString &fileName, const Content &c)
{
    const QString ad = authAndDriver(c);
    TXMLConfigFile x(fileName, Skeleton, QStringLiteral("utf-8"));
    try {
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
    x.WriteString(zbm, QStringLiteral("SQLPhrasesDatabase"),
                  ad + u'|' + a.server + u':' + a.port + u':' + a.phrasesName);
    x.WriteString(zbm, QStringLiteral("SQLLicenseDatabase"),
                  ad + u'|' + a.server + u':' + a.port + u':' + a.registryName);
    // The wizard writes to the desktop folder, which a fresh profile may
    // not have yet.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    try {
        x.UpdateFile(false);
    } catch (const std::runtime_error &e) {
        const QString message =
            formatText(textOr(735, QStringLiteral("The configuration file %s could not be written: %s")),
                       {fileName, QString::fromUtf8(e.what())});
        throw std::runtime_error(message.toStdString());
    }
}
