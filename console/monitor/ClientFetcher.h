#pragma once

#include "ClientSnapshot.h"
#include "TConnectionTarget.h"

#include <QObject>

#include <memory>
#include <optional>

class ClientListModel;
class ClientReader;
class QThread;

// Reads the client list on a worker thread with a registry connection of its
// own, so that the main thread only merges the rows: the window stays
// responsive with many clients and while a server is slow to answer.
//
// One read runs at a time. A request made while one runs waits; a later
// request replaces a waiting one, except that a waiting load is never
// replaced by a refresh. Answers come back on the owner's thread through
// snapshotReady(), in the order of the requests.
//
// When the list changes under a running read (an action on clients, a
// clear), invalidate() drops that read's answer and reads again, so an old
// answer never brings back a client that was just removed.
//
// A read compares the rows with the list as it was when the read began (an
// implicitly shared copy of the records, let go before the answer comes
// back), so a refresh answers with the rows that changed only.
class ClientFetcher : public QObject
{
    Q_OBJECT
public:
    explicit ClientFetcher(QObject *parent = nullptr);
    // Waits for a running read.
    ~ClientFetcher() override;

    // The list that reads compare with (and whose newest versions decide
    // the outdated marks of a load); without one every row is new.
    void setList(const ClientListModel *model) { m_model = model; }

    // Asks for a read with the parameters of the main connection.
    void request(ClientSnapshot::Kind kind, const TConnectionTarget &params, bool checkRights);
    // Answers to requests made before this call are dropped and read again.
    void invalidate();
    // Forgets a waiting request and drops the answer of a running one, with
    // no new read (the connection is gone or was replaced).
    void cancel();
    // A read runs or waits.
    bool busy() const { return m_running || m_waiting.has_value(); }

Q_SIGNALS:
    void snapshotReady(std::shared_ptr<ClientSnapshot> snapshot);

private:
    struct Request {
        ClientSnapshot::Kind kind;
        TConnectionTarget params;
        bool checkRights;
        quint64 ticket;
    };

    void start(Request request);
    void finished(std::shared_ptr<ClientSnapshot> snapshot);

    const ClientListModel *m_model = nullptr;
    QThread *m_thread;
    ClientReader *m_reader; // lives on m_thread
    bool m_running = false;
    std::optional<Request> m_current;
    std::optional<Request> m_waiting;
    quint64 m_nextTicket = 1;
    quint64 m_validFrom = 0; // answers to lower tickets are dropped
};
