#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbTransaction.h"

#include <QMap>

// Primary keys for the MySQL tables that older databases have without one,
// and the Galera cluster check that comes before schema changes.
//
// Every table of the MySQL creation scripts has a primary key: Galera
// clusters that require keys (wsrep_mode=REQUIRED_PRIMARY_KEY) refuse to
// create or change a table without one, and without a key the other nodes
// apply deleted or changed rows by scanning the whole table. A table whose
// unique NOT NULL column set exists gets that set as its key; any other table
// gets the invisible auto-increment column pkid, which SELECT * and INSERT
// without a column list do not see. The list below is the same decision the
// creation scripts (CREATEDB3, CREATELICDB3) carry; console/db/scripts/README.md
// gives the reason per table.

namespace {

constexpr const char *InvisibleKeyColumn = "pkid";

const QList<TAnyDBData::TPrimaryKeyPlan> &phrasesPlan()
{
    static const QList<TAnyDBData::TPrimaryKeyPlan> plan = {
        {QStringLiteral("deleteditems"), {QStringLiteral("rowid")}},
        {QStringLiteral("folders"), {}},
        {QStringLiteral("files"), {}},
        {QStringLiteral("phrases"), {}},
        {QStringLiteral("vars"), {}},
        {QStringLiteral("floats"), {}},
        {QStringLiteral("datausers"), {}},
        {QStringLiteral("dataworkgroups"), {}},
        {QStringLiteral("datadomains"), {}},
        {QStringLiteral("editusers"), {}},
        {QStringLiteral("phraseshistory"), {}},
        {QStringLiteral("historyfiles"), {}},
        {QStringLiteral("userstats"), {}},
        {QStringLiteral("datalevels"), {}},
        {QStringLiteral("taglevels"), {}},
        {QStringLiteral("datatags"), {}},
        {QStringLiteral("syncedchanges"), {}},
        {QStringLiteral("synclog"), {}},
    };
    return plan;
}

const QList<TAnyDBData::TPrimaryKeyPlan> &registryPlan()
{
    static const QList<TAnyDBData::TPrimaryKeyPlan> plan = {
        {QStringLiteral("cons"), {}},
    };
    return plan;
}

// Table names come from the fixed lists above; quoted all the same.
QString quotedName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + n + QLatin1Char('`');
}

QString literal(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// The rows of a catalogue query, each as its fields' texts. The catalogue
// is read anew each time (another console or an interrupted earlier run may
// have changed it), and the read transaction ends at once.
QList<QStringList> catalogueRows(DbQuery *q, const QString &sql)
{
    QList<QStringList> result;
    q->close();
    q->setSQL(sql);
    q->open();
    while (!q->eof()) {
        QStringList row;
        for (int i = 0; i < q->fieldCount(); ++i)
            row << q->field(i).toString();
        result << row;
        q->next();
    }
    q->close();
    if (q->transaction()->active())
        q->transaction()->commit();
    return result;
}

} // namespace

const QList<TAnyDBData::TPrimaryKeyPlan> &TAnyDBData::mySQLPrimaryKeyPlan(TZubDbKind kind)
{
    static const QList<TPrimaryKeyPlan> none;
    switch (kind) {
    case TZubDbKind::Phrases:
        return phrasesPlan();
    case TZubDbKind::License:
        return registryPlan();
    case TZubDbKind::Stats:
        break;
    }
    return none;
}

QString TAnyDBData::mySQLInvisibleKeyColumn()
{
    return QString::fromLatin1(InvisibleKeyColumn);
}

QStringList TAnyDBData::mySQLPrimaryKeyStatements(const TPrimaryKeyPlan &plan, const QString &uniqueIndexToDrop)
{
    const QString table = quotedName(plan.table);
    if (plan.keyColumns.isEmpty()) {
        // One statement: the column and its key arrive together or not at all
        // (an auto-increment column cannot exist without its index).
        return {QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE, "
                               "ADD PRIMARY KEY (%2)")
                    .arg(table, quotedName(mySQLInvisibleKeyColumn()))};
    }
    QStringList columns;
    for (const QString &c : plan.keyColumns)
        columns << quotedName(c);
    QString sql = QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (%2)").arg(table, columns.join(QLatin1String(", ")));
    // The unique index on the same columns would only repeat the key.
    if (!uniqueIndexToDrop.isEmpty())
        sql += QStringLiteral(", DROP INDEX %1").arg(quotedName(uniqueIndexToDrop));
    return {sql};
}

QStringList TAnyDBData::mySQLTablesWithoutPrimaryKey(TZubDbKind kind)
{
    QStringList missing;
    const QList<TPrimaryKeyPlan> &plan = mySQLPrimaryKeyPlan(kind);
    if (m_database->driverType() != dtMySQL || plan.isEmpty())
        return missing;
    QStringList names;
    for (const TPrimaryKeyPlan &p : plan)
        names << literal(p.table);
    QStringList found;
    for (const QStringList &r :
         catalogueRows(m_query.get(),
                       QStringLiteral("SELECT t.TABLE_NAME FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = "
                                      "DATABASE() AND t.TABLE_TYPE = 'BASE TABLE' AND t.TABLE_NAME IN (%1) AND NOT "
                                      "EXISTS (SELECT 1 FROM information_schema.TABLE_CONSTRAINTS c WHERE "
                                      "c.TABLE_SCHEMA = t.TABLE_SCHEMA AND c.TABLE_NAME = t.TABLE_NAME AND "
                                      "c.CONSTRAINT_TYPE = 'PRIMARY KEY')")
                           .arg(names.join(QLatin1String(", ")))))
        found << r.value(0);
    for (const TPrimaryKeyPlan &p : plan) {
        if (found.contains(p.table))
            missing << p.table;
    }
    return missing;
}

QStringList TAnyDBData::ensureMySQLPrimaryKeys(TZubDbKind kind, TDriverType driverType)
{
    QStringList changed;
    if (driverType != dtMySQL)
        return changed;
    // Usually every table has its key: one question to the catalogue.
    const QStringList missing = mySQLTablesWithoutPrimaryKey(kind);
    if (missing.isEmpty())
        return changed;
    DbQuery *q = m_query.get();
    const auto rows = [q](const QString &sql) { return catalogueRows(q, sql); };
    for (const TPrimaryKeyPlan &plan : mySQLPrimaryKeyPlan(kind)) {
        if (!missing.contains(plan.table))
            continue;
        // Each table is asked about again right before it changes.
        const QString table = literal(plan.table);
        if (rows(QStringLiteral("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                "AND TABLE_NAME = %1 AND TABLE_TYPE = 'BASE TABLE'")
                     .arg(table))
                .isEmpty())
            continue; // a table this generation does not have
        if (!rows(QStringLiteral("SELECT 1 FROM information_schema.TABLE_CONSTRAINTS WHERE TABLE_SCHEMA = DATABASE() "
                                 "AND TABLE_NAME = %1 AND CONSTRAINT_TYPE = 'PRIMARY KEY'")
                      .arg(table))
                 .isEmpty())
            continue; // done already
        QString uniqueIndex;
        if (!plan.keyColumns.isEmpty()) {
            // The key columns must be there and NOT NULL, and a unique index
            // must hold them (so the rows already differ in them).
            QMap<QString, QStringList> uniqueIndexes;
            for (const QStringList &r :
                 rows(QStringLiteral("SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS "
                                     "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = %1 AND NON_UNIQUE = 0 "
                                     "ORDER BY INDEX_NAME, SEQ_IN_INDEX")
                          .arg(table)))
                uniqueIndexes[r.value(0)] << r.value(1).toLower();
            QStringList wanted;
            for (const QString &c : plan.keyColumns)
                wanted << c.toLower();
            for (auto it = uniqueIndexes.cbegin(); it != uniqueIndexes.cend(); ++it) {
                if (it.value() == wanted) {
                    uniqueIndex = it.key();
                    break;
                }
            }
            const QList<QStringList> nullable =
                rows(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                    "AND TABLE_NAME = %1 AND IS_NULLABLE = 'NO'")
                         .arg(table));
            QStringList notNull;
            for (const QStringList &r : nullable)
                notNull << r.value(0).toLower();
            for (const QString &c : std::as_const(wanted)) {
                if (!notNull.contains(c) || uniqueIndex.isEmpty())
                    throw DbException(dtMySQL,
                                      QStringLiteral("Table %1 has no unique NOT NULL column set (%2) to make its "
                                                     "primary key")
                                          .arg(plan.table, plan.keyColumns.join(QLatin1String(", "))),
                                      TDBErrorKind::ekOther);
            }
        }
        for (const QString &sql : mySQLPrimaryKeyStatements(plan, uniqueIndex)) {
            q->close();
            q->setSQL(sql);
            q->execSQL();
        }
        if (m_transaction->active())
            m_transaction->commit();
        changed << plan.table;
    }
    return changed;
}

bool TAnyDBData::isGaleraCluster()
{
    if (!m_database->connected() || m_database->driverType() != dtMySQL)
        return false;
    DbQuery *q = m_query.get();
    // MySQL servers and MariaDB servers without Galera do not know the
    // variable: no row.
    q->close();
    q->setSQL(QStringLiteral("SHOW VARIABLES LIKE 'wsrep_on'"));
    q->open();
    const bool on = !q->eof() && q->field(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
    q->close();
    if (m_transaction->active())
        m_transaction->commit();
    return on;
}

QString TAnyDBData::galeraSchemaChangeWarning()
{
    return QStringLiteral(
        "The database server is a node of a Galera cluster. Changes to the database's tables are applied by every "
        "node of the cluster at once: while each of them runs, the whole cluster writes nothing else, and the "
        "clients wait. Start the upgrade at a time when few clients are working.");
}
