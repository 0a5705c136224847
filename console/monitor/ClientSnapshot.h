#pragma once

#include "ClientRec.h"
#include "ZubExceptions.h"

#include <QStringList>

#include <optional>
#include <vector>

// What one read of the registry brings back: the client rows and the figures
// shown beside them. Read away from the main thread, applied on it.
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

    std::vector<ClientRec> rows;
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
