/*
 * Builds the client monitor page: a search edit, a remove button, a count group and the client
 * grid over ClientListModel, with a context menu of client actions. Client rows are read on
 * ClientFetcher's thread and come back through applySnapshot, which hands them to ClientListSync.
 * loadClients starts loads; database events and requestRefresh start refreshes. While the refresh
 * guard answers true, refreshes wait on a single retrying timer. Actions on the selection go
 * through ClientActions, whose dialogs come back through the hooks set in the constructor. After
 * each action a read under way is invalidated and the counts and action states are recomputed.
 * Lost connections are reported through a queued databaseErrorDuringRefresh signal.
 */
#include "MonitorPage.h"

#include "AnyDBDataClients.h"
#include "AppIcons.h"
#include "AnyDBDataU.h"
#include "CheckboxQuestion.h"
#include "ClientFetcher.h"
#include "ClientFilterModel.h"
#include "ClientGrid.h"
#include "ClientGridHeader.h"
#include "ClientListModel.h"
#include "ClientListSync.h"
#include "ConsoleSettings.h"
#include "ZubExceptions.h"
#include "FTLanguage.h"
#include "FormTranslator.h"
#include "SearchEdit.h"
#include "Trace.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Fills "%s" and "%d" of a numbered text in order.
QString fill(const QString &format, const QStringList &args)
{
    // Compiled once; only "%s" and "%d" count as placeholders.
    static const QRegularExpression placeholder(QStringLiteral("%[sd]"));
    QString out;
    int last = 0;
    int n = 0;
    auto it = placeholder.globalMatch(format);
    while (it.hasNext()) {
        const auto m = it.next();
        out += format.mid(last, m.capturedStart() - last);
        // Missing arguments become empty and extra ones are ignored. Example: "%d of %d" with
        // {"5"} gives "5 of ".
        out += n < args.size() ? args[n] : QString();
        ++n;
        last = m.capturedEnd();
    }
    // The text after the last placeholder is appended, so a format with no placeholders comes back
    // unchanged.
    return out + format.mid(last);
}

// The delay of the search edit's change event.
constexpr int SearchDelayMs = 300;
// How often a held-off refresh looks whether its guard is off.
constexpr int RefreshRetryMs = 500;

} // namespace

MonitorPage::MonitorPage(TAnyDBData *dm, ConsoleSettings *settings, bool doBlock, QWidget *parent)
    : MonitorPageApi(parent)
    , m_dm(dm)
    , m_settings(settings)
    , m_model(new ClientListModel(this))
{
    m_sync = std::make_unique<ClientListSync>(dm, m_model);
    m_fetcher = new ClientFetcher(this);
    m_fetcher->setList(m_model);
    // Every snapshot the fetcher finishes, load or refresh, arrives in applySnapshot on this
    // object.
    connect(m_fetcher, &ClientFetcher::snapshotReady, this, &MonitorPage::applySnapshot);
    m_actions = std::make_unique<ClientActions>(dm, m_model, doBlock);

    SearchEdit = new TSearchEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setSearchHint(text(66));
    // OnChange fires only after typing pauses for SearchDelayMs, so the filter is not rebuilt on
    // every key.
    SearchEdit->DelaySearch = true;
    SearchEdit->setSearchDelay(SearchDelayMs);

    RemoveAct = new QAction(text(63), this);
    // The tag property carries the same text number the caption was read with.
    RemoveAct->setProperty("tag", 63);
    BlockAct = new QAction(text(61), this);
    BlockAct->setProperty("tag", 61);
    UnblockAct = new QAction(text(62), this);
    UnblockAct->setProperty("tag", 62);
    SetMasterAct = new QAction(text(64), this);
    SetMasterAct->setProperty("tag", 64);
    SetMasterAct->setCheckable(true);
    GlobalCfgAct = new QAction(text(65), this);
    GlobalCfgAct->setProperty("tag", 65);
    GlobalCfgAct->setCheckable(true);
    // Without doBlock, both block actions are hidden from the menu; ClientActions receives the
    // same flag.
    BlockAct->setVisible(doBlock);
    UnblockAct->setVisible(doBlock);

    RemoveBtn = new QPushButton(this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    RemoveBtn->setText(RemoveAct->text());
    RemoveBtn->setIcon(AppIcons::icon(QStringLiteral("BUTTON_ICON_0"), logicalDpiX()));
    // The button triggers RemoveAct, so both run the same handler. The button's enabled state is
    // set separately, because it also depends on m_uiEnabled.
    connect(RemoveBtn, &QPushButton::clicked, RemoveAct, &QAction::trigger);

    InfoGroup = new QGroupBox(text(10), this);
    InfoGroup->setObjectName(QStringLiteral("InfoGroup"));
    FormTranslator::setTag(InfoGroup, 10);
    ClientsLbl = new QLabel(text(12), InfoGroup);
    ClientsLbl->setObjectName(QStringLiteral("ClientsLbl"));
    FormTranslator::setTag(ClientsLbl, 12);
    ClientsCountLabel = new QLabel(InfoGroup);
    ClientsCountLabel->setObjectName(QStringLiteral("ClientsCountLabel"));
    auto *info = new QHBoxLayout(InfoGroup);
    info->addWidget(ClientsLbl);
    info->addWidget(ClientsCountLabel, 1);

    // The grid writes column and sort changes straight into the settings through these pointers.
    m_grid = new ClientGrid(m_model, &settings->columns, &settings->sortColumn, &settings->sortAscending, this);
    m_grid->setObjectName(QStringLiteral("ClientsList"));

    DisconnectedPopup = new QMenu(this);
    DisconnectedPopup->addAction(SetMasterAct);
    DisconnectedPopup->addAction(GlobalCfgAct);
    DisconnectedPopup->addSeparator();
    DisconnectedPopup->addAction(BlockAct);
    DisconnectedPopup->addAction(UnblockAct);
    DisconnectedPopup->addAction(RemoveAct);

    auto *top = new QHBoxLayout;
    top->addWidget(InfoGroup);
    top->addWidget(SearchEdit, 1, Qt::AlignBottom);
    top->addWidget(RemoveBtn, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    connect(SearchEdit, &TSearchEdit::OnChange, this, [this] {
        m_grid->setSearchText(SearchEdit->Text());
        updateSearchState();
    });
    // Refreshes add and remove rows under the filter: the no-results state
    // follows whatever changed the rows, not only typing.
    QAbstractItemModel *shown = m_grid->model();
    connect(shown, &QAbstractItemModel::rowsInserted, this, &MonitorPage::updateSearchState);
    connect(shown, &QAbstractItemModel::rowsRemoved, this, &MonitorPage::updateSearchState);
    connect(shown, &QAbstractItemModel::modelReset, this, &MonitorPage::updateSearchState);
    connect(shown, &QAbstractItemModel::layoutChanged, this, &MonitorPage::updateSearchState);
    // The settings write the newest versions back at close.
    connect(m_model, &ClientListModel::newestVersionsChanged, this, [this](const ClientRules::NewestVersions &v) {
        m_settings->lastAppVer = v.NewAppVer;
        m_settings->lastAppVerMac = v.NewAppVerMac;
        m_settings->lastAppVerKTR = v.NewAppVerKTR;
    });
    // The stored versions seed the model after the write-back connection exists, so any change
    // signal from seeding writes the same values back.
    ClientRules::NewestVersions seeded;
    seeded.NewAppVer = settings->lastAppVer;
    seeded.NewAppVerMac = settings->lastAppVerMac;
    seeded.NewAppVerKTR = settings->lastAppVerKTR;
    m_model->setNewestVersions(seeded);
    connect(RemoveAct, &QAction::triggered, this, &MonitorPage::RemoveActExecute);
    connect(BlockAct, &QAction::triggered, this, &MonitorPage::BlockActExecute);
    connect(UnblockAct, &QAction::triggered, this, &MonitorPage::UnblockActExecute);
    connect(SetMasterAct, &QAction::triggered, this, &MonitorPage::SetMasterActExecute);
    connect(GlobalCfgAct, &QAction::triggered, this, &MonitorPage::GlobalCfgActExecute);
    connect(m_grid, &ClientGrid::rowMenuRequested, this, &MonitorPage::showRowMenu);
    connect(m_grid, &ClientGrid::selectionChangedByUser, this, &MonitorPage::updateActionStates);
    // A right toggled in a cell is written through ClientActions for that client.
    connect(m_model, &ClientListModel::rightToggled, this, [this](int uid, int type, bool value) {
        m_actions->setRight(uid, type, value);
    });
    connect(m_grid->gridHeader(), &ClientGridHeader::defaultToggled, this, [this](int type, bool value) {
        m_actions->setDefaultRight(type, value);
    });
    // The Firebird event; registered by the data module when it opens the
    // registry, so it must be connected before the first connection.
    connect(m_dm, &TAnyDBData::OnEventAlert, this, &MonitorPage::OnDBEvent);
    // Without a refresh timer, a lost event connection is the sign that the
    // server went away: a refresh then meets the error and the main window
    // starts reconnecting.
    connect(m_dm, &TAnyDBData::OnEventsInterrupted, this, [this] {
        Trace::log(QStringLiteral("Events interrupted"));
        requestRefresh(false);
    });

    ClientActions::Hooks hooks;
    hooks.databaseError = [this](const EZubDBError &e) { showDatabaseError(e); };
    hooks.informationBox = [this](int textId, int captionId) {
        showBox(captionId, textId, QMessageBox::Information);
    };
    // Yes makes the caller block instead of remove.
    hooks.askBlockInsteadOfRemove = [this] { return askYesNo(401, 421, QMessageBox::Question); };
    // With the confirmation turned off, the answer is Yes without asking. Otherwise the dialog's
    // check box can turn it off for later calls.
    hooks.confirmGlobalConfig = [this] {
        if (!m_settings->showConfigConfirm)
            return true;
        bool dontShowAgain = false;
        const bool yes = askWithDontShowAgain(401, 449, 205, &dontShowAgain);
        m_settings->showConfigConfirm = !dontShowAgain;
        return yes;
    };
    m_actions->setHooks(std::move(hooks));

    // The action states and counts are set once before the first load.
    updateActionStates();
    updateInformation();
}

MonitorPage::~MonitorPage() = default;

QWidget *MonitorPage::gridWidget() const
{
    return m_grid;
}

QString MonitorPage::text(int id) const
{
    return m_model->text(id);
}

void MonitorPage::showDatabaseError(const EZubDBError &error)
{
    // When an error handler is set, it replaces the message box.
    if (m_errorBox)
        m_errorBox(error);
    else
        QMessageBox::critical(this, text(403), error.message());
}

void MonitorPage::showSyncError()
{
    // Nothing is shown when the sync recorded no exception.
    if (m_sync->lastException())
        showDatabaseError(*m_sync->lastException());
}

bool MonitorPage::askYesNo(int captionId, int textId, QMessageBox::Icon icon)
{
    QMessageBox box(icon, text(captionId), text(textId), QMessageBox::Yes | QMessageBox::No, this);
    // Only the Yes button gives true.
    return box.exec() == QMessageBox::Yes;
}

void MonitorPage::showBox(int captionId, int textId, QMessageBox::Icon icon)
{
    QMessageBox box(icon, text(captionId), text(textId), QMessageBox::Ok, this);
    box.exec();
}

bool MonitorPage::askWithDontShowAgain(int captionId, int textId, int checkTextId, bool *dontShowAgain)
{
    return askWithCheckbox(this, text(captionId), text(textId), TFTLanguage::instance().GetCaption(checkTextId, {}),
                           dontShowAgain);
}

void MonitorPage::loadClients()
{
    // An options error is shown, but the load goes on.
    if (m_sync->readRegistryOptions() == ClientListSync::Result::DatabaseError)
        showSyncError();
    m_grid->setSearchText(QString());
    m_grid->setSearchText(SearchEdit->Text()); // the filter stays in force
    // The old rows go at once. If there is no connection, the list stays empty and
    // updateInformation shows zero counts.
    m_model->clearClients();
    if (!m_sync->connected()) {
        updateInformation();
        updateActionStates();
        return;
    }
    // The rows are read on the fetcher's thread and shown in one insertion.
    m_fetcher->request(ClientSnapshot::Kind::Load, m_dm->ConnectionTarget(), false);
    updateActionStates();
}

void MonitorPage::requestRefresh(bool checkRights)
{
    // A held-off refresh is dropped here. Retries come from OnDBEvent and applySnapshot through
    // refreshWhenUnguarded.
    if (refreshHeldOff())
        return;
    if (!m_sync->connected()) {
        // Without a connection, a report is made only when the main connection was given up;
        // otherwise the request does nothing.
        if (connectionGivenUp())
            reportLostConnection(GivenUpText);
        return;
    }
    // Rights are checked only when the caller asked for it, the warning has not been offered yet,
    // the interface is enabled and the driver is MSSQL.
    m_fetcher->request(ClientSnapshot::Kind::Refresh, m_dm->ConnectionTarget(),
                       checkRights && ShowPermsWarn && m_uiEnabled && rightsRepairAvailable());
}

bool MonitorPage::refreshHeldOff() const
{
    // With no guard set, refreshes are never held off.
    return m_refreshGuard && m_refreshGuard();
}

void MonitorPage::refreshWhenUnguarded()
{
    // The pending flag keeps at most one timer running, so several events during a guard lead to
    // one refresh.
    if (m_refreshRetryPending)
        return;
    m_refreshRetryPending = true;
    QTimer::singleShot(RefreshRetryMs, this, [this] {
        m_refreshRetryPending = false;
        // The guard is checked again every RefreshRetryMs (500 ms) until it is off; then a refresh
        // runs without a rights check.
        if (refreshHeldOff())
            refreshWhenUnguarded();
        else
            requestRefresh(false);
    });
}

void MonitorPage::refreshClients()
{
    requestRefresh(true);
}

bool MonitorPage::readsPending() const
{
    return m_fetcher->busy();
}

void MonitorPage::applySnapshot(std::shared_ptr<ClientSnapshot> snapshot)
{
    const bool load = snapshot->kind == ClientSnapshot::Kind::Load;
    // A refresh that was under way when a connection attempt began may
    // describe the old connection.
    if (!load && refreshHeldOff()) {
        refreshWhenUnguarded();
        return;
    }
    // These fields are copied out before the snapshot is moved into the sync.
    const bool rightsChecked = snapshot->rightsChecked;
    const bool lacking = snapshot->lacksRights;
    const int clients = snapshot->clientsCount;
    const int connected = snapshot->connectedCount;
    if (m_sync->apply(std::move(*snapshot)) == ClientListSync::Result::DatabaseError) {
        // A failed load shows the error box. A failed refresh is treated as a lost connection and
        // shows no box.
        if (load) {
            showSyncError();
            updateInformation();
        } else {
            // The connection is gone: the main window disables the interface
            // and starts reconnecting; the list stays until the next load.
            reportLostConnection(m_sync->lastError());
        }
        updateActionStates();
        return;
    }
    // The counts come from the snapshot, without another database query.
    showCounts(clients, connected);
    updateActionStates();
    // The rights question can come only after a refresh that asked for the check.
    if (rightsChecked)
        CheckClientsState(lacking);
}

void MonitorPage::OnDBEvent(QObject *source, const QString &eventName)
{
    Q_UNUSED(source);
    Trace::log(QStringLiteral("Event fired: ") + eventName);
    // Exceptions are traced and do not leave the event handler.
    try {
        if (refreshHeldOff())
            refreshWhenUnguarded();
        else
            requestRefresh(false);
    } catch (const std::exception &e) {
        Trace::log(QStringLiteral("OnDBEvent Error: ") + QString::fromUtf8(e.what()));
    }
}

void MonitorPage::clearClients()
{
    m_grid->setSearchText(QString()); // the filter is off until the next search
    // An emptied list should not look like a search with no results.
    SearchEdit->setHasResults(true);
    // Cancelling first keeps a read under way from filling the list again.
    m_fetcher->cancel();
    m_model->clearClients();
    updateActionStates();
}

void MonitorPage::setUiEnabled(bool enabled)
{
    m_uiEnabled = enabled;
    SearchEdit->setEnabled(enabled);
    m_grid->setEnabled(enabled);
    // The button needs both the enabled interface and an enabled RemoveAct; the actions themselves
    // are not disabled here.
    RemoveBtn->setEnabled(enabled && RemoveAct->isEnabled());
    updateInformation();
}

bool MonitorPage::rightsRepairAvailable() const
{
    // Rights repair is offered only for the MSSQL driver.
    return m_dm->DBDriverType() == dtMSSQL;
}

void MonitorPage::CheckClientsState(bool lacking)
{
    if (!ShowPermsWarn || !m_uiEnabled || !rightsRepairAvailable())
        return;
    // The question comes only when rights are lacking or the empty-identity-key callback answers
    // true.
    if (!lacking && !(m_emptyIdentityKey && m_emptyIdentityKey()))
        return;
    // The flag is cleared before asking, so declining also prevents any later question in this
    // run.
    ShowPermsWarn = false; // offered once per run
    if (!askYesNo(402, 463, QMessageBox::Warning))
        return;
    // With no repair callback set, ok is false and the error box is shown.
    const bool ok = m_rightsRepair && m_rightsRepair();
    if (ok)
        showBox(400, 464, QMessageBox::Information);
    else
        showBox(403, 465, QMessageBox::Critical);
}

void MonitorPage::updateInformation()
{
    // Counts are queried only with the interface enabled and connected; otherwise both show 0.
    const bool counting = m_uiEnabled && m_sync->connected();
    if (!counting) {
        showCounts(0, 0);
        if (m_uiEnabled && connectionGivenUp())
            reportLostConnection(GivenUpText);
        return;
    }
    int clients = 0;
    int connected = 0;
    try {
        // Both counts are queried synchronously on this thread through the data module.
        clients = AnyDBDataClients::ClientsCount(*m_dm);
        connected = AnyDBDataClients::ConnectedCount(*m_dm);
    } catch (const std::exception &e) {
        // The connection failed under the counts (a server that went away
        // or stopped answering): the counts stay, and the main window takes
        // the lost-connection path as after a failed refresh.
        reportLostConnection(QString::fromUtf8(e.what()));
        // Only std::exception is caught here; the label keeps its previous figures.
        return;
    }
    showCounts(clients, connected);
}

// The trace line when the silence watch gave the main connection up.
const QString MonitorPage::GivenUpText = QStringLiteral("The connection to the database server was given up");

bool MonitorPage::connectionGivenUp() const
{
    // A server that stopped answering: the silence watch gave the main
    // connection up under the window.
    return m_dm->Database() && m_dm->Database()->interrupted();
}

void MonitorPage::reportLostConnection(const QString &message)
{
    // Queued, so that the work under way finishes before the connection
    // goes away.
    QMetaObject::invokeMethod(
        this, [this, message] { Q_EMIT databaseErrorDuringRefresh(message); }, Qt::QueuedConnection);
}

void MonitorPage::showCounts(int clients, int connected)
{
    const int before = m_clientsCount;
    // Example: 7 clients and 3 connected with the interface enabled fill text 55 with "7" and "3".
    // With the interface disabled, both become "0", and the signal fires if the count was 7
    // before.
    m_clientsCount = m_uiEnabled ? clients : 0;
    m_connectedCount = m_uiEnabled ? connected : 0;
    ClientsCountLabel->setText(
        fill(text(55), {QString::number(m_clientsCount), QString::number(m_connectedCount)}));
    // Only a change in the client count is signalled, not a change in the connected count.
    if (before != m_clientsCount)
        Q_EMIT clientCountChanged(m_clientsCount);
}

void MonitorPage::updateSearchState()
{
    // The edit shows the no-results state exactly when the grid reports none.
    SearchEdit->setHasResults(!m_grid->noResults());
}

ClientRules::NewestVersions MonitorPage::newestVersions() const
{
    return m_model->newestVersions();
}

void MonitorPage::setNewestVersions(const ClientRules::NewestVersions &newest)
{
    m_model->setNewestVersions(newest);
}

void MonitorPage::setNewAppVer(int version)
{
    // Only NewAppVer changes; the Mac and KTR versions are written back as they were.
    ClientRules::NewestVersions newest = m_model->newestVersions();
    newest.NewAppVer = version;
    m_model->setNewestVersions(newest);
}

QStringList MonitorPage::outdatedConnectedClients() const
{
    return m_model->connectedOutdatedNames();
}

void MonitorPage::updateActionStates()
{
    const QList<int> uids = m_grid->selectedUids();
    // The states depend on the selected uids and the lowest one among them.
    const ClientActions::States s = m_actions->states(uids, m_grid->lowestSelectedUid());
    RemoveAct->setEnabled(s.remove);
    RemoveBtn->setEnabled(s.remove && m_uiEnabled);
    BlockAct->setEnabled(s.block);
    UnblockAct->setEnabled(s.unblock);
    // SetMasterAct is always enabled; only its check mark follows the selection.
    SetMasterAct->setEnabled(true);
    SetMasterAct->setChecked(s.masterChecked);
    GlobalCfgAct->setChecked(s.globalConfigChecked);
    GlobalCfgAct->setEnabled(s.globalConfig);
}

void MonitorPage::showRowMenu(const QPoint &globalPos)
{
    // The states are refreshed before the menu opens, so it matches the row just clicked.
    updateActionStates();
    DisconnectedPopup->popup(globalPos);
}

void MonitorPage::RemoveActExecute()
{
    m_actions->remove(m_grid->selectedUids());
    m_fetcher->invalidate(); // a read under way may predate the change
    updateInformation();
    updateActionStates();
}

void MonitorPage::BlockActExecute()
{
    m_actions->block(m_grid->selectedUids());
    m_fetcher->invalidate(); // a read under way may predate the change
    updateInformation();
    updateActionStates();
}

void MonitorPage::UnblockActExecute()
{
    m_actions->unblock(m_grid->selectedUids());
    m_fetcher->invalidate(); // a read under way may predate the change
    updateInformation();
    updateActionStates();
}

void MonitorPage::SetMasterActExecute()
{
    m_actions->setMaster(m_grid->selectedUids());
    m_fetcher->invalidate(); // a read under way may predate the change
    updateInformation();
    updateActionStates();
}

void MonitorPage::GlobalCfgActExecute()
{
    // Only the lowest selected uid is toggled, not the whole selection.
    m_actions->toggleGlobalConfig(m_grid->lowestSelectedUid());
    // The viewport is repainted so the grid redraws after the toggle.
    m_grid->viewport()->update();
    const QModelIndex topLeft = m_grid->model()->index(0, 0);
    // On an empty grid the index is invalid and the current row is left alone.
    if (topLeft.isValid())
        m_grid->setCurrentIndex(topLeft);
    m_grid->setFocus();
    m_fetcher->invalidate(); // a read under way may predate the change
    updateInformation();
    updateActionStates();
}
