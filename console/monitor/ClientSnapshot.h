#pragma once

#include "ClientList.h"
#include "ClientListOrder.h"
#include "ClientRules.h"
#include "ZubExceptions.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// What a read of the registry is compared with: the records of the list when
// the read began (an implicitly shared copy, handed back before the answer)
// and the newest client versions that decide IsOldVer. A load also takes
// the grid's sort, to hand over its list in that order.
struct ClientReadBase
{
    ClientReadBase() = default;
    ClientReadBase(QList<ClientRec> records, const ClientRules::NewestVersions &newest,
                   ClientListOrder::Request order = {})
        : records(std::move(records))
        , newest(newest)
        , order(std::move(order))
    {
    }

    QList<ClientRec> records;
    ClientRules::NewestVersions newest;
    ClientListOrder::Request order;
};

// What one read of the registry brings back: the client rows and the figures
// shown beside them. Read away from the main thread, applied on it; the
// reading side does the work that grows with the list (building the list,
// comparing rows), so that applying costs the main thread little.
struct ClientSnapshot
{
    enum class Kind {
        Load,    // the first read after a connection: master user and push switch too
        Refresh, // rows merged into the list
    };

    Kind kind = Kind::Refresh;
    quint64 ticket = 0; // which request it answers

    // Load only: options.masteruser (-1 when none) and globalcfg = -1.
    bool masterFound = false;
    int masterUser = -1;
    bool globalConfig = false;
    // Load only: every row read, as the new list (IsOldVer computed for
    // `newest`, UIDs indexed), swapped in whole.
    ClientList list;
    ClientRules::NewestVersions newest;
    // Load only: the list's order in the grid's sort when the read began
    // (none when the grid was not sorted).
    ClientListOrder order;

    // Refresh only: the rows that differ from the base (fields a refresh
    // takes, or a UID the base lacks) and the UIDs of the base that were not
    // read again.
    std::vector<ClientRec> rows;
    std::vector<int> gone;
    // False when an error other than a database error stopped the reading:
    // rows not read are not gone, so a refresh keeps their records.
    bool complete = true;

    int clientsCount = 0;
    int connectedCount = 0;
    // The rights check, when it was asked for: whether a client reports a
    // missing database right.
    bool rightsChecked = false;
    bool lacksRights = false;

    // The database error that ended the read (the connection is gone).
    std::optional<EZubDBError> error;
    // Other errors met on the way, as lines for the trace (which belongs to
    // the main thread).
    QStringList traces;
};
