#pragma once

#include "AccessUsersActions.h"
#include "ClientsPage.h"

#include <QStringList>

#include <functional>
#include <memory>

class ConsoleSettings;
class DirectoryLookup;
class DirectoryService;
class EZubDBError;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;
class TAnyDBData;
class TSearchEdit;

// The Clients page: on the left the accounts and groups of a domain (or a
// name typed by hand), on the right the existing users that hold access to
// the databases; Add grants access, Remove withdraws it. The domain's names
// are read off the main thread. The rules live in AccessUsersRules, the
// database work in AccessUsersActions; this class presents and forwards.
class AccessUsersPage : public ClientsPage
{
    Q_OBJECT
public:
    AccessUsersPage(TAnyDBData *dm, ConsoleSettings *settings, std::shared_ptr<DirectoryService> directory,
                    QWidget *parent = nullptr);
    ~AccessUsersPage() override;

    // The main window's DelayTimer (typing in the domain box) and
    // SearchTimer (typing in a search edit); without them the page makes
    // its own.
    void setTimers(QTimer *delayTimer, QTimer *searchTimer);
    // The database error box of the connection supervisor.
    void setDatabaseErrorBox(std::function<void(const EZubDBError &error)> box) { m_errorBox = std::move(box); }

    // MainWindowPage: filters and search edits cleared, then the domain
    // list and both user lists loaded.
    void pageActivated() override;

    // The domain list: items, type-by-hand chosen, existing users reloaded.
    void LoadDomainList();
    // The choice of the domain box's text (close-up or a typed domain).
    void chooseDomain();
    // The work of SearchTimer: the changed filters applied.
    void applySearchFilters();
    // Add and Remove.
    void AddClientBtnClick();
    void DelClientBtnClick();

    // A domain's names are being read.
    bool lookupPending() const;
    // The names of the chosen domain (before the filter).
    QStringList domainNames() const { return m_usrList; }
    // The domain being browsed; empty while typing by hand.
    QString browsedDomain() const { return m_domain; }

    QComboBox *domainCombo() const { return DomainCombo; }
    QListWidget *nameList() const { return NameList; }
    QLineEdit *nameEdit() const { return NameEdit; }
    TSearchEdit *usrFindEdit() const { return m_usrFindEdit; }
    QListWidget *userList() const { return UserList; }
    TSearchEdit *exFindEdit() const { return m_exFindEdit; }
    QToolButton *addClientBtn() const { return AddClientBtn; }
    QToolButton *delClientBtn() const { return DelClientBtn; }

protected:
    // A message in the middle of the window; tests record it.
    virtual void showMessage(const QString &text);
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool msSql() const;
    QString typeByHandItem() const;
    QString prompt() const;
    QString ownAccount() const;
    // The entries that cannot be withdrawn (AccessUsersRules::protectedAccounts).
    QStringList protectedNames() const;
    bool isProtectedEntry(const QString &name) const;
    // Whether the server still lists the account among those that hold
    // rights (after a withdrawal); false when it cannot be read.
    bool stillHoldsRights(const QString &name);
    QStringList &existingUsers() const;
    void browse(const QString &domain);
    void typeByHand();
    void namesArrived(const QString &domain, const QString &groups, const QString &users);
    void fillNameList();
    void fillUserList();
    void appendUserItem(const QString &name);
    void colourNameList();
    void updateAddButton();
    void updateDelButton();
    void searchEditKey(TSearchEdit *edit, QListWidget *list, QKeyEvent *e);
    void showDatabaseError(const EZubDBError &error);

    TAnyDBData *m_dm;
    ConsoleSettings *m_settings;
    AccessUsersActions m_actions;
    DirectoryLookup *m_lookup;

    QComboBox *DomainCombo = nullptr;
    QListWidget *NameList = nullptr;
    QLineEdit *NameEdit = nullptr;
    TSearchEdit *m_usrFindEdit = nullptr;
    QToolButton *AddClientBtn = nullptr;
    QListWidget *UserList = nullptr;
    TSearchEdit *m_exFindEdit = nullptr;
    QToolButton *DelClientBtn = nullptr;
    QTimer *m_delayTimer = nullptr;
    QTimer *m_searchTimer = nullptr;

    // UsrList: the chosen domain's names; the filters last applied.
    QStringList m_usrList;
    QString m_domain;
    QString m_usrFilter;
    QString m_exFilter;
    // The console's own account (logon domain, "\", name), read with the
    // domain list.
    QString m_ownAccount;
    std::function<void(const EZubDBError &)> m_errorBox;
};
