#pragma once

#include "ClientList.h"
#include "ClientRules.h"

// What the actions on clients change besides the registry: the client list
// and its display. The client list model of the Monitor page is one; a
// program without a display keeps a plain list behind it.
class ClientActionTarget
{
public:
    virtual ~ClientActionTarget() = default;

    virtual ClientList &list() = 0;
    virtual const ClientList &list() const = 0;
    ClientRec *recordByUid(int uid) { return list().findUid(uid); }
    bool isMaster(const ClientRec &rec) const { return ClientRules::isMasterClient(rec, list().RootUID); }

    // The record changed: its row is drawn again.
    virtual void refillRow(int uid) = 0;
    // Every row is drawn again (master user or push changed).
    virtual void refillAll() = 0;
    // The record and its row go.
    virtual void removeClient(int uid) = 0;
    // The stored default of a rights column for new clients.
    virtual void setHeaderDefault(int columnType, bool value) = 0;
};
