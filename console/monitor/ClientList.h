#pragma once

#include "ClientRec.h"
#include "ClientRules.h"

#include <QHash>
#include <QList>

// The in-memory client list: records in load order, found by UID through a
// hash, and the list's state (master user, configuration push, newest client
// versions). The records are implicitly shared: records() hands the worker
// that reads the registry a copy that costs nothing until one side changes.
class ClientList
{
public:
    int count() const { return int(m_records.size()); }
    const ClientRec &at(int index) const { return m_records[index]; }
    ClientRec &at(int index) { return m_records[index]; }
    const QList<ClientRec> &records() const { return m_records; }

    // The index of the record with this UID; -1 when none (or uid <= 0).
    int indexOfUid(int uid) const;
    ClientRec *findUid(int uid);
    const ClientRec *findUid(int uid) const;

    void append(ClientRec rec);
    void reserve(int count);
    // Removes the records first..last (inclusive).
    void removeRange(int first, int last);
    void clear();

    int RootUID = -1;
    bool DoGlobalConfig = false;
    ClientRules::NewestVersions newest;

private:
    void rebuildIndex() const;

    QList<ClientRec> m_records;
    mutable QHash<int, int> m_index; // UID -> index
    mutable bool m_indexValid = true;
};
