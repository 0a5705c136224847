#pragma once

#include "MainWindowPage.h"

class InstallerControls;
class LoadingAnimation;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

// The Online Updates page: the update group (automatic checking and its
// mode, "Check now", the download state with its Cancel button, and the
// spot for the installer distribution's controls) and the proxy group. The
// page only presents and forwards: the update check and the proxy settings
// are bound to it from outside (UpdatesFeature).
class UpdatesPage : public MainWindowPage
{
    Q_OBJECT
public:
    explicit UpdatesPage(QWidget *parent = nullptr);

    MainPage pageId() const override { return MainPage::OnlineUpdates; }
    void pageActivated() override { Q_EMIT activated(); }

    // The update mode: 0 when "Auto-check for" is unticked, else the item
    // of UpdatesCombo + 1. Setting a non-zero value ticks it and selects
    // item value - 1; 0 unticks it; the combo is enabled while ticked.
    int updateMode() const;
    void setUpdateMode(int mode);

    // "Check now" shows text 111 and is disabled while a check runs.
    void setChecking(bool checking);
    // While an installer downloads: the animation beside the Cancel button,
    // which is shown (text 103 is the installer status's, in the
    // installer controls).
    void setDownloading(bool downloading);
    bool downloading() const { return m_downloading; }

    // The proxy group's values.
    struct ProxyValues {
        bool manual = false;
        QString server;
        int port = 80;
        QString userName;
        QString password;
    };
    ProxyValues proxyValues() const;
    // Shows the values; the edits are enabled only in manual mode.
    void showProxy(const ProxyValues &values);

    // The installer distribution's controls go into the update group, below
    // the check row (the page takes ownership).
    void setInstallerWidget(QWidget *widget);
    // The installer distribution's controls (in the update group).
    InstallerControls *installerControls() const { return m_installer; }

Q_SIGNALS:
    void activated();
    void updateModeChanged(int mode);
    void checkRequested();
    void cancelRequested();
    // Any proxy value was changed by the user (every keystroke).
    void proxyEdited(const UpdatesPage::ProxyValues &values);
    // The user chose the system's proxy configuration: it is read at once
    // and shown with showProxy().
    void systemProxyChosen();

private:
    void createUpdateGroup();
    void createInstallerControls();
    void createProxyGroup();
    void enableProxyEdits();
    void proxyChanged();

    bool m_downloading = false;
    bool m_showing = false; // showProxy() runs: no proxyEdited

    QGroupBox *UpdateGroup = nullptr;
    QCheckBox *AutoCheck = nullptr;
    QLabel *AutoCheckLbl = nullptr;
    QComboBox *UpdatesCombo = nullptr;
    QPushButton *CheckBtn = nullptr;
    QVBoxLayout *InstallerSlot = nullptr;
    LoadingAnimation *DownAnimImg = nullptr;
    QPushButton *CancelUpdBtn = nullptr;

    QGroupBox *ProxyGroup = nullptr;
    QRadioButton *SystemProxyBtn = nullptr;
    QRadioButton *ManualProxyBtn = nullptr;
    QLabel *ProxyServerLbl = nullptr;
    QLabel *ProxyPortLbl = nullptr;
    QLabel *ProxyUserLbl = nullptr;
    QLabel *ProxyPasswordLbl = nullptr;
    QLineEdit *ProxyServerEdit = nullptr;
    QSpinBox *ProxyPortEdit = nullptr;
    QLineEdit *ProxyUserEdit = nullptr;
    QLineEdit *ProxyPasswordEdit = nullptr;

    QLabel *StatusLbl = nullptr;
    QLabel *UpdateFileLbl = nullptr;
    InstallerControls *m_installer = nullptr;
};

Q_DECLARE_METATYPE(UpdatesPage::ProxyValues)
