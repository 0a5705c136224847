#pragma once

#include <QString>

// Addresses of the product's web pages. Language 7 (German) selects the
// German paths, every other language the English ones.

enum class WebPage {
    SqlDocumentation, // documentation of the network installation (help)
    Troubleshooting,  // troubleshooting (configuration wizard)
    ChangeLog,        // change log (update selection dialog)
};

// Scheme and host of the product site, without a trailing "/".
QString productSiteBaseUrl();

// The stored path pattern of a page for a language; the documentation paths
// hold "%d" for the product line's major version.
QString webPagePathPattern(WebPage page, int language);

// The page's full address, with the major version filled in.
QString webPageUrl(WebPage page, int language);

// The documentation address for keyword help: "#" and the keyword appended
// when the keyword is not empty.
QString helpUrl(int language, const QString &keyword = QString());
