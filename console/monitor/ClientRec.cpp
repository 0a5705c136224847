/*
 * Builds a client record from a row of the client query and merges a later read into an existing
 * record. fromRow turns each flag column into a bool and the numeric version into text.
 * sameRefreshedFields and takeRefreshedFields cover the same twelve fields, so a refresh replaces
 * only those and reports whether any of them changed.
 */
#include "ClientRec.h"

#include "AnyDBDataClients.h"
#include "VersionNumbers.h"

ClientRec ClientRec::fromRow(const AnyDBDataClients::ClientRow &q)
{
    ClientRec r;
    r.UID = q.uid;
    r.IP = q.ip;
    r.Domain = q.domain;
    r.Comp = q.comp;
    r.User = q.user;
    // The stored number is turned into display text here, so Ver is text and every later
    // comparison is a text comparison.
    r.Ver = intToVersionText(q.ver);
    // A flag counts as set only when its column holds -1; 0, 1 or any other value gives false.
    r.Blocked = q.blocked == -1;
    r.IsLocal = q.local == -1;
    r.OS = q.os;
    r.DrvVer = q.drv;
    r.LastStateInfo = q.extrainfo;
    r.Prod = q.prod;
    r.CanWrite = q.canwrite == -1;
    r.CanConfig = q.canconfig == -1;
    r.IsMaster = q.ismaster == -1;
    r.PrivateActive = q.privatefolderactive == -1;
    r.TimeSaved = q.statstime;
    r.MoneySaved = q.statsmoney;
    r.Connected = q.connected == -1;
    r.LastConnection = q.lastcon;
    return r;
}

bool ClientRec::sameRefreshedFields(const ClientRec &o) const
{
    return TimeSaved == o.TimeSaved && MoneySaved == o.MoneySaved && IsLocal == o.IsLocal && DrvVer == o.DrvVer
        && LastStateInfo == o.LastStateInfo && Connected == o.Connected && IP == o.IP && Domain == o.Domain
        && Comp == o.Comp && User == o.User && Ver == o.Ver && LastConnection == o.LastConnection;
}

bool ClientRec::takeRefreshedFields(const ClientRec &from)
{
    // When nothing differs, the record is left untouched and false tells the caller the row needs
    // no update.
    if (sameRefreshedFields(from))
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
