/*
 * Fixed per-page rules, keyed by MainPage: tab visibility, help anchors, caption text numbers with
 * their English fallbacks, and removal of the "&" mnemonic marks the owner-drawn tabs rely on.
 */
#include "MainPages.h"

namespace MainPages {

bool tabVisible(MainPage page, bool uiEnabled, bool windowsAuth, bool debug)
{
    switch (page) {
    case MainPage::Monitor:
    case MainPage::OnlineUpdates:
        return uiEnabled;
    case MainPage::Clients:
        return uiEnabled && windowsAuth;
    case MainPage::Phrases:
    case MainPage::Notifications:
        return true;
    case MainPage::Debug:
        return debug;
    }
    // Reached only for a value outside the enum's listed pages.
    return false;
}

QString helpKeyword(MainPage page)
{
    switch (page) {
    case MainPage::Monitor:
        return QStringLiteral("monitor");
    case MainPage::Phrases:
        return QStringLiteral("licensedb");
    case MainPage::Clients:
        return QStringLiteral("users");
    case MainPage::OnlineUpdates:
        return QStringLiteral("update");
    default:
        return QString();
    }
}

int captionTextNumber(MainPage page)
{
    // Relies on the enum order, so Monitor (0) gives 600 and Debug (5) gives 605.
    return 600 + int(page);
}

QString englishCaption(MainPage page)
{
    // Indexed by the enum value, so this order must match MainPage exactly.
    static const char *const names[Count] = {"Monitor", "Phrases", "Clients", "Online Updates", "Notifications",
                                             "Debug"};
    return QString::fromLatin1(names[int(page)]);
}

QString tabCaptionText(const QString &caption, int *underlined)
{
    QString out;
    int mark = -1;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            // A doubled mark gives one literal "&" and marks nothing, so "A&&B" becomes "A&B".
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&') {
                out += u'&';
                ++i;
                continue;
            }
            // A trailing "&" marks nothing, and only the first single mark counts: "&File &Edit"
            // gives "File Edit" with 0 underlined.
            if (i + 1 < caption.size() && mark < 0)
                mark = int(out.size());
            continue;
        }
        out += caption.at(i);
    }
    if (underlined)
        *underlined = mark;
    return out;
}

} // namespace MainPages
