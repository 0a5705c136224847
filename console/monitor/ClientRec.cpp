#include "ClientRec.h"

#include "DbQuery.h"
#include "VersionNumbers.h"

namespace {

bool truth(const DbQuery &q, const char *name)
{
    return q.asInteger(QLatin1String(name)) == -1;
}

} // namespace

ClientRec ClientRec::fromRow(const DbQuery &q)
{
    ClientRec r;
    r.UID = int(q.asInteger(QStringLiteral("uid")));
    r.IP = q.asString(QStringLiteral("ip"));
    r.Domain = q.asString(QStringLiteral("domain"));
    r.Comp = q.asString(QStringLiteral("comp"));
    r.User = q.asString(QStringLiteral("user"));
    r.Ver = intToVersionText(int(q.asInteger(QStringLiteral("ver"))));
    r.Blocked = truth(q, "blocked");
    r.IsLocal = truth(q, "local");
    r.OS = int(q.asInteger(QStringLiteral("os")));
    r.DrvVer = int(q.asInteger(QStringLiteral("drv")));
    r.LastStateInfo = int(q.asInteger(QStringLiteral("extrainfo")));
    r.Prod = int(q.asInteger(QStringLiteral("prod")));
    r.CanWrite = truth(q, "canwrite");
    r.CanConfig = truth(q, "canconfig");
    r.IsMaster = truth(q, "ismaster");
    r.PrivateActive = truth(q, "privatefolderactive");
    r.TimeSaved = q.asInteger(QStringLiteral("statstime"));
    r.MoneySaved = q.asFloat(QStringLiteral("statsmoney"));
    r.Connected = truth(q, "connected");
    if (!q.isNull(QStringLiteral("lastcon")))
        r.LastConnection = q.asDateTime(QStringLiteral("lastcon"));
    return r;
}

bool ClientRec::takeRefreshedFields(const ClientRec &from)
{
    const bool same = IP == from.IP && Domain == from.Domain && Comp == from.Comp && User == from.User
        && TimeSaved == from.TimeSaved && MoneySaved == from.MoneySaved && IsLocal == from.IsLocal
        && DrvVer == from.DrvVer && LastStateInfo == from.LastStateInfo && Ver == from.Ver
        && Connected == from.Connected && LastConnection == from.LastConnection;
    if (same)
        return false;
    IP = from.IP;
    Domain = from.Domain;
    Comp = from.Comp;
    User = from.User;
    TimeSaved = from.TimeSaved;
    MoneySaved = from.MoneySaved;
    IsLocal = from.IsLocal;
    DrvVer = from.DrvVer;
    LastStateInfo = from.LastStateInfo;
    Ver = from.Ver;
    Connected = from.Connected;
    LastConnection = from.LastConnection;
    return true;
}
