/*
 * Answers whether schema objects already exist by running catalogue queries on one borrowed
 * DbQuery. questionSql picks each engine's statement, engineName adjusts names to how the engine
 * stores them, and any binds them and reports whether a row came back. holds maps a parsed
 * SchemaStatement onto these questions. Every question closes the query and clears its parameters
 * before it starts, and leaves the query closed, so callers must not expect an open result set
 * afterwards. SQLite columns and MySQL unique keys need queries of their own shape.
 */
#include "SchemaCatalog.h"

#include "DbQuery.h"
#include "SchemaStatement.h"

// One statement per question and engine; names always travel as bound
// values. SQL Server is not asked here: its upgrade steps run in one
// transaction each and need no such checks.

namespace {

// Each question maps, per engine, to one statement with :p0, and for Column also :p1, which any
// binds in that order.
enum Question { Table, Column, Index, Constraint, Generator, Trigger, Procedure, Role };

QString firebirdSql(Question q)
{
    switch (q) {
    case Table:
        return QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :p0");
    case Column:
        return QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :p0 AND RDB$FIELD_NAME = :p1");
    case Index:
        return QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :p0");
    case Constraint:
        return QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = :p0");
    case Generator:
        return QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :p0");
    case Trigger:
        return QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :p0");
    case Procedure:
        return QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :p0");
    case Role:
        return QStringLiteral("SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = :p0");
    }
    // Not reached for valid values; the empty text makes any answer false.
    return QString();
}

QString mySqlSql(Question q)
{
    switch (q) {
    case Table:
        // DATABASE() limits every MySQL question to the connection's current schema.
        return QStringLiteral("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :p0");
    case Column:
        return QStringLiteral("SELECT 1 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                              "AND TABLE_NAME = :p0 AND COLUMN_NAME = :p1");
    case Index:
        return QStringLiteral("SELECT 1 FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                              "AND INDEX_NAME = :p0");
    case Constraint:
        return QStringLiteral("SELECT 1 FROM information_schema.TABLE_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() "
                              "AND CONSTRAINT_NAME = :p0");
    case Trigger:
        return QStringLiteral("SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() "
                              "AND TRIGGER_NAME = :p0");
    case Procedure:
        return QStringLiteral("SELECT 1 FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
                              "AND ROUTINE_NAME = :p0");
    // Sequences are looked up as rows of TABLES whose type is SEQUENCE.
    case Generator:
        return QStringLiteral("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                              "AND TABLE_NAME = :p0 AND TABLE_TYPE = 'SEQUENCE'");
    case Role:
        // Roles are looked up in the server-wide mapping table, so this question is not limited to
        // the current schema.
        return QStringLiteral("SELECT 1 FROM mysql.roles_mapping WHERE Role = :p0");
    }
    return QString();
}

QString sqliteSql(Question q)
{
    switch (q) {
    case Table:
        // COLLATE NOCASE makes the name match in any case, so Users finds a table created as
        // users.
        return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :p0 COLLATE NOCASE");
    case Column:
        break; // see hasColumn: this SQLite has no table-valued pragmas
    case Index:
        return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = :p0 COLLATE NOCASE");
    case Trigger:
        return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = :p0 COLLATE NOCASE");
    // These kinds have no SQLite question: the empty text makes any answer false.
    case Constraint:
    case Generator:
    case Procedure:
    case Role:
        break;
    }
    return QString();
}

} // namespace

// The query is only borrowed: nothing here deletes it, so it must outlive the catalogue.
SchemaCatalog::SchemaCatalog(DbQuery *query, TDriverType driverType) : m_query(query), m_type(driverType) {}

QString SchemaCatalog::engineName(const QString &name, bool quoted) const
{
    // For example, users becomes USERS on Firebird unless it was quoted; on every other engine the
    // name stays as written.
    return m_type == dtFirebird && !quoted ? name.toUpper() : name;
}

bool SchemaCatalog::any(const QString &sql, const QStringList &values)
{
    // No question exists for this engine and kind, so the answer is false and the query is left
    // untouched.
    if (sql.isEmpty())
        return false;
    // The query may still be open or hold parameters from earlier use, so both are reset before
    // the new SQL is set.
    m_query->close();
    m_query->clearParams();
    m_query->setSQL(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        m_query->paramByName(QStringLiteral("p%1").arg(i)).setAsWideString(values.at(i));
    m_query->open();
    // Any row at all means the object exists; no row is read.
    const bool found = !m_query->eof();
    m_query->close();
    m_query->clearParams();
    return found;
}

// SQL Server falls through to the empty text, so every question answers false on it.
static QString questionSql(TDriverType type, Question q)
{
    switch (type) {
    case dtFirebird:
        return firebirdSql(q);
    case dtMySQL:
        return mySqlSql(q);
    case dtSQLite:
        return sqliteSql(q);
    case dtMSSQL:
        break;
    }
    return QString();
}

bool SchemaCatalog::hasTable(const QString &table, bool quoted)
{
    return any(questionSql(m_type, Table), {engineName(table, quoted)});
}

bool SchemaCatalog::hasColumn(const QString &table, const QString &column, bool tableQuoted, bool columnQuoted)
{
    // On SQLite the quoted flags are ignored, since column names are matched case-insensitively
    // below.
    if (m_type != dtSQLite)
        return any(questionSql(m_type, Column), {engineName(table, tableQuoted), engineName(column, columnQuoted)});
    // PRAGMA takes no bound values: the name goes in quoted.
    QString quoted = table;
    // Embedded double quotes are doubled, so my"t is sent as "my""t".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    m_query->close();
    m_query->clearParams();
    m_query->setSQL(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    m_query->open();
    bool found = false;
    // Walks the table_info rows and stops at the first whose name column equals the column in any
    // case; an unknown table gives no rows and so false.
    for (; !found && !m_query->eof(); m_query->next())
        found = m_query->asString(QStringLiteral("name")).compare(column, Qt::CaseInsensitive) == 0;
    m_query->close();
    return found;
}

// MySQL names an unnamed unique key itself: it is found by its columns.
bool SchemaCatalog::hasUniqueKey(const QString &table, const QStringList &columns)
{
    // Only MySQL is asked; every other engine answers false.
    if (m_type != dtMySQL)
        return false;
    m_query->close();
    m_query->clearParams();
    // Returns one row per unique index, with its columns joined by commas in index order; a key on
    // (code, year) gives code,year.
    m_query->setSQL(QStringLiteral("SELECT INDEX_NAME, GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) AS cols "
                                   "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                   "AND TABLE_NAME = :p0 AND NON_UNIQUE = 0 GROUP BY INDEX_NAME"));
    m_query->paramByName(QStringLiteral("p0")).setAsWideString(table);
    m_query->open();
    // The wanted columns must come in the key's own order: {"Code","Year"} gives code,year and
    // matches only a key defined in that order.
    const QString wanted = columns.join(QLatin1Char(',')).toLower();
    bool found = false;
    for (; !found && !m_query->eof(); m_query->next())
        found = m_query->asString(QStringLiteral("cols")).toLower() == wanted;
    m_query->close();
    m_query->clearParams();
    return found;
}

bool SchemaCatalog::holds(const SchemaStatement &s)
{
    using K = SchemaStatement::Kind;
    // Computed once for the kinds that look up the object by its name alone.
    const QString name = engineName(s.name(), s.nameQuoted());
    switch (s.kind()) {
    case K::Other:
    // These kinds never count as present.
    case K::GeneratorReset:
        return false;
    case K::Table:
        // The raw name is passed on because hasTable applies engineName itself.
        return hasTable(s.name(), s.nameQuoted());
    case K::Column:
        return hasColumn(s.table(), s.name(), s.tableQuoted(), s.nameQuoted());
    case K::Constraint:
        return any(questionSql(m_type, Constraint), {name});
    case K::UniqueKey:
        // A unique key is found by its table and columns, since it may have no name.
        return hasUniqueKey(s.table(), s.columns());
    case K::Index:
        return any(questionSql(m_type, Index), {name});
    case K::Generator:
        return any(questionSql(m_type, Generator), {name});
    case K::Trigger:
        return any(questionSql(m_type, Trigger), {name});
    case K::Procedure:
        return any(questionSql(m_type, Procedure), {name});
    case K::Role:
        return any(questionSql(m_type, Role), {name});
    }
    return false;
}
