/*
 * Builds the status panels' HTML from numbered texts and picks their widths at 96 dpi.
 * connectionPanelWidth gives panel 0 whatever is left of the bar after the version panel.
 */
#include "StatusBarPresenter.h"

#include "TextFormat.h"
#include "VersionNumbers.h"

StatusBarPresenter::Panel StatusBarPresenter::versionPanel(bool phrasesConfigured, int phrasesVersion)
{
    // A version of zero or less is treated as unknown.
    if (!phrasesConfigured || phrasesVersion <= 0)
        return {numberedText(77), 120};
    // A database newer than this program is not "older", and no upgrade
    // of ours can help it: its version without the link.
    if (phrasesVersion >= CurrentPhrasesVersion)
        return {numberedText(68, {intToVersionText(phrasesVersion)}), 180};
    // For example, version 18000001 is below the current version, so text 69 shows both versions
    // and the upgrade link in a panel 350 wide.
    return {numberedText(69, {intToVersionText(phrasesVersion), intToVersionText(CurrentPhrasesVersion),
                              numberedText(8)}),
            350};
}

StatusBarPresenter::Panel StatusBarPresenter::connectionPanel(bool connected, const QString &backEndName,
                                                              const QString &server)
{
    if (connected) {
        // Escaped because the panel is rich text, and a name containing "<" would otherwise break
        // the markup.
        const QString text = numberedText(50, {backEndName.toHtmlEscaped(), server.toHtmlEscaped()});
        return {QStringLiteral("<span style=\"color:#008000\">%1</span>").arg(text), 0};
    }
    return {QStringLiteral("<span style=\"color:#c00000\">%1</span>").arg(numberedText(51)), 0};
}

int StatusBarPresenter::connectionPanelWidth(int barWidthPx, int dpi, int versionWidth96)
{
    if (dpi <= 0)
        dpi = 96;
    // A bar 1440 pixels wide at 144 dpi is 960 units, and a version panel of 200 leaves 760.
    return barWidthPx * 96 / dpi - versionWidth96;
}
