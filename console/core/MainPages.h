#pragma once

#include <QString>

// The pages of the main window in tab order, and their fixed rules.
enum class MainPage { Monitor, Phrases, Clients, OnlineUpdates, Notifications, Debug };

namespace MainPages {

constexpr int Count = 6;

// Whether a page's tab shows: Monitor and Online Updates while the interface
// is enabled, Clients only then and with Windows authentication, Phrases and
// Notifications always, Debug only with "-debug".
bool tabVisible(MainPage page, bool uiEnabled, bool windowsAuth, bool debug);

// The help keyword of a page ("monitor", "licensedb", "users", "update");
// empty for Notifications and Debug.
QString helpKeyword(MainPage page);

// The text number of a page's caption (the page control carries 600, page i
// reads 600 + i) and its English text.
int captionTextNumber(MainPage page);
QString englishCaption(MainPage page);

// Tab captions: "&" marks removed ("&&" gives "&"); *underlined receives the
// index in the result of the character that followed a single "&" (-1 when
// none).
QString tabCaptionText(const QString &caption, int *underlined);

} // namespace MainPages
