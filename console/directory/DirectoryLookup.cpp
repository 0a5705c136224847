/*
 * Reads a domain's names on a throwaway thread and delivers them on the main thread. Each request
 * takes a new ticket. The answer is emitted only if its ticket is still the latest and the object
 * still exists, so a newer request or cancel() silently drops older answers.
 */
#include "DirectoryLookup.h"

#include "DirectoryService.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

DirectoryLookup::DirectoryLookup(std::shared_ptr<DirectoryService> directory, QObject *parent)
    : QObject(parent), m_directory(std::move(directory))
{
}

DirectoryLookup::~DirectoryLookup() = default;

void DirectoryLookup::requestNames(const QString &domain, bool withGroups)
{
    // Raising the ticket makes any answer still in flight stale.
    const quint64 ticket = ++m_ticket;
    m_pending = true;
    // The worker keeps the directory alive by its own reference and reaches
    // this object only through a guarded pointer, on this object's thread.
    const std::shared_ptr<DirectoryService> directory = m_directory;
    const QPointer<DirectoryLookup> self(this);
    QThread *worker = QThread::create([directory, self, domain, withGroups, ticket] {
        const QString groups = withGroups ? directory->GetDomainGroups(domain) : QString();
        const QString users = directory->GetDomainUsers(domain);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // The queued call runs the lambda on the application object's thread, where this object
        // lives, so its members are read and written on that thread only.
        QMetaObject::invokeMethod(
            app,
            [self, domain, groups, users, ticket] {
                // A destroyed object or an outdated ticket means the answer is dropped without a
                // signal, and m_pending is left as the later request set it.
                if (!self || self->m_ticket != ticket)
                    return;
                self->m_pending = false;
                Q_EMIT self->namesReady(domain, groups, users);
            },
            Qt::QueuedConnection);
    });
    // The thread object deletes itself after the lambda returns, so no one has to keep or join it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void DirectoryLookup::cancel()
{
    // Outdates the running request's ticket; its worker still finishes, but its answer is dropped.
    ++m_ticket;
    m_pending = false;
}
