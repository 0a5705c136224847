#pragma once

#include <QDateTime>
#include <QString>

namespace AnyDBDataClients {
struct ClientRow;
} // namespace AnyDBDataClients

// One registered client: a row of the registry table "users" with its
// connection row from "cons". The client list owns its records.
struct ClientRec
{
    int UID = 0;
    QString IP;
    QString Domain;
    QString Comp;
    QString User;
    QString Ver;          // version as text ("6.0.39"), empty for 0
    bool Blocked = false;
    bool IsLocal = false;
    int OS = 0;           // 0 Windows, 1 Mac
    int DrvVer = 0;
    int LastStateInfo = 0; // 1 lacks a database right, 2 its own status
    int Prod = 0;         // 0 the Wordlark client, 1 the third product
    bool CanWrite = false;
    bool CanConfig = false;
    bool IsMaster = false;
    bool PrivateActive = false;
    qint64 TimeSaved = 0; // seconds
    double MoneySaved = 0;
    bool Connected = false;
    QDateTime LastConnection; // invalid when never connected
    bool IsOldVer = false;
    bool Found = false;

    // Every field from a row of the client query; IsOldVer and Found are
    // left to the list.
    static ClientRec fromRow(const AnyDBDataClients::ClientRow &row);

    // Copies the fields a refresh may change (address, names, statistics,
    // local flag, driver, state, version and connection); the rights, the
    // block, the master flag, the OS and the product stay.
    // Returns whether any of them changed.
    bool takeRefreshedFields(const ClientRec &from);
};
