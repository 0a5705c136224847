#pragma once

#include "MainWindowPage.h"

#include <QString>

// The Debug page as the main window sees it: the sink of the trace that
// "-debug" switches on. The page itself lives in console/debug/; the
// composition root installs it with TscmMain::installPage(). All calls run
// on the main thread.
class DebugPageApi : public MainWindowPage
{
    Q_OBJECT
public:
    using MainWindowPage::MainWindowPage;
    ~DebugPageApi() override = default;

    MainPage pageId() const final { return MainPage::Debug; }

    // Appends one trace line (a text with line breaks is several lines).
    virtual void appendLine(const QString &text) = 0;
    // What the page holds.
    virtual QString text() const = 0;
};
