#include "FirebirdEventListener.h"

#include "FirebirdErrors.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Firebird;

// State shared by the listener, its worker thread and the callback object.
struct FirebirdEventListener::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    bool stopping = false;
    bool lost = false; // the server dropped the connection
    QByteArray delivered;
};

class FirebirdEventListener::Callback : public IEventCallbackImpl<Callback, CheckStatusWrapper>
{
public:
    explicit Callback(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    // The listener is done with this callback's interest (it fired and is
    // released, or is being cancelled): an empty delivery that follows is
    // the library letting go, not a lost connection.
    void disarm()
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_armed = false;
    }

    void addRef() { ++m_refs; }
    int release()
    {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return 1;
    }

    // Runs on a thread of the client library: hand the counts over, nothing else.
    void eventCallbackFunction(unsigned length, const unsigned char *events)
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->stopping)
            return;
        // An empty delivery comes when the interest is cancelled or released
        // (disarmed, or stopping above) or when the server's connection goes
        // away while the interest waits.
        if (length == 0 || !events) {
            if (!m_armed)
                return;
            m_shared->lost = true;
            m_shared->wake.notify_one();
            return;
        }
        m_shared->delivered = QByteArray(reinterpret_cast<const char *>(events), int(length));
        m_shared->pending = true;
        m_shared->wake.notify_one();
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::atomic<int> m_refs{1};
    bool m_armed = true; // guarded by m_shared->mutex
};

QByteArray FirebirdEventListener::buildBlock(const QStringList &names)
{
    QByteArray block(1, char(1)); // EPB_version1
    for (const QString &name : names) {
        const QByteArray n = name.toUtf8().left(255);
        block.append(char(n.size()));
        block.append(n);
        block.append(4, '\0');
    }
    return block;
}

QList<quint32> FirebirdEventListener::counts(const QByteArray &block)
{
    QList<quint32> result;
    const auto *p = reinterpret_cast<const unsigned char *>(block.constData());
    qsizetype pos = 1;
    while (pos < block.size()) {
        const int len = p[pos];
        pos += 1 + len;
        if (pos + 4 > block.size())
            break;
        result.append(quint32(p[pos]) | (quint32(p[pos + 1]) << 8) | (quint32(p[pos + 2]) << 16)
                      | (quint32(p[pos + 3]) << 24));
        pos += 4;
    }
    return result;
}

FirebirdEventListener::FirebirdEventListener(IAttachment *attachment, const QStringList &names,
                                             DbBackend::EventCallback callback)
    : m_attachment(attachment),
      m_names(names),
      m_callback(std::move(callback)),
      m_block(buildBlock(names)),
      m_shared(std::make_shared<Shared>())
{
    try {
        queue();
    } catch (...) {
        m_eventCallback->release();
        throw;
    }
    m_thread = std::thread([this] { run(); });
}

FirebirdEventListener::~FirebirdEventListener()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_events) {
        try {
            FbStatus fs;
            auto *st = fs.get();
            m_events->cancel(st); // releases the interface on success
        } catch (...) {
            m_events->release();
        }
        m_events = nullptr;
    }
    m_eventCallback->release();
}

void FirebirdEventListener::queue()
{
    // Each interest has a callback of its own, so that the end of an old one
    // cannot be taken for the loss of the current one.
    if (m_eventCallback) {
        m_eventCallback->disarm();
        m_eventCallback->release();
    }
    m_eventCallback = new Callback(m_shared);
    FirebirdErrors::guarded([&] {
        FbStatus fs;
        auto *st = fs.get();
        m_events = m_attachment->queEvents(st, m_eventCallback, unsigned(m_block.size()),
                                           reinterpret_cast<const unsigned char *>(m_block.constData()));
    });
}

void FirebirdEventListener::run()
{
    for (;;) {
        QByteArray delivered;
        {
            std::unique_lock<std::mutex> lock(m_shared->mutex);
            m_shared->wake.wait(lock, [this] {
                return m_shared->pending || m_shared->stopping || m_shared->lost;
            });
            if (m_shared->stopping)
                return;
            if (m_shared->lost && !m_shared->pending) {
                lock.unlock();
                if (m_callback)
                    m_callback(QString()); // the connection is gone
                return;
            }
            m_shared->pending = false;
            delivered = m_shared->delivered;
        }
        const QList<quint32> before = counts(m_block);
        const QList<quint32> after = counts(delivered);
        QStringList fired;
        if (!m_baseline) {
            for (int i = 0; i < m_names.size() && i < before.size() && i < after.size(); ++i) {
                if (after.at(i) > before.at(i))
                    fired.append(m_names.at(i));
            }
        }
        m_baseline = false;
        if (delivered.size() == m_block.size())
            m_block = delivered;

        // The delivered interest is used up: release it and queue the next.
        m_eventCallback->disarm();
        if (m_events) {
            m_events->release();
            m_events = nullptr;
        }
        try {
            queue();
        } catch (const DbException &) {
            // The connection is gone; nothing more will arrive.
            m_events = nullptr;
        }
        for (const QString &name : std::as_const(fired)) {
            if (m_callback)
                m_callback(name);
        }
        if (!m_events) {
            if (m_callback)
                m_callback(QString());
            return;
        }
    }
}
