#pragma once

#include <QSortFilterProxyModel>

// The client grid's view of the client list: the search text filters on the
// client column (its text anywhere, any letter case), header clicks sort by
// the column's sort value with blanks last, the rights columns never sort.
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

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString m_search;
};
