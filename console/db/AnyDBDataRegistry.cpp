/*
 * Changes rows of the registry's users, cons and options tables on the main connection, and wraps
 * the connection's open, close, commit and probe steps. Every statement method goes through
 * runRegistryStatements, so each call commits or is retried as one unit.
 */
#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbTransaction.h"

// Client registry statements on the main connection. Every value formatted in
// is an integer (client number, -1/0); a failing statement raises to the
// caller after the connection's error handler has logged it. Each operation
// is one transaction, run again when it loses against a concurrent writer
// (runRetryingWrite): the values it writes do not depend on what it read.

namespace {

// Flag columns store -1 for true and 0 for false.
int truth(bool value)
{
    return value ? -1 : 0;
}

} // namespace

void TAnyDBData::runRegistryStatement(const QString &sql)
{
    runRegistryStatements({sql});
}

void TAnyDBData::runRegistryStatements(const QStringList &statements)
{
    // Statements run in list order on m_query, which is closed before each one. A conflict runs
    // the whole list again from the first statement.
    runRetryingWrite([&] {
        for (const QString &sql : statements) {
            m_query->close();
            m_query->setSQL(sql);
            m_query->execSQL();
        }
    });
}

bool TAnyDBData::IsConnected() const
{
    return m_database->connected();
}

void TAnyDBData::CloseDatabase()
{
    m_database->close();
}

void TAnyDBData::CommitTransaction()
{
    raisingZubErrors([&] {
        if (m_transaction->active())
            m_transaction->commit();
    });
}

TConnectionTarget TAnyDBData::ConnectionTarget() const
{
    // The target is a snapshot of the current parameter lines, which OpenConnectionTarget can
    // replay.
    return TConnectionTarget(m_database->params().toLines());
}

void TAnyDBData::OpenConnectionTarget(const TConnectionTarget &target)
{
    // Closes first because the parameter list is rebuilt line by line before the connection opens
    // again.
    raisingZubErrors([&] {
        m_database->close();
        m_database->params().clear();
        for (const QString &line : target.lines())
            m_database->params().addLine(line);
        m_database->open();
    });
}

bool TAnyDBData::ProbeConnection(const TConnectionTarget &target)
{
    // A separate instance keeps the probe away from this object's connection, and any exception
    // counts as not connected.
    try {
        TAnyDBData dm;
        dm.OpenConnectionTarget(target);
        const bool opened = dm.IsConnected();
        dm.CloseDatabase();
        return opened;
    } catch (...) {
        return false;
    }
}

void TAnyDBData::BlockUser(int uid)
{
    // Blocking also removes the user's rows from cons in the same retried transaction.
    runRegistryStatements({QStringLiteral("UPDATE users SET blocked = -1 WHERE uid = %1").arg(uid),
                           QStringLiteral("DELETE FROM cons WHERE uid = %1").arg(uid)});
}

void TAnyDBData::UnBlockUser(int uid)
{
    runRegistryStatement(QStringLiteral("UPDATE users SET blocked = 0 WHERE uid = %1").arg(uid));
}

void TAnyDBData::DeleteUser(int uid)
{
    runRegistryStatement(QStringLiteral("DELETE FROM users WHERE uid = %1").arg(uid));
}

void TAnyDBData::SetRootUser(int uid)
{
    // The inner calls run inside this write, so setting the master user and granting config access
    // commit or retry together.
    runRetryingWrite([&] {
        runRegistryStatement(QStringLiteral("UPDATE options SET masteruser = %1").arg(uid));
        SetUserConfigAccess(uid, true);
    });
}

void TAnyDBData::ResetRootUser()
{
    // Writes NULL rather than a user number.
    runRegistryStatement(QStringLiteral("UPDATE options SET masteruser = NULL"));
}

void TAnyDBData::SetMasterUser(int uid, bool value)
{
    if (value) {
        runRegistryStatement(
            QStringLiteral("UPDATE users SET ismaster = -1, canconfig = -1, canwrite = -1 WHERE uid = %1").arg(uid));
    } else {
        // Taking the master flag away leaves the two rights as they are.
        runRegistryStatement(QStringLiteral("UPDATE users SET ismaster = %1 WHERE uid = %2").arg(0).arg(uid));
    }
}

void TAnyDBData::SetUserWriteAccess(int uid, bool value)
{
    runRegistryStatement(QStringLiteral("UPDATE users SET canwrite = %1 WHERE uid = %2").arg(truth(value)).arg(uid));
}

void TAnyDBData::SetUserConfigAccess(int uid, bool value)
{
    runRegistryStatement(QStringLiteral("UPDATE users SET canconfig = %1 WHERE uid = %2").arg(truth(value)).arg(uid));
}

void TAnyDBData::SetPrivateActive(int uid, bool value)
{
    runRegistryStatement(
        QStringLiteral("UPDATE users SET privatefolderactive = %1 WHERE uid = %2").arg(truth(value)).arg(uid));
}

void TAnyDBData::SetDefaultWrite(bool value)
{
    runRegistryStatement(QStringLiteral("UPDATE options SET defwrite = %1").arg(truth(value)));
}

void TAnyDBData::SetDefaultConfig(bool value)
{
    runRegistryStatement(QStringLiteral("UPDATE options SET defconfig = %1").arg(truth(value)));
}

void TAnyDBData::SetDefaultPrivate(bool value)
{
    runRegistryStatement(QStringLiteral("UPDATE options SET defprivate = %1").arg(truth(value)));
}

void TAnyDBData::SetDoGlobalSettigns(bool value)
{
    runRegistryStatement(QStringLiteral("UPDATE options SET globalcfg = %1").arg(truth(value)));
}
