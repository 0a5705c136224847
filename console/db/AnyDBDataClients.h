#pragma once

#include <QString>

#include <functional>

class DbQuery;
class TAnyDBData;

// The data module's statements of the client list: the master user and push
// switch, the registry options read after connecting, the client query, the
// three counters and the client state query of the rights check. They run on
// the module's main query (Query()/Transaction()); the caller reads the rows
// by column name. Kept beside the registry statements of AnyDBDataRegistry,
// as free functions over the module so that the module's header stays as it is.
namespace AnyDBDataClients {

struct MasterOptions {
    bool found = false;    // the options row exists
    int masterUser = -1;   // options.masteruser, -1 when NULL
    bool globalCfg = false; // options.globalcfg = -1
};

struct RegistryOptions {
    bool found = false;
    bool defWrite = false;
    bool defConfig = false;
    bool defPrivate = false;
    int maxZubVer = -1;
    int maxZubOsxVer = -1;
    int maxKtrVer = -1;
    QString globalUser; // user name of the master user, empty when none
};

// "SELECT masteruser, globalcfg FROM options" (first row). Raises DbException.
MasterOptions ReadMasterOptions(TAnyDBData &dm);

// The options row joined with the master user's name. Raises DbException.
RegistryOptions ReadRegistryOptions(TAnyDBData &dm);

// All clients: users left-outer-joined with cons. onRow is called for each
// row with the query positioned on it. Commits the main transaction first
// when it is active. Raises DbException; the rows handed out so far stay
// handed out.
void ReadClients(TAnyDBData &dm, const std::function<void(const DbQuery &row)> &onRow);

// Counters: 0 without an open connection, for an empty result or on any error.
int ClientsCount(TAnyDBData &dm);
int ConnectedCount(TAnyDBData &dm);
int BlockedCount(TAnyDBData &dm);

// Whether any client reports extrainfo = state. Raises DbException.
bool ClientsWithStateExist(TAnyDBData &dm, int state);

} // namespace AnyDBDataClients
