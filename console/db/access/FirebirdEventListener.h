#pragma once

#include "DbBackend.h"

#include <QStringList>

#include <memory>
#include <thread>

namespace Firebird {
class IAttachment;
class IEvents;
} // namespace Firebird

// Listens for Firebird events (POST_EVENT) on one attachment.
//
// The client library calls back on a thread of its own with the new event
// counts. The callback only hands the counts to the listener's worker thread,
// which compares them with the previous ones, re-queues the interest
// (IAttachment::queEvents) and calls the user callback once per event that
// fired. The first delivery after queuing reports the current counts and only
// sets the baseline. The destructor cancels the interest and joins the worker;
// the callback object lives on (reference counted) until the client library
// lets go of it, and by then it only touches state it shares by shared_ptr.
class FirebirdEventListener
{
public:
    // Queues the interest; throws DbException.
    FirebirdEventListener(Firebird::IAttachment *attachment, const QStringList &names,
                          DbBackend::EventCallback callback);
    ~FirebirdEventListener(); // never throws

    // The event parameter block: version byte 1, then per name its length
    // byte, its bytes and a 4-byte little-endian count.
    static QByteArray buildBlock(const QStringList &names);
    // The counts of a block, in the order of the names.
    static QList<quint32> counts(const QByteArray &block);

    struct Shared;
    class Callback;

private:
    void run();
    void queue(); // throws

    Firebird::IAttachment *m_attachment;
    QStringList m_names;
    DbBackend::EventCallback m_callback;
    QByteArray m_block; // the counts last seen
    std::shared_ptr<Shared> m_shared;
    Callback *m_eventCallback = nullptr;
    Firebird::IEvents *m_events = nullptr;
    bool m_baseline = true;
    std::thread m_thread;
};
