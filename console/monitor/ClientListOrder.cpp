/*
 * Ranks client records for the grid's sort. blank() decides which records sort last, and less()
 * compares two non-blank values for a column type. The constructor applies both to a whole list
 * once, so the proxy can compare ranks instead of records. Context supplies what the Client and
 * Status values depend on: the text source, the master UID, the push switch and "now". copyTexts()
 * snapshots the sort texts for another thread, and covers() confirms that the texts an order was
 * built with still match the current source.
 */
#include "ClientListOrder.h"

#include "ColumnTypes.h"
#include "VersionNumbers.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace {

// The texts a sort value can hold: the status texts (statusTextId()) and
// the master's suffixes (48, 49).
constexpr int SortTextIds[] = {41, 42, 43, 44, 46, 52, 48, 49};

// Copies the view's characters straight into the stack buffer, with no intermediate QString.
void appendView(ClientListOrder::NameBuffer &buf, QStringView text)
{
    buf.append(text.data(), text.size());
}

// The text id comes from the status rule at context.now, so the same record can give different
// texts for different "now" values.
QString statusTextOf(const ClientRec &rec, const ClientListOrder::Context &context)
{
    return (*context.text)(ClientRules::statusTextId(rec, context.now));
}

} // namespace

// Without the domain the name starts at the first separator: domain D, comp PC1 and user ann give
// \PC1\ann instead of D\PC1\ann. The master record gets the suffix chosen by the push switch.
void ClientListOrder::writeName(const ClientRec &rec, NameBuffer &buf, bool withDomain, const Context &context)
{
    if (withDomain)
        appendView(buf, rec.Domain);
    buf.append(QLatin1Char('\\'));
    appendView(buf, rec.Comp);
    buf.append(QLatin1Char('\\'));
    appendView(buf, rec.User);
    if (ClientRules::isMasterClient(rec, context.rootUid))
        appendView(buf, (*context.text)(context.doGlobalConfig ? 49 : 48));
}

bool ClientListOrder::blank(const ClientRec &rec, int columnType, const Context &context)
{
    switch (columnType) {
    case ColumnTypes::TimeSaved:
    case ColumnTypes::MoneySaved:
    case ColumnTypes::ClientKey:
        return false;
    case ColumnTypes::LastConnected:
        return !rec.LastConnection.isValid();
    case ColumnTypes::Version:
        return rec.Ver.isEmpty();
    case ColumnTypes::IP:
        return rec.IP.isEmpty();
    case ColumnTypes::Client:
        return false; // the two separators at least
    case ColumnTypes::Status:
        // Blankness here depends on the text source: a record whose status text is empty sorts
        // last.
        return statusTextOf(rec, context).isEmpty();
    default: // the rights columns and the reserved column show no text
        return true;
    }
}

bool ClientListOrder::less(const ClientRec &left, const ClientRec &right, int columnType, const Context &context)
{
    switch (columnType) {
    case ColumnTypes::TimeSaved:
        return left.TimeSaved < right.TimeSaved;
    case ColumnTypes::MoneySaved:
        return left.MoneySaved < right.MoneySaved;
    case ColumnTypes::ClientKey:
        return left.UID < right.UID;
    case ColumnTypes::LastConnected:
        return left.LastConnection < right.LastConnection;
    case ColumnTypes::Version:
        // Versions compare as the integers versionToInt() gives, so they do not compare character
        // by character.
        return versionToInt(left.Ver) < versionToInt(right.Ver);
    case ColumnTypes::IP:
        return QString::compare(left.IP, right.IP, Qt::CaseInsensitive) < 0;
    case ColumnTypes::Client: {
        // The names compared as texts; equal domains leave the rest to compare.
        const bool sameDomain = left.Domain == right.Domain;
        // Both names go into stack buffers; QVarLengthArray moves to the heap only past 160
        // characters.
        NameBuffer l;
        NameBuffer r;
        writeName(left, l, !sameDomain, context);
        writeName(right, r, !sameDomain, context);
        return QStringView(l.constData(), l.size()).compare(QStringView(r.constData(), r.size()), Qt::CaseInsensitive)
            < 0;
    }
    case ColumnTypes::Status:
        return QString::compare(statusTextOf(left, context), statusTextOf(right, context), Qt::CaseInsensitive) < 0;
    // The rights and reserved columns compare every pair as equal, so a stable sort keeps them in
    // list order.
    default:
        return false;
    }
}

ClientRules::TextSource ClientListOrder::copyTexts(const ClientRules::TextSource &text)
{
    // Each listed id is read exactly once. The lambda captures the hash by value, so later changes
    // to the source do not reach it, and an unlisted id yields an empty string.
    QHash<int, QString> texts;
    for (int id : SortTextIds)
        texts.insert(id, text(id));
    return [texts](int id) { return texts.value(id); };
}

ClientListOrder::ClientListOrder(const QList<ClientRec> &records, const Request &request, int rootUid,
                                 bool doGlobalConfig)
    : m_column(request.column)
    , m_order(request.order)
{
    // With no column or no text source, m_rank stays empty, so holds() is false for any count.
    if (request.column < 0 || !request.text)
        return;
    const Context context{&request.text, rootUid, doGlobalConfig, request.now};
    const int n = int(records.size());
    // Blankness is computed once per record rather than once per comparison.
    std::vector<char> blanks(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        blanks[size_t(i)] = blank(records.at(i), request.column, context);
    std::vector<int> sorted(static_cast<size_t>(n));
    std::iota(sorted.begin(), sorted.end(), 0);
    const bool ascending = request.order == Qt::AscendingOrder;
    // Non-blank sorts before blank and two blanks compare equal, so blanks stay at the end in list
    // order in either direction. A descending sort swaps the arguments rather than negating, so
    // equal values also keep list order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        const bool ba = blanks[size_t(a)];
        const bool bb = blanks[size_t(b)];
        if (ba || bb)
            return !ba && bb; // blanks last in either direction
        return ascending ? less(records.at(a), records.at(b), request.column, context)
                         : less(records.at(b), records.at(a), request.column, context);
    });
    // Inverts the permutation from list indexes by position to positions by list index. For
    // example, sorted {2,0,1} gives m_rank {1,2,0}.
    m_rank.resize(size_t(n));
    for (int p = 0; p < n; ++p)
        m_rank[size_t(sorted[size_t(p)])] = p;
    // Stored in SortTextIds order, so that covers() can compare them index by index.
    for (int id : SortTextIds)
        m_texts << request.text(id);
}

bool ClientListOrder::covers(int column, Qt::SortOrder order, int count, const ClientRules::TextSource &text) const
{
    if (!holds(column, order, count) || !text)
        return false;
    // Any text that differs from the one stored means the ranks may disagree with what less()
    // gives now.
    for (size_t i = 0; i < std::size(SortTextIds); ++i) {
        if (text(SortTextIds[i]) != m_texts.value(qsizetype(i)))
            return false;
    }
    return true;
}
