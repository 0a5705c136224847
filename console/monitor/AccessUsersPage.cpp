/*
 * The Clients page widget builds the domain box, the browsed name list or the hand-typed name
 * edit, the existing-users list, two search edits and the Add and Remove buttons, and routes their
 * signals. Choosing a domain runs at once when an item is picked, or after the delay timer while
 * typing. It either starts an asynchronous name lookup, whose reply namesArrived accepts only for
 * the domain still browsed, or switches to typing by hand; an empty m_domain marks the typed mode
 * everywhere. The existing users are the data module's own list, reread by LoadDomainList and
 * edited in place by Add and Remove alongside UserList. Search text takes effect only when the
 * search timer fires.
 */
#include "AccessUsersPage.h"

#include "AccessUsersRules.h"
#include "AnyDBDataU.h"
#include "AppIcons.h"
#include "ConsoleSettings.h"
#include "DirectoryLookup.h"
#include "DirectoryService.h"
#include "FormTranslator.h"
#include "SearchEdit.h"
#include "TextFormat.h"
#include "TimerIntervals.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AccessUsersRules;

namespace {

// Height of a list row at 96 dpi.
constexpr int ItemHeight = 28;

// The hourglass while a slow step runs.
class WaitCursor
{
public:
    // Used as a scoped object: the destructor restores the cursor even when the step throws, and
    // copying is deleted so each set is matched by exactly one restore.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The rows of the two lists: 28 high at 96 dpi.
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the base width but replaces the height with ItemHeight scaled by the view's vertical
    // logical dpi, e.g. 28 at 96 dpi and 42 at 144 dpi; 96 is assumed when there is no widget or
    // its dpi is not positive.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const QWidget *view = option.widget;
        const int dpi = view && view->logicalDpiY() > 0 ? view->logicalDpiY() : 96;
        s.setHeight(ItemHeight * dpi / 96);
        return s;
    }
};

// Extended selection lets several rows be added or removed at once; uniform sizes suit the
// delegate, which gives every row the same height, and the delegate is parented to the list so it
// goes with it.
QListWidget *makeList(QWidget *parent, const char *name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new RowHeightDelegate(list));
    return list;
}

} // namespace

// m_lookup takes the directory service and is parented to the page; m_actions works through the
// same data module as the page.
AccessUsersPage::AccessUsersPage(TAnyDBData *dm, ConsoleSettings *settings,
                                 std::shared_ptr<DirectoryService> directory, QWidget *parent)
    : ClientsPage(OwnLayout{}, parent), m_dm(dm), m_settings(settings), m_actions(dm),
      m_lookup(new DirectoryLookup(std::move(directory), this))
{
    // Icons are scaled for this dpi, with 96 assumed when the widget reports none.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;

    DomainCombo = new QComboBox(this);
    DomainCombo->setObjectName(QStringLiteral("DomainCombo"));
    // Editable so a domain can be typed; NoInsert keeps typed text out of the items, so the last
    // item stays the type-by-hand item that LoadDomainList and typeByHand select by count minus
    // one.
    DomainCombo->setEditable(true);
    DomainCombo->setInsertPolicy(QComboBox::NoInsert);

    NameList = makeList(this, "NameList");
    // Key presses in the list reach eventFilter: Right adds, and printable characters move to the
    // search edit.
    NameList->installEventFilter(this);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setPlaceholderText(prompt());
    // The edit starts hidden; typeByHand shows it and browse hides it again.
    NameEdit->hide();

    m_usrFindEdit = new TSearchEdit(this);
    m_usrFindEdit->setObjectName(QStringLiteral("usrFindEdit"));
    m_usrFindEdit->setSearchHint(textOr(283, QStringLiteral("Search users")));

    AddClientBtn = new QToolButton(this);
    AddClientBtn->setObjectName(QStringLiteral("AddClientBtn"));
    AddClientBtn->setIcon(AppIcons::icon(QStringLiteral("BUTTON_ICON_1"), dpi));
    AddClientBtn->setAutoRaise(true);
    DelClientBtn = new QToolButton(this);
    DelClientBtn->setObjectName(QStringLiteral("DelClientBtn"));
    DelClientBtn->setIcon(AppIcons::icon(QStringLiteral("BUTTON_ICON_0"), dpi));
    DelClientBtn->setAutoRaise(true);

    auto *existingLbl = new QLabel(QStringLiteral("Existing users"), this);
    existingLbl->setObjectName(QStringLiteral("ExistingUsersLbl"));
    FormTranslator::setTag(existingLbl, 640);
    UserList = makeList(this, "UserList");
    UserList->installEventFilter(this);
    m_exFindEdit = new TSearchEdit(this);
    m_exFindEdit->setObjectName(QStringLiteral("exFindEdit"));
    m_exFindEdit->setSearchHint(textOr(284, QStringLiteral("Search existing users")));

    auto *left = new QVBoxLayout;
    left->addWidget(usrListLabel());
    left->addWidget(DomainCombo);
    left->addWidget(NameList, 1);
    left->addWidget(NameEdit);
    left->addStretch(0);
    left->addWidget(m_usrFindEdit);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AddClientBtn);
    buttons->addWidget(DelClientBtn);
    buttons->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(existingLbl);
    right->addWidget(UserList, 1);
    right->addWidget(m_exFindEdit);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    layout->addLayout(right, 1);

    // A pick from the list stops any pending delay so chooseDomain does not run a second time on
    // the timeout.
    connect(DomainCombo, &QComboBox::activated, this, [this] {
        m_delayTimer->stop();
        chooseDomain();
    });
    // Each keystroke restarts the single-shot delay, so a typed domain is chosen once typing
    // pauses; the lambdas read m_delayTimer when they run, so they use whichever timer setTimers
    // installed last.
    connect(DomainCombo, &QComboBox::editTextChanged, this, [this] { m_delayTimer->start(); });
    connect(NameList, &QListWidget::itemSelectionChanged, this, [this] { updateAddButton(); });
    connect(NameList, &QListWidget::currentRowChanged, this, [this] { updateAddButton(); });
    connect(NameList, &QListWidget::itemDoubleClicked, this, [this] { AddClientBtnClick(); });
    connect(NameEdit, &QLineEdit::textChanged, this, [this] { updateAddButton(); });
    connect(NameEdit, &QLineEdit::returnPressed, this, [this] { AddClientBtnClick(); });
    connect(UserList, &QListWidget::itemSelectionChanged, this, [this] { updateDelButton(); });
    connect(UserList, &QListWidget::currentRowChanged, this, [this] { updateDelButton(); });
    connect(AddClientBtn, &QToolButton::clicked, this, [this] { AddClientBtnClick(); });
    connect(DelClientBtn, &QToolButton::clicked, this, [this] { DelClientBtnClick(); });
    // Both edits restart the one search timer; each edit's key handler is bound to its own list,
    // the user search to NameList and the existing search to UserList.
    for (TSearchEdit *edit : {m_usrFindEdit, m_exFindEdit}) {
        connect(edit, &TSearchEdit::OnChange, this, [this] { m_searchTimer->start(); });
        QListWidget *list = edit == m_usrFindEdit ? NameList : UserList;
        connect(edit, &TSearchEdit::OnKeyDown, this, [this, edit, list](QKeyEvent *e) { searchEditKey(edit, list, e); });
    }
    // namesArrived ignores replies for a domain that is no longer browsed.
    connect(m_lookup, &DirectoryLookup::namesReady, this, &AccessUsersPage::namesArrived);

    // Own timers until the window hands over its own.
    auto *delay = new QTimer(this);
    delay->setInterval(TimerIntervals::interval(QStringLiteral("DelayTimer"), TimerIntervals::DelayTimer));
    // Single-shot, so a burst of typing yields one timeout.
    delay->setSingleShot(true);
    auto *search = new QTimer(this);
    search->setInterval(TimerIntervals::interval(QStringLiteral("SearchTimer"), TimerIntervals::SearchTimer));
    search->setSingleShot(true);
    // The lambdas connected above dereference both timer members, so they must be set before any
    // of those signals fires.
    setTimers(delay, search);

    // With m_domain empty and the edit empty Add starts disabled, and with UserList empty so does
    // Remove.
    updateAddButton();
    updateDelButton();
}

AccessUsersPage::~AccessUsersPage() = default;

// Old timers are stopped and cut off from the page; only those the page owns are deleted, later,
// since one may be inside its own timeout. Timers owned by the window are left running for their
// owner.
void AccessUsersPage::setTimers(QTimer *delayTimer, QTimer *searchTimer)
{
    for (QTimer *old : {m_delayTimer, m_searchTimer}) {
        if (!old)
            continue;
        old->stop();
        disconnect(old, nullptr, this, nullptr);
        if (old->parent() == this)
            old->deleteLater();
    }
    m_delayTimer = delayTimer;
    m_searchTimer = searchTimer;
    connect(m_delayTimer, &QTimer::timeout, this, [this] { chooseDomain(); });
    connect(m_searchTimer, &QTimer::timeout, this, [this] { applySearchFilters(); });
}

// The driver comes from the settings, the same source Target::fromSettings uses.
bool AccessUsersPage::msSql() const
{
    return m_settings->DBDriver == dtMSSQL;
}

QString AccessUsersPage::typeByHandItem() const
{
    return textOr(285, QStringLiteral("Enter a name..."));
}

QString AccessUsersPage::prompt() const
{
    return textOr(286, QStringLiteral("DOMAIN\\name"));
}

QString AccessUsersPage::ownAccount() const
{
    return m_ownAccount;
}

// The own account is the one read by LoadDomainList; the administrator name is empty when there
// are no settings.
QStringList AccessUsersPage::protectedNames() const
{
    return protectedAccounts(ownAccount(), m_settings ? m_settings->AdminUserName : QString());
}

bool AccessUsersPage::isProtectedEntry(const QString &name) const
{
    return isProtected(name, protectedNames());
}

// The pending main transaction is committed so the read sees the withdrawal; any std::exception
// counts as not holding rights, so the withdrawal then stands as done. The match ignores case.
bool AccessUsersPage::stillHoldsRights(const QString &name)
{
    QStringList fresh;
    try {
        if (m_dm->IsConnected())
            m_dm->CommitTransaction();
        m_dm->GetUserList(fresh, TDriverType(m_settings->DBDriver));
    } catch (const std::exception &) {
        return false;
    }
    return contains(fresh, name);
}

// A reference into the data module, so appends and removals here change the list the module holds.
QStringList &AccessUsersPage::existingUsers() const
{
    return m_dm->OSAuthUserList();
}

bool AccessUsersPage::lookupPending() const
{
    return m_lookup->pending();
}

// Filters and search texts are cleared before loading, so both lists are filled unfiltered.
void AccessUsersPage::pageActivated()
{
    WaitCursor wait;
    m_usrFilter.clear();
    m_exFilter.clear();
    m_usrFindEdit->clearSearch();
    m_exFindEdit->clearSearch();
    LoadDomainList();
}

// The own account is refreshed first, so fillUserList marks the current protected entries in red.
void AccessUsersPage::LoadDomainList()
{
    const DirectoryService &directory = *m_lookup->directory();
    m_ownAccount = directory.currentAccount();
    // 1. The items; 2. typing by hand chosen.
    {
        // With signals blocked, refilling the box starts neither the delay timer nor a choice; the
        // last item, type-by-hand, is then chosen directly, so the page always opens in typing
        // mode.
        const QSignalBlocker block(DomainCombo);
        DomainCombo->clear();
        DomainCombo->addItems(domainItems(directory.GetLogonDomain(), msSql(), typeByHandItem()));
        DomainCombo->setCurrentIndex(DomainCombo->count() - 1);
    }
    m_delayTimer->stop();
    chooseDomain();
    // 3. The existing users read again.
    QStringList &existing = existingUsers();
    existing.clear();
    try {
        // A fresh read: what the main transaction holds is committed first.
        if (m_dm->IsConnected())
            m_dm->CommitTransaction();
        m_dm->GetUserList(existing, TDriverType(m_settings->DBDriver));
    } catch (const EZubDBError &e) {
        showDatabaseError(e);
    } catch (const DbException &e) {
        // A DbException is turned into an EZubDBError with its message, kind and native code, so
        // both kinds reach the same error box.
        showDatabaseError(EZubDBError(e.message(), e.kind(), e.nativeCode()));
    }
    // The name list is recoloured after the reread, since its green entries depend on the existing
    // users.
    fillUserList();
    colourNameList();
    updateAddButton();
}

// The text, not the index, is checked so a typed domain is browsed too; the separator, the
// type-by-hand item or empty text switch to typing.
void AccessUsersPage::chooseDomain()
{
    const QString text = DomainCombo->currentText();
    if (isDomainChoice(text, typeByHandItem()))
        browse(text);
    else
        typeByHand();
    updateAddButton();
}

// m_domain is set before the request, so only this domain's reply is accepted; the old names are
// cleared so they do not show while the lookup is pending.
void AccessUsersPage::browse(const QString &domain)
{
    NameEdit->hide();
    NameList->show();
    m_usrFindEdit->show();
    usrListLabel()->setText(textOr(281, QStringLiteral("Username:")));
    FormTranslator::setTag(usrListLabel(), 281);
    m_domain = domain;
    m_usrList.clear();
    NameList->clear();
    m_lookup->requestNames(domain, msSql());
    NameList->setFocus();
}

// Cancelling the lookup and clearing m_domain enter typed mode, which updateAddButton and
// AddClientBtnClick test; the box is reset under a blocker so the change does not restart the
// delay timer.
void AccessUsersPage::typeByHand()
{
    m_lookup->cancel();
    m_domain.clear();
    {
        const QSignalBlocker block(DomainCombo);
        DomainCombo->setCurrentIndex(DomainCombo->count() - 1);
    }
    NameEdit->show();
    NameList->hide();
    m_usrFindEdit->hide();
    usrListLabel()->setText(textOr(287, QStringLiteral("User or group name:")));
    FormTranslator::setTag(usrListLabel(), 287);
    NameEdit->setPlaceholderText(prompt());
    NameEdit->setFocus();
}

// Replies for another domain, or any reply while typing by hand (m_domain empty), are dropped.
void AccessUsersPage::namesArrived(const QString &domain, const QString &groups, const QString &users)
{
    if (domain != m_domain)
        return;
    m_usrList = AccessUsersRules::domainNames(groups, users, msSql());
    fillNameList();
    NameList->setFocus();
    updateAddButton();
}

// Always refilled from the full m_usrList with the current filter; the first row is made current
// so Add has a target.
void AccessUsersPage::fillNameList()
{
    NameList->clear();
    NameList->addItems(filtered(m_usrList, m_usrFilter));
    colourNameList();
    if (NameList->count() > 0)
        NameList->setCurrentRow(0);
    m_usrFindEdit->setHasResults(NameList->count() > 0);
}

// An entry turns green when its qualified name is among the existing users, ignoring case: "CORP"
// with "alice" matches "corp\ALICE".
void AccessUsersPage::colourNameList()
{
    const QStringList &existing = existingUsers();
    for (int i = 0; i < NameList->count(); ++i) {
        QListWidgetItem *item = NameList->item(i);
        const bool granted = contains(existing, qualified(m_domain, item->text()));
        item->setForeground(granted ? QBrush(Qt::darkGreen) : QBrush());
    }
}

// Protected entries show in red; updateDelButton keeps Remove disabled for them.
void AccessUsersPage::appendUserItem(const QString &name)
{
    auto *item = new QListWidgetItem(name, UserList);
    if (isProtectedEntry(name))
        item->setForeground(QBrush(Qt::red));
}

// Only the filtered entries are shown; the data module's list stays whole.
void AccessUsersPage::fillUserList()
{
    UserList->clear();
    for (const QString &name : filtered(existingUsers(), m_exFilter))
        appendUserItem(name);
    if (UserList->count() > 0)
        UserList->setCurrentRow(0);
    m_exFindEdit->setHasResults(UserList->count() > 0);
    updateDelButton();
}

// Only a filter that changed refills its list, so a timeout with no change keeps the current
// selection.
void AccessUsersPage::applySearchFilters()
{
    WaitCursor wait;
    if (m_usrFindEdit->Text() != m_usrFilter) {
        m_usrFilter = m_usrFindEdit->Text();
        fillNameList();
        updateAddButton();
    }
    if (m_exFindEdit->Text() != m_exFilter) {
        m_exFilter = m_exFindEdit->Text();
        fillUserList();
    }
}

// Typed mode checks the edit's text; browsing checks only the current row, though Add then takes
// every selected row.
void AccessUsersPage::updateAddButton()
{
    bool enabled = false;
    if (m_domain.isEmpty()) {
        enabled = canAddTyped(NameEdit->text(), prompt(), msSql(), existingUsers());
    } else {
        const QListWidgetItem *current = NameList->currentItem();
        enabled = canAddBrowsed(m_domain, current ? current->text() : QString(), existingUsers());
    }
    AddClientBtn->setEnabled(enabled);
}

void AccessUsersPage::updateDelButton()
{
    const QListWidgetItem *current = UserList->currentItem();
    // The current item must also be selected, since a current row can remain after the selection
    // is cleared.
    DelClientBtn->setEnabled(current && current->isSelected() && !isProtectedEntry(current->text()));
}

// Typed text becomes an account through typedAccount, so on SQL Server "bob" becomes BUILTIN's;
// while browsing, every selected row is qualified with the domain.
void AccessUsersPage::AddClientBtnClick()
{
    QStringList names;
    if (m_domain.isEmpty()) {
        const QString text = NameEdit->text();
        if (text.isEmpty() || text == prompt())
            return;
        names << typedAccount(text, msSql());
    } else {
        for (int i = 0; i < NameList->count(); ++i) {
            if (NameList->item(i)->isSelected())
                names << qualified(m_domain, NameList->item(i)->text());
        }
    }
    const AccessUsersActions::Target target = AccessUsersActions::Target::fromSettings(*m_settings);
    QStringList &existing = existingUsers();
    // Names already present are skipped, so granted names do nothing; a failure is shown and the
    // remaining names are still tried.
    for (const QString &name : std::as_const(names)) {
        if (contains(existing, name))
            continue;
        QString failure;
        {
            WaitCursor wait;
            failure = m_actions.grant(target, name);
        }
        if (!failure.isEmpty()) {
            showMessage(failure);
            continue;
        }
        existing.append(name);
        // With a filter in force the list is refilled without it, so the
        // new entry shows.
        if (!m_exFilter.isEmpty())
            m_exFindEdit->clearSearch();
        else
            appendUserItem(name);
    }
    // Recoloured so new grants turn green, and Add is disabled when the current name now exists.
    colourNameList();
    updateAddButton();
    updateDelButton();
}

// Rows are collected from the bottom up, so taking a row never shifts the rows still to be
// removed: with rows 1 and 3 selected, 3 goes first and row 1 is still valid.
void AccessUsersPage::DelClientBtnClick()
{
    QList<int> rows;
    for (int i = UserList->count() - 1; i >= 0; --i) {
        if (UserList->item(i)->isSelected())
            rows << i;
    }
    const AccessUsersActions::Target target = AccessUsersActions::Target::fromSettings(*m_settings);
    // Ends as the last row processed that was removed, the lowest such row given the descending
    // order.
    int removedRow = -1;
    for (int row : std::as_const(rows)) {
        const QString name = UserList->item(row)->text();
        // Protected entries are skipped without a message.
        if (isProtectedEntry(name))
            continue;
        QString failure;
        {
            WaitCursor wait;
            failure = m_actions.withdraw(target, name);
            // What the server says now, not what the statements returned:
            // rights granted otherwise than through the clients' role stay.
            if (failure.isEmpty() && stillHoldsRights(name))
                failure = formatText(textOr(812, QStringLiteral("%s still holds rights on the databases after the "
                                                                "withdrawal (rights granted otherwise than through "
                                                                "the clients' role stay); the entry is kept.")),
                                     {name});
        }
        if (!failure.isEmpty()) {
            showMessage(failure);
            continue;
        }
        // The entry's own text is removed from the data module's list, so both stay in step.
        existingUsers().removeOne(name);
        delete UserList->takeItem(row);
        removedRow = row;
    }
    if (removedRow >= 0) {
        // With rows 2 and 4 removed from five, count is 3 and row 2 becomes current; removing only
        // row 4 of five leaves four rows and row 3 becomes current.
        const int row = rowAfterRemoval(removedRow, UserList->count());
        UserList->clearSelection();
        if (row >= 0)
            UserList->setCurrentRow(row);
    }
    updateAddButton();
    updateDelButton();
    colourNameList();
    // An empty list may come from the filter; its text is cleared so it does not hide the
    // remaining entries.
    if (UserList->count() == 0)
        m_exFindEdit->clearSearch();
}

// Up jumps to the list's last row; Right in the user search adds, as Right in the name list does.
void AccessUsersPage::searchEditKey(TSearchEdit *edit, QListWidget *list, QKeyEvent *e)
{
    if (e->key() == Qt::Key_Up) {
        list->setFocus();
        if (list->count() > 0)
            list->setCurrentRow(list->count() - 1);
    } else if (e->key() == Qt::Key_Right && edit == m_usrFindEdit) {
        AddClientBtnClick();
    }
}

// A printable character typed in the name list replaces the search text and moves focus there;
// Ctrl and Alt combinations stay with the list. Backspace and Delete remove only while Remove is
// enabled; otherwise the key passes on.
bool AccessUsersPage::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (watched == NameList) {
            if (k->key() == Qt::Key_Right) {
                AddClientBtnClick();
                return true;
            }
            const QString typed = k->text();
            const bool printable = !typed.isEmpty() && typed.at(0).isPrint()
                                   && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (printable) {
                m_usrFindEdit->setFocus();
                m_usrFindEdit->setText(typed);
                return true;
            }
        } else if (watched == UserList) {
            if ((k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete) && DelClientBtn->isEnabled()) {
                DelClientBtnClick();
                return true;
            }
        }
    }
    return ClientsPage::eventFilter(watched, e);
}

// Without a box set, database errors are dropped silently.
void AccessUsersPage::showDatabaseError(const EZubDBError &error)
{
    if (m_errorBox)
        m_errorBox(error);
}

// Modal over the page's window, titled with the application's display name.
void AccessUsersPage::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, window());
    box.exec();
}
