/*
 * Default caption and help keyword of a page, both looked up from its pageId through MainPages.
 */
#include "MainWindowPage.h"

#include "TextFormat.h"

QString MainWindowPage::caption() const
{
    return textOr(MainPages::captionTextNumber(pageId()), MainPages::englishCaption(pageId()));
}

QString MainWindowPage::helpKeyword() const
{
    return MainPages::helpKeyword(pageId());
}
