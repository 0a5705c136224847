#pragma once

#include "MainPages.h"

#include <QString>
#include <QWidget>

// One page of the main window's page control, as the window sees it. Each
// feature brings its page as a class of its own and the window takes it with
// TscmMain::installPage(); the window knows nothing of a page's controls.
// All calls run on the main thread.
class MainWindowPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~MainWindowPage() override = default;

    // The tab the page fills.
    virtual MainPage pageId() const = 0;
    // The tab caption in the current language (text 600 + tab index).
    virtual QString caption() const;
    // The anchor of the page's online help (F1); empty for none.
    virtual QString helpKeyword() const;
    // The page became the active one while the interface is enabled.
    virtual void pageActivated() {}
    // Follows the window's user-interface enabled state (a working
    // connection to the registry database).
    virtual void setUiEnabled(bool enabled) { Q_UNUSED(enabled); }
};
