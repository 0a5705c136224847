#pragma once

#include "ClientActionTarget.h"
#include "ClientList.h"
#include "ClientListOrder.h"
#include "ClientRules.h"

#include <QAbstractTableModel>
#include <QLocale>

#include <array>

// The client list as a table: one row per record in list order, one column
// per column type (the grid arranges the types into positions). The rights
// columns are check boxes; ticking one does not change the record but asks
// for the change (rightToggled), which the actions carry out and then refill
// the row. The three header check boxes hold the defaults for new clients.
class ClientListModel : public QAbstractTableModel, public ClientActionTarget
{
    Q_OBJECT
public:
    enum Role {
        UidRole = Qt::UserRole + 1, // the record's UID (any column)
        SortRole,                   // the value the column sorts by
    };

    explicit ClientListModel(QObject *parent = nullptr);

    ClientList &list() override { return m_list; }
    const ClientList &list() const override { return m_list; }

    void setTextSource(ClientRules::TextSource text) { m_text = std::move(text); }
    QString text(int id) const { return m_text(id); }
    void setLocale(const QLocale &locale) { m_locale = locale; }
    void setBackendIsMSSQL(bool on);
    // "Now" for the status rule (tests fix it); invalid: the current time.
    void setNow(const QDateTime &now) { m_now = now; }
    // The status rule's "now": the time set by tests, else the current time
    // looked up at most once a second (a sort asks for it per comparison).
    QDateTime now() const;

    // Clear clients: RootUID -1, no configuration push, no records.
    void clearClients();
    // Adds a record (Found set, IsOldVer computed) as a new last row.
    void addClient(ClientRec rec);
    // Adds many records as new last rows in one insertion.
    void addClients(std::vector<ClientRec> recs);
    // Load: replaces the list by one read elsewhere (records, index, master
    // user and push switch) in one model reset. Its records' IsOldVer were
    // computed for the newest versions `newest`; they are computed again
    // when the model's newest versions differ. `order`, when given, is the
    // list's order in a sort (computed where it was read): the grid's proxy
    // sorts the new list by it when it is the proxy's sort.
    void resetClients(ClientList list, const ClientRules::NewestVersions &newest, bool backendIsMSSQL,
                      ClientListOrder order = {});
    // Refresh from the rows that differ from the list: an existing record
    // takes the refreshed fields and its row is redrawn, an unknown UID is
    // added; then the records of the UIDs in `gone` are removed. Returns the
    // number of records removed.
    int applyChanges(std::vector<ClientRec> rows, const std::vector<int> &gone);

    // Refresh in three steps: clear every Found mark; merge each row read
    // (an existing record takes the refreshed fields and its row is redrawn,
    // an unknown UID is added); remove the records left unmarked.
    void beginRefresh();
    void mergeClient(const ClientRec &row);
    // Returns the number of records removed.
    int endRefresh();

    // The row of a UID; -1 when none.
    int rowOfUid(int uid) const { return m_list.indexOfUid(uid); }
    // Redraws the row of a record changed by an action.
    void refillRow(int uid) override;
    void removeClient(int uid) override;
    // Redraws every row (master, push or newest versions changed).
    void refillAll() override;
    // Sets new newest versions and recomputes IsOldVer of every record.
    void setNewestVersions(const ClientRules::NewestVersions &newest);
    const ClientRules::NewestVersions &newestVersions() const { return m_list.newest; }
    // The display names of the connected clients too old for this console.
    QStringList connectedOutdatedNames() const;

    // The defaults for new clients shown in the headers of the rights columns.
    bool headerDefault(int columnType) const;
    void setHeaderDefault(int columnType, bool value) override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The display text of a cell (column type) of a record.
    QString cellText(const ClientRec &rec, int columnType) const;

    // Sorting and filtering without building cell texts or variants (the
    // grid's proxy asks for every comparison). A blank sort value (an empty
    // text, no version, never connected) sorts last; sortLess() orders two
    // non-blank values as the SortRole values would order, texts without
    // regard to letter case.
    bool sortBlank(const ClientRec &rec, int columnType) const;
    bool sortLess(const ClientRec &left, const ClientRec &right, int columnType) const;
    // Whether the display name contains text, in any letter case.
    bool displayNameContains(const ClientRec &rec, const QString &text) const;

    // The grid's sort (its proxy tells it), and that sort as a request to
    // compute a list's order away from the main thread.
    void setViewSort(int columnType, Qt::SortOrder order);
    ClientListOrder::Request orderRequest() const;
    // The order handed over with the list, while the list is as it was
    // handed over and it is the order of this sort; null otherwise.
    const ClientListOrder *presorted(int columnType, Qt::SortOrder order) const
    {
        return m_order.holds(columnType, order, m_list.count()) ? &m_order : nullptr;
    }

Q_SIGNALS:
    // The user ticked or unticked a rights check box of a data row.
    void rightToggled(int uid, int columnType, bool value);
    // The newest known client versions changed.
    void newestVersionsChanged(const ClientRules::NewestVersions &newest);

private:
    void computeOldVersion(ClientRec &rec) const;
    // Redraws the rows at these indexes, one signal per run of neighbours.
    void rowsChanged(std::vector<int> rows);
    QString statusText(const ClientRec &rec) const;
    // What the sort values depend on besides the record.
    ClientListOrder::Context orderContext(int columnType) const;
    // The list changed: the order handed over with it no longer holds.
    void dropOrder() { m_order = ClientListOrder(); }

    ClientList m_list;
    ClientRules::TextSource m_text;
    QLocale m_locale;
    QDateTime m_now;
    mutable QDateTime m_clockNow;
    mutable qint64 m_clockRead = 0;
    bool m_mssql = false;
    std::array<bool, 3> m_headerDefaults{};
    int m_viewSortColumn = -1;
    Qt::SortOrder m_viewSortOrder = Qt::AscendingOrder;
    ClientListOrder m_order;
};
