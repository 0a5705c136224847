#pragma once

#include "ClientRec.h"
#include "ClientRules.h"

#include <QHash>

#include <vector>

// The in-memory client list: records in load order, found by UID through a
// hash, and the list's state (master user, configuration push, newest client
// versions).
class ClientList
{
public:
    int count() const { return int(m_records.size()); }
    const ClientRec &at(int index) const { return m_records[size_t(index)]; }
    ClientRec &at(int index) { return m_records[size_t(index)]; }

    // The index of the record with this UID; -1 when none (or uid <= 0).
    int indexOfUid(int uid) const;
    ClientRec *findUid(int uid);
    const ClientRec *findUid(int uid) const;

    void append(const ClientRec &rec);
    // Removes the records first..last (inclusive).
    void removeRange(int first, int last);
    void clear();

    int RootUID = -1;
    bool DoGlobalConfig = false;
    ClientRules::NewestVersions newest;

private:
    void rebuildIndex() const;

    std::vector<ClientRec> m_records;
    mutable QHash<int, int> m_index; // UID -> index
    mutable bool m_indexValid = true;
};
