#pragma once

#include "ClientRec.h"
#include "ClientRules.h"

#include <QDateTime>
#include <QList>
#include <QVarLengthArray>

#include <vector>

// The order of the client grid's sort: which records have a blank sort value
// (blanks sort last in either direction), which of two records comes first,
// and the order of a whole list in one sort.
//
// The grid's proxy compares records one by one. A load computes the order of
// its new list where the list is read, away from the main thread, and hands
// it over with the list: the proxy then sorts the new list by comparing
// ranks, not records. Widget-free, no state shared between threads.
class ClientListOrder
{
public:
    // What the sort values depend on besides the record. Only pointed to:
    // the grid's proxy builds one per comparison.
    struct Context {
        const ClientRules::TextSource *text = nullptr; // status texts, the master's suffix
        int rootUid = -1;
        bool doGlobalConfig = false;
        QDateTime now; // the status column's "now"
    };

    // A sort asked for away from the model: the column type (-1: none) and
    // direction, the texts the sort values use (copied, so usable on any
    // thread) and the status column's "now". The master user comes with the
    // list read.
    struct Request {
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        ClientRules::TextSource text;
        QDateTime now;
    };

    // Whether the sort value of rec in a column type is blank.
    static bool blank(const ClientRec &rec, int columnType, const Context &context);
    // Whether left's non-blank sort value orders before right's: texts
    // without regard to letter case, numbers, versions and dates as such.
    static bool less(const ClientRec &left, const ClientRec &right, int columnType, const Context &context);

    // A display name written into a buffer on the stack: "domain\comp\user"
    // and the master's suffix, or only what follows the domain.
    using NameBuffer = QVarLengthArray<QChar, 160>;
    static void writeName(const ClientRec &rec, NameBuffer &buf, bool withDomain, const Context &context);

    // The texts the sort values use (the status texts and the master's
    // suffixes), read once from text: a text source for another thread.
    static ClientRules::TextSource copyTexts(const ClientRules::TextSource &text);

    // No order.
    ClientListOrder() = default;
    // The order of records in the request's sort, as the proxy's stable sort
    // puts them: blanks last, equal values in list order. The master user
    // and the push switch are the list's.
    ClientListOrder(const QList<ClientRec> &records, const Request &request, int rootUid, bool doGlobalConfig);

    // Whether this is the order of a list of count records sorted by column
    // in order, with the sort texts that text gives now.
    bool covers(int column, Qt::SortOrder order, int count, const ClientRules::TextSource &text) const;
    // Whether this is the order of a list of count records sorted by column
    // in order (the proxy asks for every comparison; covers() was checked
    // when the order was taken).
    bool holds(int column, Qt::SortOrder order, int count) const
    {
        return column == m_column && order == m_order && size_t(count) == m_rank.size() && count > 0;
    }
    // Whether the record at row left comes first in this order's direction:
    // the proxy's "less than" (in a descending sort it asks the other way round).
    bool lessThan(int left, int right) const
    {
        return m_order == Qt::AscendingOrder ? m_rank[size_t(left)] < m_rank[size_t(right)]
                                             : m_rank[size_t(left)] > m_rank[size_t(right)];
    }

private:
    int m_column = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    QList<QString> m_texts;  // the sort texts the order was computed with
    std::vector<int> m_rank; // list index -> position in the sorted list
};
