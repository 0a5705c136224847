#pragma once

#include "MainWindowPage.h"

class InstallerControls;
class QGroupBox;
class QLabel;

// The Online Updates page: its update and proxy groups as a frame; the
// update check and the proxy settings fill them.
class UpdatesPage : public MainWindowPage
{
    Q_OBJECT
public:
    explicit UpdatesPage(QWidget *parent = nullptr);

    MainPage pageId() const override { return MainPage::OnlineUpdates; }
    InstallerControls *installerControls() const { return m_installer; }

private:
    QGroupBox *UpdateGroup = nullptr;
    QGroupBox *ProxyGroup = nullptr;
    QLabel *AutoCheckLbl = nullptr;
    QLabel *StatusLbl = nullptr;
    QLabel *UpdateFileLbl = nullptr;
    InstallerControls *m_installer = nullptr;
};
