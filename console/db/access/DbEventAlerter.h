#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class DbConnection;

// Registers database events (Firebird) on a connection and delivers each
// arrival as the signal alert() on the thread that owns the alerter; a lost
// event connection is reported once by interrupted().
class DbEventAlerter : public QObject
{
    Q_OBJECT
public:
    explicit DbEventAlerter(DbConnection *connection, QObject *parent = nullptr);
    ~DbEventAlerter() override;

    QStringList &names() { return m_names; }
    void setActive(bool on); // registers the names (throws DbException), or unregisters
    bool active() const { return m_active; }
    void unregister();       // never throws

Q_SIGNALS:
    void alert(const QString &eventName);
    // The connection that carries the events was lost; no alert follows
    // until the names are registered again.
    void interrupted();

private:
    QPointer<DbConnection> m_connection;
    QStringList m_names;
    bool m_active = false;
};
