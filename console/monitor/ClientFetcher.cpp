#include "ClientFetcher.h"

#include "AnyDBDataU.h"
#include "ClientListModel.h"
#include "ClientListSync.h"

#include <QThread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// The worker side: a data module of its own, created on the worker thread and
// kept open between reads (opening an encrypted file or a remote attachment
// costs more than a read). It is reopened when the parameters change and
// closed after a database error.
class ClientReader : public QObject
{
public:
    std::shared_ptr<ClientSnapshot> read(ClientSnapshot::Kind kind, const TConnectionTarget &params,
                                         bool checkRights, ClientReadBase base)
    {
        if (m_dm && !(m_params == params))
            m_dm.reset();
        if (!m_dm) {
            try {
                m_dm = std::make_unique<TAnyDBData>();
                m_params = params;
                m_dm->OpenConnectionTarget(params);
            } catch (const EZubDBError &e) {
                m_dm.reset();
                auto s = std::make_shared<ClientSnapshot>();
                s->kind = kind;
                s->error = e;
                return s;
            }
        }
        auto s = std::make_shared<ClientSnapshot>(ClientListSync::read(*m_dm, kind, checkRights, std::move(base)));
        if (s->error)
            m_dm.reset(); // the connection is gone; the next read opens a new one
#ifdef __GLIBC__
        // The rows read and compared were this thread's; its allocator gives
        // the memory they left back to the system instead of keeping it.
        malloc_trim(0);
#endif
        return s;
    }

    void closeConnection() { m_dm.reset(); }

private:
    std::unique_ptr<TAnyDBData> m_dm;
    TConnectionTarget m_params;
};

ClientFetcher::ClientFetcher(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_reader(new ClientReader)
{
    m_thread->setObjectName(QStringLiteral("ClientReader"));
    m_reader->moveToThread(m_thread);
    // The reader and its connection are closed on the worker thread.
    connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    m_thread->start();
}

ClientFetcher::~ClientFetcher()
{
    m_waiting.reset();
    m_thread->quit();
    m_thread->wait();
}

void ClientFetcher::request(ClientSnapshot::Kind kind, const TConnectionTarget &params, bool checkRights)
{
    Request r{kind, params, checkRights, m_nextTicket++};
    // A load starts the list anew: answers to earlier requests are void.
    if (kind == ClientSnapshot::Kind::Load)
        m_validFrom = r.ticket;
    if (!m_running) {
        start(std::move(r));
        return;
    }
    // The new request replaces the waiting one and keeps what it asked for:
    // a load stays a load, a rights check stays asked for.
    if (m_waiting) {
        if (m_waiting->kind == ClientSnapshot::Kind::Load)
            r.kind = ClientSnapshot::Kind::Load;
        r.checkRights = r.checkRights || m_waiting->checkRights;
    }
    m_waiting = std::move(r);
}

void ClientFetcher::invalidate()
{
    if (!m_running)
        return; // the next read sees the change
    m_validFrom = m_nextTicket;
    if (!m_waiting)
        m_waiting = *m_current;
    // A dropped load is read again as a load: a refresh cannot stand in for it.
    if (m_current->kind == ClientSnapshot::Kind::Load)
        m_waiting->kind = ClientSnapshot::Kind::Load;
    m_waiting->ticket = m_nextTicket++;
}

void ClientFetcher::cancel()
{
    m_validFrom = m_nextTicket;
    m_waiting.reset();
    QMetaObject::invokeMethod(m_reader, [reader = m_reader] { reader->closeConnection(); }, Qt::QueuedConnection);
}

void ClientFetcher::start(Request request)
{
    m_running = true;
    m_current = request;
    ClientReader *reader = m_reader;
    // The list as it is now; a load needs the newest versions and the
    // grid's sort, to hand over its list in that order.
    ClientReadBase base;
    if (m_model) {
        base.newest = m_model->newestVersions();
        if (request.kind == ClientSnapshot::Kind::Refresh)
            base.records = m_model->list().records();
        else
            base.order = m_model->orderRequest();
    }
    QMetaObject::invokeMethod(
        m_reader,
        [this, reader, request, base = std::move(base)]() mutable {
            // The read lets go of the base before the answer is posted.
            std::shared_ptr<ClientSnapshot> s =
                reader->read(request.kind, request.params, request.checkRights, std::move(base));
            s->ticket = request.ticket;
            // The fetcher waits for this thread before it goes away; an answer
            // posted after that is dropped with its event.
            QMetaObject::invokeMethod(this, [this, s] { finished(s); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ClientFetcher::finished(std::shared_ptr<ClientSnapshot> snapshot)
{
    m_running = false;
    m_current.reset();
    if (m_waiting) {
        Request next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    }
    if (snapshot->ticket >= m_validFrom)
        Q_EMIT snapshotReady(std::move(snapshot));
}
