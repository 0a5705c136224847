#pragma once

#include "DbTypes.h"

#include <QString>
#include <QStringList>

class DbQuery;
class SchemaStatement;

// Questions to the engine's catalogue about a database's objects, on the
// query's connection and transaction: whether a table, column, index,
// constraint, generator, trigger, procedure or role exists. Names are
// compared as the engine keeps them: upper case for unquoted Firebird names,
// as written elsewhere (MySQL on Linux tells the cases of table names apart).
class SchemaCatalog
{
public:
    SchemaCatalog(DbQuery *query, TDriverType driverType);

    bool hasTable(const QString &table, bool quoted = false);
    bool hasColumn(const QString &table, const QString &column, bool tableQuoted = false, bool columnQuoted = false);
    // Whether the object that statement creates is there already; false for
    // statements of other shapes.
    bool holds(const SchemaStatement &statement);

private:
    bool any(const QString &sql, const QStringList &values);
    QString engineName(const QString &name, bool quoted) const;
    bool hasUniqueKey(const QString &table, const QStringList &columns);

    DbQuery *m_query;
    TDriverType m_type;
};
