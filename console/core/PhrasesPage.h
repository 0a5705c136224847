#pragma once

#include "LocationFields.h"
#include "MainWindowPage.h"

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
class PhrasesPage : public MainWindowPage
{
    Q_OBJECT
public:
    explicit PhrasesPage(QWidget *parent = nullptr);

    MainPage pageId() const override { return MainPage::Phrases; }
    // The history group works only while connected.
    void setUiEnabled(bool enabled) override;
    // The reload button runs the window's reload action and follows its
    // enabled state and tooltip.
    void setReloadAction(QAction *action);

    // Shows the location fields (texts, colours, labels, groups).
    void showLocations(const LocationFields &fields);
    // Puts the connect animation beside the reload button, vertically centred.
    void showConnectAnimation(bool show);
    // Gives the Windows and Mac groups half of the group's width each with a
    // gap of 8 (96 dpi); part of the window layout.
    void layoutGroups();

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

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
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
