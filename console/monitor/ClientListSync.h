#pragma once

#include "ClientSnapshot.h"
#include "ZubExceptions.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class ClientListModel;
class TAnyDBData;

// Reading the client list from the registry database and bringing it into
// the model. The reading (read()) works on any data module and touches no
// model, so it runs on the fetcher's worker thread with a connection of its
// own; applying a snapshot (apply()) runs on the main thread. Widget-free: the
// page decides what a database error means (the error box after a load, the
// lost connection after a refresh).
class ClientListSync
{
public:
    enum class Result {
        Ok,
        NotConnected,  // nothing was read
        DatabaseError, // a database error ended the step (lastError())
    };

    ClientListSync(TAnyDBData *dm, ClientListModel *model);

    // The registry options after a connection, on the main connection: the
    // header defaults and the newest client versions. Other errors than
    // database errors propagate.
    Result readRegistryOptions();

    // Takes the rows of one read into a snapshot, on the reading side.
    // Load: each row becomes a record of the new list. Refresh: each row is
    // matched by UID with the base; only rows whose refreshed fields differ,
    // or whose UID the base lacks, are kept, and finish() names the UIDs of
    // the base that were not read. Repeated texts (domains, computer and
    // user names, versions) share one string, with each other and with the
    // base.
    class Collector
    {
    public:
        Collector(ClientSnapshot &snapshot, ClientReadBase base);
        void take(ClientRec rec);
        // After the last row: the gone UIDs of a complete refresh, the order
        // of a load's list in the sort the base asks for. Lets go of the
        // base, so that the list is not shared when the answer arrives.
        void finish();

    private:
        QString shared(const QString &text);

        ClientSnapshot &m_snapshot;
        ClientReadBase m_base;
        QHash<int, int> m_baseIndex; // UID -> index in the base
        std::vector<bool> m_seen;
        QSet<QString> m_texts;
    };

    // One read on dm. Load: the master user and push switch, then every
    // client; a database error stops it and keeps the rows read so far.
    // Refresh: every client, compared with the base; a row that cannot be
    // taken is skipped. Both then count the clients and, when asked, run the
    // rights check. Never throws: a database error is returned in the
    // snapshot, other errors as trace lines. The transaction is committed at
    // the end, so no snapshot of the database stays open between reads.
    static ClientSnapshot read(TAnyDBData &dm, ClientSnapshot::Kind kind, bool checkRights, ClientReadBase base);

    // Brings a snapshot into the model. Load: the master user, push switch
    // and the list read, in one model reset. Refresh: the rows handed over
    // are matched by UID and updated in place, new ones added, and the
    // records of gone UIDs removed, but only when the read was complete and
    // met no database error. Returns DatabaseError when the snapshot carries
    // one (lastException()).
    Result apply(ClientSnapshot snapshot);

    bool connected() const;
    QString lastError() const { return m_lastError ? m_lastError->message() : QString(); }
    // The database error that ended the last step.
    const std::optional<EZubDBError> &lastException() const { return m_lastError; }

private:
    TAnyDBData *m_dm;
    ClientListModel *m_model;
    std::optional<EZubDBError> m_lastError;
};
