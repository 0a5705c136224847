/*
 * Registers event names on the connection's open backend and turns each backend callback into a
 * queued signal on the alerter's thread: an empty name becomes interrupted(), any other name
 * becomes alert(). The registration is dropped when the alerter is switched off or destroyed, or
 * when the connection emits aboutToClose.
 */
#include "DbEventAlerter.h"

#include "DbConnection.h"

#include <QMetaObject>

DbEventAlerter::DbEventAlerter(DbConnection *connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    // A closing connection drops its registrations with it.
    if (connection)
        connect(connection, &DbConnection::aboutToClose, this, &DbEventAlerter::unregister);
}

DbEventAlerter::~DbEventAlerter()
{
    unregister();
}

void DbEventAlerter::setActive(bool on)
{
    if (!on) {
        unregister();
        return;
    }
    // Already registered: a second setActive(true) does not register the names again, so changes
    // to names() take effect only after switching off and on.
    if (m_active)
        return;
    if (!m_connection)
        throw DbException(dtFirebird, QStringLiteral("The connection is not open"));
    m_connection->guard([&] {
        DbBackend *backend = m_connection->backend();
        if (!backend || !backend->isOpen())
            throw DbException(m_connection->driverType(), QStringLiteral("The connection is not open"));
        if (!backend->supportsEvents())
            throw DbException(m_connection->driverType(),
                              QStringLiteral("Database events are not supported by this back-end"));
        // The backend calls back on its own thread; the alert is queued to
        // the thread that owns the alerter and dropped if it is gone by then.
        QPointer<DbEventAlerter> self(this);
        backend->registerEvents(m_names, [self](const QString &name) {
            DbEventAlerter *target = self.data();
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target,
                [self, name] {
                    // m_active is checked again on the receiving thread, so an alert queued before
                    // unregister() ran is dropped.
                    if (!self || !self->m_active)
                        return;
                    if (name.isEmpty())
                        Q_EMIT self->interrupted();
                    else
                        Q_EMIT self->alert(name);
                },
                Qt::QueuedConnection);
        });
        // Set only once registerEvents returned; if it throws, the alerter stays inactive and
        // guard() hands the error to the connection's hook.
        m_active = true;
    });
}

void DbEventAlerter::unregister()
{
    if (!m_active)
        return;
    // Cleared before the backend call, so queued alerts are dropped even when unregisterEvents
    // throws and its error is swallowed.
    m_active = false;
    if (!m_connection)
        return;
    try {
        if (DbBackend *backend = m_connection->backend())
            backend->unregisterEvents();
    } catch (...) {
    }
}
