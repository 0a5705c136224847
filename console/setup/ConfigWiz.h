#pragma once

#include "SetupChoices.h"
#include "SetupDefaults.h"
#include "SetupReporter.h"
#include "WizardNavigation.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

class HostComboBox;
class LoadingAnimation;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TSQLSearchThread;

// The configuration wizard: the modal dialog with which an administrator
// sets up the shared databases on a database server (SQL Server on this
// machine or another, a Firebird or MariaDB/MySQL server) or in Firebird
// files on this machine. It only collects the input, shows the progress and
// navigates (WizardNavigation); the console's set-up procedure does the work
// through OnFinish (see SetupRun, which reports back through DoStatus and
// DoError), and the clients' configuration file is written through
// OnGenConfig.
//
// Controls are found by their object names (KindTab ... FinishTab, NextBtn,
// HostCombo, PhrasesPathEdit ...).
class TConfigWiz : public QDialog, public SetupReporter
{
    Q_OBJECT
public:
    explicit TConfigWiz(QWidget *parent = nullptr);
    ~TConfigWiz() override;

    // The console's set-up procedure, called when the progress page shows.
    // It may work on after it returned (on a worker): the run is under way
    // until its last line (DoStatus 100), its error (DoError) or RunEnded();
    // meanwhile the dialog shows a busy cursor, cannot be closed (Escape and
    // the close box do nothing) and starts no other run.
    void setOnFinish(std::function<void()> handler) { fOnFinish = std::move(handler); }
    // The run has ended (whether it reported its end or not).
    void RunEnded();
    bool runUnderWay() const { return fRunning; }
    // The clients' configuration file writer, called with ConfigPath on
    // "Finish" when GenCheck is ticked.
    void setOnGenConfig(std::function<void(const QString &path)> handler) { fOnGenConfig = std::move(handler); }
    // The console's current administrator, offered on the administrator page.
    void setAdminUserName(const QString &name);
    // The folder the configuration file goes to (the desktop, or the
    // portable folder) and the folder of the local Firebird files.
    void setFolders(const QString &outputFolder, const QString &localFilesFolder);
    // Whether an ODBC driver for SQL Server is installed (tests replace it).
    void setMSSQLDriverCheck(std::function<bool()> check) { fDriverCheck = std::move(check); }
    // Chooses a database file: (caption filter, folder, file name, default
    // suffix) -> the chosen file, empty for none (tests replace the file
    // dialog).
    using FileChooser =
        std::function<QString(const QString &filter, const QString &folder, const QString &name, const QString &suffix)>;
    void setFileChooser(FileChooser chooser) { fFileChooser = std::move(chooser); }
    // Opens a web address (tests replace the browser).
    void setUrlOpener(std::function<void(const QString &url)> opener) { fOpenUrl = std::move(opener); }

    // What the set-up run needs.
    SetupChoices choices() const;

    TWizPage page() const { return fPage; }
    int CurPage() const { return int(fPage); }
    int LastStatusId() const { return fLastStatusId; }
    QString ConfigPath() const { return fConfigPath; }
    bool sameDir() const { return fSameDir; }
    bool IsTryAgain() const { return fIsTryAgain; }
    TSetupServer server() const { return fState.server; }
    // The selected locations (see SetupDefaults::selectedLocation).
    QString SelectedPhrasesPath() const;
    QString SelectedLicensePath() const;
    QString SelectedStatsPath() const;

    // SetupReporter: the progress list and the error box.
    void DoStatus(const QString &S, int StatusId, bool Done) override;
    void DoError(const QString &S, int StatusId) override;

    void NextBtnClick();
    void PrevBtnClick();

public Q_SLOTS:
    void done(int result) override;
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void createKindPage();
    void createWelcomePage();
    void createDriverPage();
    void createSysPage();
    void createAdminPage();
    void createPathPage();
    void createWorkPage();
    void createFinishPage();
    QWidget *addPage(const char *name);

    void ShowPage(TWizPage page);
    void layoutPage(TWizPage page);
    void focusFirstEmpty(TWizPage page);
    void updateNextOnAdmin();
    // Leaving a page whose password becomes the console's administrator
    // password: an empty one is explained, and the page stays.
    bool adminPasswordGiven();
    void setRunning(bool running);
    void updateNextOnPath();
    void updateMacWarning();
    void applyLocalDriverCheck();

    // The server kind changed (kind page or driver group).
    void serverChosen(TSetupServer server);
    void resetDefaults();
    void applyStateToControls();
    QString hostText() const;
    QString portText() const;

    void BrowseClick(TSetupField field);
    QLineEdit *fieldEdit(TSetupField field) const;
    void fieldEdited();

    void startSearch();
    void stopSearch();
    void ComputerFound(const QString &name);
    void SearchFinished();
    void HostListClosed();
    void addHost(const QString &name);
    void updateInfoImage();

    // Lines of the progress list.
    void addLine(const QString &text);
    void appendToLastLine(const QString &suffix);

    // Controls
    QStackedWidget *fPages = nullptr;
    QRadioButton *fKindRadios[4] = {};
    QCheckBox *MacCheck = nullptr;
    QLabel *WarnLbl1 = nullptr;
    QGroupBox *DriverGroup = nullptr;
    QRadioButton *LocalRadio = nullptr;
    QRadioButton *RemoteRadio = nullptr;
    QGroupBox *AuthGroup = nullptr;
    QRadioButton *WinAuthRadio = nullptr;
    QRadioButton *SqlAuthRadio = nullptr;
    QLabel *WarnLbl2 = nullptr;
    QLabel *SysLbl = nullptr;
    QLabel *SysUsrLbl = nullptr;
    QLineEdit *SysUsrEdit = nullptr;
    QLabel *SysPwdLbl = nullptr;
    QLineEdit *SysPwdEdit = nullptr;
    QLineEdit *UsrEdit = nullptr;
    QLineEdit *PwdEdit = nullptr;
    QLabel *PathLbl = nullptr;
    QLabel *HostLbl = nullptr;
    HostComboBox *HostCombo = nullptr;
    QLineEdit *HostEdit = nullptr;
    LoadingAnimation *SearchAnim = nullptr;
    QPushButton *RetryScanBtn = nullptr;
    QLabel *InfoImg = nullptr;
    QLabel *PortLbl = nullptr;
    QLineEdit *PortEdit = nullptr;
    QLabel *PhrasesLbl = nullptr;
    QLineEdit *PhrasesPathEdit = nullptr;
    QPushButton *PhrasesBrowseBtn = nullptr;
    QLabel *LicenseLbl = nullptr;
    QLineEdit *LicensePathEdit = nullptr;
    QPushButton *LicenseBrowseBtn = nullptr;
    QLabel *StatsLbl = nullptr;
    QLineEdit *StatsPathEdit = nullptr;
    QPushButton *StatsBrowseBtn = nullptr;
    QListWidget *LogList = nullptr;
    QCheckBox *GenCheck = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *PrevBtn = nullptr;
    QPushButton *NextBtn = nullptr;

    // State
    const int CTRL_OFFSET;
    std::function<void()> fOnFinish;
    std::function<void(const QString &)> fOnGenConfig;
    std::function<bool()> fDriverCheck;
    FileChooser fFileChooser;
    std::function<void(const QString &)> fOpenUrl;
    TWizPage fPage = TWizPage::Kind;
    TWizState fState;
    int fLastStatusId = -1;
    QString fConfigPath;
    QString fOutputFolder;
    QString fLocalFilesFolder;
    bool fSameDir = true;
    bool fIsTryAgain = false;
    bool fRunning = false;
    bool fSettingDefaults = false;
    QPointer<TSQLSearchThread> SQLSearchThread;
    QStringList TempList;
};
