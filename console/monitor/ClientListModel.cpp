/*
 * Table model over a ClientList: rows are records in list order and columns are column types. Cell
 * texts, check states, colours, hints and sort keys come from ClientRules and ClientListOrder
 * through the current text table. Records arrive by a full reset, by applyChanges with changed and
 * gone rows, or by a mark-and-sweep refresh: beginRefresh, then mergeClient for each row, then
 * endRefresh, which removes whatever stayed unmarked. Each change to a record's content or
 * position calls dropOrder, so a precomputed order is used only while it still matches. IsOldVer
 * is recomputed when a record enters or changes and when the newest versions change.
 */
#include "ClientListModel.h"

#include "ColumnTypes.h"
#include "VersionNumbers.h"

#include <QBrush>
#include <QColor>
#include <QDeadlineTimer>
#include <QFont>
#include <QPalette>

#include <algorithm>

namespace {

bool sameNewest(const ClientRules::NewestVersions &a, const ClientRules::NewestVersions &b)
{
    // Compares the three newest-version fields; resetClients uses it to skip recomputing every
    // record.
    return a.NewAppVer == b.NewAppVer && a.NewAppVerMac == b.NewAppVerMac && a.NewAppVerKTR == b.NewAppVerKTR;
}

} // namespace

ClientListModel::ClientListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_text(ClientRules::translatorTexts())
{
}

void ClientListModel::setBackendIsMSSQL(bool on)
{
    // Red rows depend on the backend flag, so a real change redraws every row.
    if (m_mssql == on)
        return;
    m_mssql = on;
    refillAll();
}

void ClientListModel::clearClients()
{
    beginResetModel();
    m_list.clear();
    dropOrder();
    endResetModel();
}

void ClientListModel::computeOldVersion(ClientRec &rec) const
{
    rec.IsOldVer = ClientRules::isOldVersion(rec, m_list.newest);
}

void ClientListModel::addClient(ClientRec rec)
{
    // Found is set so that a following endRefresh keeps the new record.
    rec.Found = true;
    computeOldVersion(rec);
    const int row = m_list.count();
    beginInsertRows(QModelIndex(), row, row);
    dropOrder();
    m_list.append(rec);
    endInsertRows();
}

void ClientListModel::addClients(std::vector<ClientRec> recs)
{
    // Returns before beginInsertRows, whose range first..first-1 would be empty.
    if (recs.empty())
        return;
    const int first = m_list.count();
    beginInsertRows(QModelIndex(), first, first + int(recs.size()) - 1);
    dropOrder();
    for (ClientRec &rec : recs) {
        rec.Found = true;
        computeOldVersion(rec);
        m_list.append(rec);
    }
    endInsertRows();
}

void ClientListModel::resetClients(ClientList list, const ClientRules::NewestVersions &newest, bool backendIsMSSQL,
                                   ClientListOrder order)
{
    beginResetModel();
    // The model's newest versions are kept over the incoming list's; when the passed ones differ,
    // each IsOldVer is recomputed against the kept ones.
    list.newest = m_list.newest;
    m_list = std::move(list);
    m_mssql = backendIsMSSQL;
    if (!sameNewest(newest, m_list.newest)) {
        for (int i = 0; i < m_list.count(); ++i)
            computeOldVersion(m_list.at(i));
    }
    // The order counts only when it is the grid's sort as it is now (the
    // user may have sorted by another column while the list was read) and
    // its texts are the current ones; the proxy then sorts on the reset by
    // ranks instead of comparing records.
    m_order = order.covers(m_viewSortColumn, m_viewSortOrder, m_list.count(), m_text) ? std::move(order)
                                                                                      : ClientListOrder();
    endResetModel();
}

int ClientListModel::applyChanges(std::vector<ClientRec> rows, const std::vector<int> &gone)
{
    // Known UIDs are updated in place, unknown ones appended in one batch, and UIDs in gone
    // removed; gone UIDs not in the list are ignored. Returns the number of rows removed.
    std::vector<int> changed;
    std::vector<ClientRec> added;
    for (ClientRec &row : rows) {
        const int i = m_list.indexOfUid(row.UID);
        if (i < 0) {
            added.push_back(std::move(row));
            continue;
        }
        ClientRec &rec = m_list.at(i);
        rec.Found = true;
        // Only records whose fields actually changed are re-judged and redrawn.
        if (rec.takeRefreshedFields(row)) {
            computeOldVersion(rec);
            changed.push_back(i);
        }
    }
    // Added rows drop the order inside addClients.
    if (!changed.empty() || !gone.empty())
        dropOrder();
    rowsChanged(std::move(changed));
    addClients(std::move(added));

    // The indexes first, then the runs from the end, so that each index
    // still names its record when its run is removed.
    std::vector<int> removed;
    for (int uid : gone) {
        const int i = m_list.indexOfUid(uid);
        if (i >= 0)
            removed.push_back(i);
    }
    std::sort(removed.begin(), removed.end());
    // Example: positions [2,3,4,7] are removed as the runs 7..7, then 2..4, so lower positions do
    // not shift before their own run.
    for (size_t end = removed.size(); end > 0;) {
        size_t first = end - 1;
        while (first > 0 && removed[first - 1] == removed[first] - 1)
            --first;
        beginRemoveRows(QModelIndex(), removed[first], removed[end - 1]);
        m_list.removeRange(removed[first], removed[end - 1]);
        endRemoveRows();
        end = first;
    }
    return int(removed.size());
}

void ClientListModel::rowsChanged(std::vector<int> rows)
{
    // Sorted and split into contiguous runs, one dataChanged per run over all columns. Example:
    // [5,2,3] sends 2..3 and then 5..5.
    std::sort(rows.begin(), rows.end());
    for (size_t first = 0; first < rows.size();) {
        size_t last = first;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        Q_EMIT dataChanged(index(rows[first], 0), index(rows[last], ColumnTypes::Count - 1));
        first = last + 1;
    }
}

void ClientListModel::beginRefresh()
{
    // Clears every mark; mergeClient and addClient set it again for each row that is still
    // present.
    for (int i = 0; i < m_list.count(); ++i)
        m_list.at(i).Found = false;
}

void ClientListModel::mergeClient(const ClientRec &row)
{
    const int i = m_list.indexOfUid(row.UID);
    // A UID not yet in the list becomes a new row at the end.
    if (i < 0) {
        addClient(row);
        return;
    }
    ClientRec &rec = m_list.at(i);
    rec.Found = true;
    // Only a row whose fields changed is redrawn (and re-sorted by the view).
    if (!rec.takeRefreshedFields(row))
        return;
    dropOrder();
    computeOldVersion(rec);
    Q_EMIT dataChanged(index(i, 0), index(i, ColumnTypes::Count - 1));
}

int ClientListModel::endRefresh()
{
    // From the end, one contiguous block of unmarked records at a time.
    int removed = 0;
    // Example: Found [T,F,F,T,F] removes 4..4, then 1..2, and returns 3; working from the end
    // keeps lower positions valid.
    int i = m_list.count() - 1;
    while (i >= 0) {
        if (m_list.at(i).Found) {
            --i;
            continue;
        }
        const int last = i;
        while (i > 0 && !m_list.at(i - 1).Found)
            --i;
        beginRemoveRows(QModelIndex(), i, last);
        dropOrder();
        m_list.removeRange(i, last);
        endRemoveRows();
        removed += last - i + 1;
        --i;
    }
    return removed;
}

void ClientListModel::refillRow(int uid)
{
    const int i = m_list.indexOfUid(uid);
    // The order is dropped even when the UID is no longer in the list.
    dropOrder(); // an action changed the record
    if (i >= 0)
        Q_EMIT dataChanged(index(i, 0), index(i, ColumnTypes::Count - 1));
}

void ClientListModel::removeClient(int uid)
{
    const int i = m_list.indexOfUid(uid);
    if (i < 0)
        return;
    beginRemoveRows(QModelIndex(), i, i);
    dropOrder();
    m_list.removeRange(i, i);
    endRemoveRows();
}

void ClientListModel::refillAll()
{
    dropOrder(); // the master, the push switch or the texts changed
    // An empty list emits nothing, since index(-1, …) would be invalid.
    if (m_list.count() > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_list.count() - 1, ColumnTypes::Count - 1));
}

void ClientListModel::setNewestVersions(const ClientRules::NewestVersions &newest)
{
    // Always recomputes and notifies, even when the versions are unchanged.
    m_list.newest = newest;
    for (int i = 0; i < m_list.count(); ++i)
        computeOldVersion(m_list.at(i));
    refillAll();
    Q_EMIT newestVersionsChanged(newest);
}

QStringList ClientListModel::connectedOutdatedNames() const
{
    QStringList names;
    for (int i = 0; i < m_list.count(); ++i) {
        const ClientRec &rec = m_list.at(i);
        if (rec.Connected && ClientRules::isTooOldForConsole(rec))
            names << ClientRules::displayName(rec, isMaster(rec), m_list.DoGlobalConfig, m_text);
    }
    return names;
}

bool ClientListModel::headerDefault(int columnType) const
{
    // False for any column that is not a rights column; the array is indexed by column type.
    return ColumnTypes::isRight(columnType) && m_headerDefaults[size_t(columnType)];
}

void ClientListModel::setHeaderDefault(int columnType, bool value)
{
    if (!ColumnTypes::isRight(columnType))
        return;
    m_headerDefaults[size_t(columnType)] = value;
    // Makes the header repaint that check box from headerData.
    Q_EMIT headerDataChanged(Qt::Horizontal, columnType, columnType);
}

QModelIndex ClientListModel::index(int row, int column, const QModelIndex &parent) const
{
    // Without the base's row and column count calls: the grid's proxy asks
    // for two indexes per comparison when it sorts.
    if (parent.isValid() || row < 0 || column < 0 || row >= m_list.count() || column >= ColumnTypes::Count)
        return QModelIndex();
    return createIndex(row, column);
}

int ClientListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_list.count();
}

int ClientListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnTypes::Count;
}

QString ClientListModel::cellText(const ClientRec &rec, int columnType) const
{
    switch (columnType) {
    case ColumnTypes::IP:
        return rec.IP;
    case ColumnTypes::Client:
        return ClientRules::displayName(rec, isMaster(rec), m_list.DoGlobalConfig, m_text);
    case ColumnTypes::Version:
        return ClientRules::versionText(rec, m_text);
    case ColumnTypes::TimeSaved:
        return ClientRules::timeSavedText(rec.TimeSaved);
    case ColumnTypes::MoneySaved:
        return ClientRules::moneySavedText(rec.MoneySaved, m_locale);
    case ColumnTypes::Status:
        return statusText(rec);
    case ColumnTypes::LastConnected:
        return ClientRules::lastConnectedText(rec.LastConnection, m_locale, m_text);
    case ColumnTypes::ClientKey:
        return QString::number(rec.UID);
    default:
        return QString();
    }
}

QDateTime ClientListModel::now() const
{
    // A set m_now fixes the time. Otherwise the wall clock is reread at most once every 1000 ms,
    // so the many calls of one sort or repaint share a single reading.
    if (m_now.isValid())
        return m_now;
    const qint64 ms = QDeadlineTimer::current().deadline();
    if (!m_clockNow.isValid() || ms - m_clockRead >= 1000) {
        m_clockNow = QDateTime::currentDateTime();
        m_clockRead = ms;
    }
    return m_clockNow;
}

QString ClientListModel::statusText(const ClientRec &rec) const
{
    return m_text(ClientRules::statusTextId(rec, now()));
}

ClientListOrder::Context ClientListModel::orderContext(int columnType) const
{
    // Only the Status column gets the current time; other columns get an invalid QDateTime.
    return ClientListOrder::Context{&m_text, m_list.RootUID, m_list.DoGlobalConfig,
                                    columnType == ColumnTypes::Status ? now() : QDateTime()};
}

bool ClientListModel::sortBlank(const ClientRec &rec, int columnType) const
{
    return ClientListOrder::blank(rec, columnType, orderContext(columnType));
}

bool ClientListModel::sortLess(const ClientRec &left, const ClientRec &right, int columnType) const
{
    return ClientListOrder::less(left, right, columnType, orderContext(columnType));
}

bool ClientListModel::displayNameContains(const ClientRec &rec, const QString &text) const
{
    // Writes the display name into a local buffer and matches the text anywhere in it, ignoring
    // case.
    ClientListOrder::NameBuffer buf;
    ClientListOrder::writeName(rec, buf, true, orderContext(ColumnTypes::Client));
    return QStringView(buf.constData(), buf.size()).contains(text, Qt::CaseInsensitive);
}

void ClientListModel::setViewSort(int columnType, Qt::SortOrder order)
{
    m_viewSortColumn = columnType;
    m_viewSortOrder = order;
}

ClientListOrder::Request ClientListModel::orderRequest() const
{
    ClientListOrder::Request r;
    r.column = m_viewSortColumn;
    r.order = m_viewSortOrder;
    // Texts and time are copied only when a column is sorted (column >= 0).
    if (r.column >= 0) {
        r.text = ClientListOrder::copyTexts(m_text);
        r.now = now();
    }
    return r;
}

QVariant ClientListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty value rather than reading out of range.
    if (!index.isValid() || index.row() >= m_list.count())
        return QVariant();
    const ClientRec &rec = m_list.at(index.row());
    const int type = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Rights columns show only a check state and no text.
        return ColumnTypes::isRight(type) ? QVariant() : QVariant(cellText(rec, type));
    case Qt::CheckStateRole:
        if (type == ColumnTypes::Write)
            return rec.CanWrite ? Qt::Checked : Qt::Unchecked;
        if (type == ColumnTypes::Config)
            return rec.CanConfig ? Qt::Checked : Qt::Unchecked;
        if (type == ColumnTypes::Private)
            return rec.PrivateActive ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ForegroundRole:
        // Red takes precedence over the master's green.
        if (ClientRules::isRedRow(rec, m_mssql))
            return QBrush(Qt::red);
        if (isMaster(rec) && m_list.DoGlobalConfig)
            return QBrush(QColor(0, 128, 0)); // green
        return QVariant();                    // the window text colour
    case Qt::FontRole:
        if (isMaster(rec)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::ToolTipRole:
        return ClientRules::cellHint(rec, type, isMaster(rec), m_list.DoGlobalConfig, m_mssql, m_text);
    case UidRole:
        return rec.UID;
    // Numeric columns sort by value, with an empty version or an invalid last connection giving a
    // null value; the other columns sort by their display text.
    case SortRole:
        switch (type) {
        case ColumnTypes::TimeSaved:
            return rec.TimeSaved;
        case ColumnTypes::MoneySaved:
            return rec.MoneySaved;
        case ColumnTypes::LastConnected:
            return rec.LastConnection.isValid() ? QVariant(rec.LastConnection) : QVariant();
        case ColumnTypes::Version:
            return rec.Ver.isEmpty() ? QVariant() : QVariant(versionToInt(rec.Ver));
        case ColumnTypes::ClientKey:
            return rec.UID;
        default:
            return cellText(rec, type);
        }
    default:
        return QVariant();
    }
}

QVariant ClientListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Other orientations and out-of-range sections go to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnTypes::Count)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: {
        const int id = ClientRules::headerTextId(section);
        // A negative text id means the column has no caption or hint.
        return id < 0 ? QString() : m_text(id);
    }
    case Qt::ToolTipRole: {
        const int id = ClientRules::headerHintTextId(section);
        return id < 0 ? QVariant() : QVariant(m_text(id));
    }
    case Qt::CheckStateRole:
        if (ColumnTypes::isRight(section))
            return headerDefault(section) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags ClientListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (ColumnTypes::isRight(index.column()))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ClientListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only check state changes on rights cells within the list are accepted.
    if (role != Qt::CheckStateRole || !index.isValid() || !ColumnTypes::isRight(index.column())
        || index.row() >= m_list.count())
        return false;
    const int uid = std::as_const(m_list).at(index.row()).UID;
    const bool ticked = value.toInt() == Qt::Checked;
    // The record changes only when the action succeeds; the row is redrawn
    // either way so that a refused change shows the old state again.
    Q_EMIT rightToggled(uid, index.column(), ticked);
    refillRow(uid);
    return true;
}
