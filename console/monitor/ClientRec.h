#pragma once

#include <QDateTime>
#include <QString>

namespace AnyDBDataClients {
struct ClientRow;
} // namespace AnyDBDataClients

// One registered client: a row of the registry table "users" with its
// connection row from "cons". The client list owns its records. The fields
// are ordered by size, so that a record of a long list stays small.
struct ClientRec
{
    QString IP;
    QString Domain;
    QString Comp;
    QString User;
    QString Ver;          // version as text ("6.0.39"), empty for 0
    qint64 TimeSaved = 0; // seconds
    double MoneySaved = 0;
    QDateTime LastConnection; // invalid when never connected
    int UID = 0;
    int OS = 0;           // 0 Windows, 1 Mac
    int DrvVer = 0;
    int LastStateInfo = 0; // 1 lacks a database right, 2 its own status
    int Prod = 0;         // 0 the Wordlark client, 1 the third product
    bool Blocked = false;
    bool IsLocal = false;
    bool CanWrite = false;
    bool CanConfig = false;
    bool IsMaster = false;
    bool PrivateActive = false;
    bool Connected = false;
    bool IsOldVer = false;
    bool Found = false;

    // Every field from a row of the client query; IsOldVer and Found are
    // left to the list.
    static ClientRec fromRow(const AnyDBDataClients::ClientRow &row);

    // Whether the fields a refresh takes (address, names, statistics, local
    // flag, driver, state, version and connection) are those of other.
    bool sameRefreshedFields(const ClientRec &other) const;
    // Copies the fields a refresh may change; the rights, the block, the
    // master flag, the OS and the product stay.
    // Returns whether any of them changed.
    bool takeRefreshedFields(const ClientRec &from);
};
Q_DECLARE_TYPEINFO(ClientRec, Q_RELOCATABLE_TYPE);
