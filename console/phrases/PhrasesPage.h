#pragma once

#include "LocationFields.h"
#include "PhrasesPageApi.h"

class ConsoleSettings;
class LoadingAnimation;
class QAction;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The Phrases page: where the databases are, as the clients see them, with
// the reload button and its connect animation, "Configure" and "Generate a
// configuration file for the clients"; below, the history group.
class PhrasesPage : public PhrasesPageApi
{
    Q_OBJECT
public:
    // settings: the console's settings, which the location fields show.
    explicit PhrasesPage(const ConsoleSettings *settings, QWidget *parent = nullptr);

    // The history group works only while connected.
    void setUiEnabled(bool enabled) override;
    // The reload button runs the window's reload action and follows its
    // enabled state and tooltip.
    void setReloadAction(QAction *action) override;

    void refreshLocations() override;
    // What the connected SQL Server said of its name and port (the Mac
    // group shows it while connected); forgotten when the connection goes.
    void setServerAnswer(const ServerAddressQuery::ServerAnswer &answer);
    // Shows the location fields (texts, colours, labels, groups).
    void showLocations(const LocationFields &fields);
    // Puts the connect animation beside the reload button, vertically centred.
    void showConnectAnimation(bool show) override;
    // Gives the Windows and Mac groups half of the group's width each with a
    // gap of 8 (96 dpi); part of the window layout.
    void layoutGroups() override;

    // Puts the history group in place of the empty one (the page takes it
    // over); it is enabled with the user interface.
    void setHistoryGroup(QGroupBox *group);
    // Becoming active asks the history group to read its statistics.
    void pageActivated() override { Q_EMIT activated(); }

Q_SIGNALS:
    // The page became the active one while the interface is enabled.
    void activated();
    // "Configure" was clicked: the configuration wizard is wanted.
    void configureClicked();
    // "Generate a configuration file for the clients" was clicked.
    void generateClicked();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    const ConsoleSettings *m_settings;
    bool m_uiEnabled = false;
    ServerAddressQuery::ServerAnswer m_serverAnswer;
    QGroupBox *LocationGroup = nullptr;
    QGroupBox *WindowsGroup = nullptr;
    QGroupBox *MacGroup = nullptr;
    QWidget *FieldPanel = nullptr;
    QLabel *FieldLabels[LocationFields::FieldCount] = {};
    QLineEdit *Fields[LocationFields::FieldCount] = {};
    QLineEdit *MacServerEdit = nullptr;
    QLineEdit *MacPortEdit = nullptr;
    QLineEdit *MacPhrasesEdit = nullptr;
    QLineEdit *MacLicenseEdit = nullptr;
    QToolButton *ReloadBtn = nullptr;
    LoadingAnimation *ConnectAnim = nullptr;
    QPushButton *ConfigBtn = nullptr;
    QPushButton *GenerateBtn = nullptr;
    QGroupBox *HistoryGroup = nullptr;
    QHBoxLayout *fGroupsLayout = nullptr;
    bool fWindowsGroupShown = true;
};
