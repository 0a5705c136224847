#pragma once

#include <QBrush>
#include <QPointer>
#include <QSortFilterProxyModel>

class ClientListModel;

// The client grid's view of the client list: the search text filters on the
// client column (its text anywhere, any letter case), header clicks sort by
// the column's sort value with blanks last, the rights columns never sort.
// The row under the mouse is drawn on the hover background.
class ClientFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ClientFilterModel(QObject *parent = nullptr);

    // Empty: the filter is off.
    void setSearchText(const QString &text);
    QString searchText() const { return m_search; }
    bool filterOn() const { return !m_search.isEmpty(); }

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void setSourceModel(QAbstractItemModel *model) override;

    // The row (of this model) under the mouse, -1 for none, and its background.
    void setHoverRow(int row);
    int hoverRow() const { return m_hoverRow; }
    void setHoverBrush(const QBrush &brush) { m_hoverBrush = brush; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void rowChanged(int row);

    // The client list, when it is the source: compared and searched on its
    // records directly.
    QPointer<ClientListModel> m_clients;
    QString m_search;
    int m_hoverRow = -1;
    QBrush m_hoverBrush;
};
