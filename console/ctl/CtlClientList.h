#pragma once

#include "ClientActionTarget.h"

#include <array>

class TAnyDBData;

// The client list of zubvantryctl: every client of the registry read once,
// with the master user and the push switch, as the actions on clients work
// on it. There is no display, so drawing rows does nothing.
class CtlClientList : public ClientActionTarget
{
public:
    // Reads the registry on dm's main connection: master user, newest
    // client versions and every client. Raises EZubDBError.
    void load(TAnyDBData &dm);
    // The master user, the push switch, the defaults for new clients and
    // the newest client versions alone (what a list streamed row by row
    // needs). Raises EZubDBError.
    void loadOptions(TAnyDBData &dm);

    ClientList &list() override { return m_list; }
    const ClientList &list() const override { return m_list; }
    void refillRow(int) override {}
    void refillAll() override {}
    void removeClient(int uid) override;
    void setHeaderDefault(int columnType, bool value) override;
    bool headerDefault(int columnType) const;

    // The clients an operand names: a UID (digits), or a computer name
    // (every client of that computer, letter case ignored).
    QList<int> resolve(const QString &operand) const;

private:
    ClientList m_list;
    std::array<bool, 3> m_defaults{};
};
