/*
 * Builds the product site's page addresses. A path pattern is chosen by page and language, every
 * "%d" in it is replaced by the major version, and the site base is put in front. Keyword help
 * then appends an anchor to the documentation address.
 */
#include "WebPages.h"

namespace {

// The language number that selects the German paths. Every other number, including unknown ones,
// gets the English paths.
constexpr int kGerman = 7;

} // namespace

QString productSiteBaseUrl()
{
    return QStringLiteral("https://www.wordlark.example");
}

QString webPagePathPattern(WebPage page, int language)
{
    const bool german = language == kGerman;
    switch (page) {
    case WebPage::SqlDocumentation:
        return german ? QStringLiteral("/de/docs/%d/gemeinsam-nutzen/sql/")
                      : QStringLiteral("/docs/%d/share/sql/");
    case WebPage::Troubleshooting:
        return german ? QStringLiteral("/de/docs/%d/gemeinsam-nutzen/sql/fehlerbehebung/")
                      : QStringLiteral("/docs/%d/share/sql/troubleshooting/");
    case WebPage::ChangeLog:
        return german ? QStringLiteral("/de/download/versionshistorie/")
                      : QStringLiteral("/download/changelog/");
    }
    // Reached only for a value outside the enum. webPageUrl then returns the bare site base.
    return QString();
}

QString webPageUrl(WebPage page, int language)
{
    QString path = webPagePathPattern(page, language);
    // The change log patterns hold no "%d" and pass through unchanged. Were the major version 18,
    // the English documentation path would become "/docs/18/share/sql/".
    path.replace(QLatin1String("%d"), QString::number(ZUB_VERSION_MAJOR));
    return productSiteBaseUrl() + path;
}

QString helpUrl(int language, const QString &keyword)
{
    QString url = webPageUrl(WebPage::SqlDocumentation, language);
    // An empty keyword gives the plain documentation address with no trailing "#".
    if (!keyword.isEmpty())
        url += QLatin1Char('#') + keyword;
    return url;
}
