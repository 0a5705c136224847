#pragma once

#include "AnyDBDataClients.h"
#include "DbException.h"

#include <QString>

#include <optional>

class ClientListModel;
class TAnyDBData;

// Load and refresh of the client list from the registry database through the
// data module. Widget-free: the page decides what a database error means
// (the error box after a load, the lost connection after a refresh).
class ClientListSync
{
public:
    enum class Result {
        Ok,
        NotConnected,  // nothing was read
        DatabaseError, // a database error ended the step (lastError())
    };

    ClientListSync(TAnyDBData *dm, ClientListModel *model);

    // The registry options after a connection: the header defaults and the
    // newest client versions. Other errors than database errors propagate.
    Result readRegistryOptions();
    // Clears the list, then reads the master user and every client. A database
    // error stops the load and keeps the records read so far; any other error
    // is traced as "LoadClients -> ".
    Result load();
    // Merges the current rows into the list (records matched by UID and
    // updated in place, new ones added, vanished ones removed). A database
    // error ends the refresh before anything is removed; other errors are
    // traced as "UpdateClients Error -> " and the refresh goes on.
    Result refresh();
    // The rights check: whether a client reports a missing database right.
    // Errors are traced as "CheckClientsState Error -> " and count as none.
    bool clientLacksRights();

    bool connected() const;
    QString lastError() const { return m_lastError ? m_lastError->message() : QString(); }
    // The database error that ended the last step.
    const std::optional<DbException> &lastException() const { return m_lastError; }

private:
    TAnyDBData *m_dm;
    ClientListModel *m_model;
    std::optional<DbException> m_lastError;
};
