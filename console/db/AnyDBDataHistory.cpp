#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbTransaction.h"
#include "SqlEscapes.h"
#include "SqlUtils.h"

// The statements of the phrase history. Every value formatted in is an
// integer (a limit from a spin edit).

namespace {

// The whole days between an entry's moddate and now, in the time base the
// back-end writes moddate in: UTC on MySQL and SQL Server (their triggers
// use UTC_TIMESTAMP() and GETUTCDATE()), UTC on SQLite (DATETIME('now') is
// UTC, and the clients write UTC there), the server's local time on
// Firebird (its trigger writes CURRENT_TIMESTAMP). Days are calendar days,
// as DATEDIFF counts them on MySQL and SQL Server: an entry of yesterday is
// 1 day old whatever the hour.
const QString EntryAgeInDays = QStringLiteral(
    "{IF MySQL}DATEDIFF(UTC_TIMESTAMP(), moddate){fi}"
    "{IF MSSQL}DATEDIFF(day, moddate, GETUTCDATE()){fi}"
    "{IF FB}CURRENT_DATE - CAST(moddate AS DATE){fi}"
    "{IF SQLite}CAST(JULIANDAY('now', 'start of day') - JULIANDAY(moddate, 'start of day') AS INTEGER){fi}");

// The entries beyond the newest N of their phrase.
const QString SurplusEntries = QStringLiteral(
    "SELECT hid FROM (SELECT hid, ROW_NUMBER() OVER(PARTITION BY id ORDER BY moddate DESC) AS rank "
    "FROM datahistory) AS tmp WHERE rank > %1");

QString limitColumn(TAnyDBData::THistoryLimit limit)
{
    return limit == TAnyDBData::THistoryLimit::Count ? QStringLiteral("historynum") : QStringLiteral("historydays");
}

// The texts and files of history entries that are gone. Without the
// reference enforced (SQLite connections before foreign keys were switched
// on, MySQL servers that ignore a REFERENCES clause on a column) they stayed
// behind, and as SQLite numbers a new entry one above the highest left, the
// next entry would take them for its own.
const QStringList DetailRowsWithoutEntry = {
    QStringLiteral("DELETE FROM phraseshistory WHERE NOT EXISTS "
                   "(SELECT 1 FROM datahistory d WHERE d.hid = phraseshistory.hid)"),
    QStringLiteral("DELETE FROM historyfiles WHERE NOT EXISTS "
                   "(SELECT 1 FROM datahistory d WHERE d.hid = historyfiles.hid)"),
};

} // namespace

QString TAnyDBData::HistoryStatisticsSql()
{
    return QStringLiteral("SELECT COUNT(*) phrasecount, SUM(hc) historycount FROM "
                          "(SELECT COUNT(hid) hc FROM datahistory GROUP BY id) tmp");
}

QString TAnyDBData::HistoryLimitsSql(TDriverType driverType)
{
    // Firebird's phrase database has no limit columns in options: its
    // clients and its history trigger take the count limit from the largest
    // files.doudp (0 or less: none), and it keeps no age limit.
    if (driverType == dtFirebird)
        return QStringLiteral("SELECT MAX(doudp), 0 FROM files");
    return QStringLiteral("SELECT MAX(historynum), MAX(historydays) FROM options");
}

bool TAnyDBData::HistoryLimitStorable(THistoryLimit limit, TDriverType driverType)
{
    return limit == THistoryLimit::Count || driverType != dtFirebird;
}

QStringList TAnyDBData::HistoryStoreLimitSql(THistoryLimit limit, int value, TDriverType driverType)
{
    if (!HistoryLimitStorable(limit, driverType))
        return {};
    if (driverType != dtFirebird)
        return {QStringLiteral("UPDATE options SET %1 = %2; ").arg(limitColumn(limit)).arg(value)};
    // Firebird: the rows that carry a limit (a value above 0; as a truth
    // value doudp is -1 or 0) take the new one, so that it is the largest.
    // When no file item carries one, a files row of no item (id NULL, which
    // no client shows as an item) carries it; the file items' own values
    // stay as they are.
    QStringList sql{QStringLiteral("UPDATE files SET doudp = %1 WHERE doudp > 0 OR id IS NULL").arg(value)};
    if (value > 0) {
        sql << QStringLiteral("INSERT INTO files (id, doudp) SELECT NULL, %1 FROM RDB$DATABASE "
                              "WHERE NOT EXISTS (SELECT 1 FROM files WHERE doudp = %1)")
                   .arg(value);
    }
    return sql;
}

QString TAnyDBData::HistoryTrimSql(THistoryLimit limit, int value, TDriverType driverType)
{
    QString sql;
    if (limit == THistoryLimit::Days) {
        sql = QStringLiteral("DELETE FROM datahistory WHERE hid IN (SELECT hid FROM datahistory WHERE (%1 > %2))")
                  .arg(EntryAgeInDays)
                  .arg(value);
    } else if (driverType == dtSQLite) {
        // Without window functions (SQLite before 3.25, as SQLCipher 3
        // brings it): an entry lies beyond the limit when at least N entries
        // of its phrase are newer, by moddate, then hid; no moddate counts
        // as the oldest. SQLite joins through an automatic index on id.
        sql = QStringLiteral(
                  "DELETE FROM datahistory WHERE hid IN (SELECT h.hid FROM datahistory h JOIN datahistory n "
                  "ON n.id = h.id AND (n.moddate > h.moddate OR (n.moddate = h.moddate AND n.hid > h.hid) "
                  "OR (h.moddate IS NULL AND (n.moddate IS NOT NULL OR n.hid > h.hid))) "
                  "GROUP BY h.hid HAVING COUNT(*) >= %1)")
                  .arg(value);
    } else if (driverType == dtFirebird) {
        // Firebird runs "hid IN (<window query>)" as a correlated subquery,
        // the whole window query once per history entry: hours for a few
        // ten thousand entries. Joined by MERGE, the window query runs once.
        sql = QStringLiteral("MERGE INTO datahistory d USING (%1) s ON d.hid = s.hid WHEN MATCHED THEN DELETE")
                  .arg(SurplusEntries.arg(value));
    } else {
        sql = QStringLiteral("DELETE FROM datahistory WHERE hid IN (%1); ").arg(SurplusEntries.arg(value));
    }
    return SqlEscapes::expand(sql, driverType);
}

QStringList TAnyDBData::HistoryTrimStatements(THistoryLimit limit, int value, TDriverType driverType)
{
    const QString trim = HistoryTrimSql(limit, value, driverType);
    switch (driverType) {
    case dtSQLite:
        // The texts and files go by set-based deletes in the same
        // transaction instead of the cascade: with no index on their hid,
        // SQLite's cascade reads both tables through once per deleted entry.
        // This connection only; the next one has the foreign keys on again.
        return QStringList{QStringLiteral("PRAGMA foreign_keys = OFF"), trim} + DetailRowsWithoutEntry;
    case dtMySQL: return QStringList{trim} + DetailRowsWithoutEntry;
    default: return {trim};
    }
}

TAnyDBData::THistoryStatistics TAnyDBData::ReadHistoryStatistics()
{
    THistoryStatistics s;
    readFirstRow(HistoryStatisticsSql(), [&s](const DbQuery &q) {
        s.phraseCount = q.field(0).toLongLong();
        s.historyCount = q.field(1).toLongLong();
    });
    return s;
}

TAnyDBData::THistoryLimits TAnyDBData::ReadHistoryLimits()
{
    THistoryLimits l;
    readFirstRow(HistoryLimitsSql(m_database->driverType()), [&l](const DbQuery &q) {
        l.found = true;
        l.historyNum = q.field(0).toInt();
        l.historyDays = q.field(1).toInt();
    });
    return l;
}

void TAnyDBData::readFirstRow(const QString &sql, const std::function<void(const DbQuery &)> &onRow)
{
    raisingZubErrors([&] {
        m_query->close();
        m_query->setSQL(sql);
        m_query->open();
        if (!m_query->eof())
            onRow(*m_query);
        m_query->close();
        if (m_transaction->active())
            m_transaction->commit();
    });
}

int TAnyDBData::StoreHistoryLimit(const QString &APath, bool osAuth, TDriverType DriverType, THistoryLimit limit,
                                  int value)
{
    if (!HistoryLimitStorable(limit, DriverType)) {
        // No limit is kept, so there is none to clear.
        if (value <= 0)
            return 0;
        rememberError(QStringLiteral("The phrase database cannot store this history limit"));
        return -1;
    }
    return ExecOnDBRetrying(APath, ZubUserRole, osAuth, DriverType, HistoryStoreLimitSql(limit, value, DriverType), 0);
}

int TAnyDBData::TrimHistory(const QString &APath, bool osAuth, TDriverType DriverType, THistoryLimit limit,
                            int value)
{
    const QStringList statements = HistoryTrimStatements(limit, value, DriverType);
    const QString trim = HistoryTrimSql(limit, value, DriverType);
    return ExecOnDBRetrying(APath, ZubUserRole, osAuth, DriverType, statements, statements.indexOf(trim),
                            HistoryTrimReplyTimeoutSeconds);
}
