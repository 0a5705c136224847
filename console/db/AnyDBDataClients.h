#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class TAnyDBData;

// The data module's statements of the client list: the master user and push
// switch, the registry options read after connecting, the client query, the
// three counters and the client state query of the rights check. They run on
// the module's main query (Query()/Transaction()) and hand out records; a
// database error leaves as EZubDBError. Kept beside the registry statements of
// AnyDBDataRegistry, as free functions over the module so that the module's
// header stays as it is.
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

// One row of the client query (users left-outer-joined with cons), as stored:
// truth values are -1/0, the version an integer (0 none).
struct ClientRow {
    int uid = 0;
    QString ip;
    QString domain;
    QString comp;
    QString user;
    int ver = 0;
    int blocked = 0;
    int local = 0;
    int os = 0;
    int drv = 0;
    int extrainfo = 0;
    int prod = 0;
    int canwrite = 0;
    int canconfig = 0;
    int ismaster = 0;
    int privatefolderactive = 0;
    qint64 statstime = 0;
    double statsmoney = 0;
    int connected = 0;
    QDateTime lastcon; // invalid when NULL
};

// "SELECT masteruser, globalcfg FROM options" (first row). Raises EZubDBError.
MasterOptions ReadMasterOptions(TAnyDBData &dm);

// The options row joined with the master user's name. Raises EZubDBError.
RegistryOptions ReadRegistryOptions(TAnyDBData &dm);

// All clients: users left-outer-joined with cons. onRow is called for each
// row. Commits the main transaction first when it is active. Raises
// EZubDBError; the rows handed out so far stay handed out.
void ReadClients(TAnyDBData &dm, const std::function<void(const ClientRow &row)> &onRow);

// Counters: 0 without an open connection, for an empty result or on any error.
int ClientsCount(TAnyDBData &dm);
int ConnectedCount(TAnyDBData &dm);
int BlockedCount(TAnyDBData &dm);

// Whether any client reports extrainfo = state. Raises EZubDBError.
bool ClientsWithStateExist(TAnyDBData &dm, int state);

} // namespace AnyDBDataClients
