#pragma once

#include <QString>

// The texts and widths of the main window's two status panels. Widths are
// at 96 dpi; the bar scales them.
class StatusBarPresenter
{
public:
    struct Panel {
        QString html;
        int width = 0; // at 96 dpi; 0 for "the rest of the bar"
    };

    static constexpr int StartVersionWidth = 200;
    static constexpr int CurrentPhrasesVersion = 18000003;

    // Panel 1, the phrase database's version state: text 77 (120 wide) when
    // no phrase database is configured or its version is unknown (0); text 68
    // with the version (180) at the current version or a newer one; else
    // text 69 with the database's version, the current version and text 8,
    // the upgrade link (350).
    static Panel versionPanel(bool phrasesConfigured, int phrasesVersion);

    // Panel 0, the connection state in colour: text 50 with the back-end and
    // the server in green while connected, text 51 in red otherwise.
    static Panel connectionPanel(bool connected, const QString &backEndName, const QString &server);

    // The width of panel 0 in 96-dpi units for a bar of barWidthPx device
    // independent pixels at dpi, with panel 1 versionWidth96 wide.
    static int connectionPanelWidth(int barWidthPx, int dpi, int versionWidth96);
};
