#pragma once

#include "MainWindowPage.h"

class QAction;

// The Phrases page as the main window sees it. The page itself (location
// fields, "Configure", "Generate a configuration file for the clients", the
// history group) lives in console/phrases/; the composition root installs
// one instance with TscmMain::installPage() and the window drives it through
// this interface. The page reads the locations from the settings it was
// given; the window tells it when they may have changed. All calls run on
// the main thread.
class PhrasesPageApi : public MainWindowPage
{
    Q_OBJECT
public:
    using MainWindowPage::MainWindowPage;
    ~PhrasesPageApi() override = default;

    MainPage pageId() const final { return MainPage::Phrases; }

    // The reload button runs the window's reload action and follows its
    // enabled state and tooltip.
    virtual void setReloadAction(QAction *action) = 0;
    // The back-end, a location or the connection changed: the location
    // fields show the settings as they are now (texts, colours, labels,
    // groups). Quick: asks no server.
    virtual void refreshLocations() = 0;
    // The connect animation beside the reload button.
    virtual void showConnectAnimation(bool show) = 0;
    // The Windows and Mac groups half and half (part of the window layout).
    virtual void layoutGroups() = 0;
};
