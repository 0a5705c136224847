/*
 * Runs functions on the thread that built the gate, through a context object living there. post
 * runs a function at once on that thread and queues it from any other; close deletes the context
 * under the mutex, after which enqueue throws Closed.
 */
#include "MainThreadGate.h"

MainThreadGate::MainThreadGate() : m_context(new QObject), m_thread(QThread::currentThread()) {}

MainThreadGate::~MainThreadGate()
{
    close();
}

bool MainThreadGate::onGateThread() const
{
    return QThread::currentThread() == m_thread;
}

void MainThreadGate::enqueue(std::function<void()> fn)
{
    QMutexLocker lock(&m_mutex);
    // Checking and queuing under one lock keeps close from deleting the context between the two.
    if (!m_context)
        throw Closed();
    QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
}

void MainThreadGate::post(std::function<void()> fn)
{
    if (onGateThread()) {
        fn();
        return;
    }
    enqueue(std::move(fn));
}

void MainThreadGate::close()
{
    QObject *context = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        context = m_context;
        m_context = nullptr;
    }
    // Deleting the receiver removes its queued functions; a waiting call()
    // sees its promise broken.
    delete context;
}

bool MainThreadGate::isClosed() const
{
    QMutexLocker lock(&m_mutex);
    return !m_context;
}
