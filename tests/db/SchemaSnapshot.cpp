/*
 * Reads a live database's column catalog into a snapshot keyed by table and compares it with an
 * expected snapshot. read picks one catalog query per driver type, turns each row into a Column
 * through add, and finally sorts every table's columns by name. Under Detail::Full a column also
 * records its not-null flag and default; otherwise only name and type are filled. differences
 * lists missing or extra tables and columns and columns that do not compare equal, and toString
 * prints the whole snapshot for a failure message.
 */
#include "SchemaSnapshot.h"

#include "DbConnection.h"
#include "DbException.h"
#include "DbQuery.h"
#include "DbTransaction.h"

#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <functional>

namespace {

// Runs a catalog query in a transaction of its own and hands every row over.
void eachRow(DbConnection *c, const QString &sql, const std::function<void(const DbQuery &)> &onRow)
{
    // The query runs in a transaction of its own, committed once every row has been handed over.
    DbTransaction t(c);
    DbQuery q(c, &t);
    q.setSQL(sql);
    q.open();
    // onRow sees the current row before next moves on; an empty result never calls it.
    while (!q.eof()) {
        onRow(q);
        q.next();
    }
    q.close();
    t.commit();
}

QString text(const DbQuery &q, int i)
{
    // Values are trimmed so that blank-padded catalog text compares equal to plain names.
    return q.field(i).toString().trimmed();
}

// A default as the catalog keeps it, without the keyword Firebird stores with it.
QString normalisedDefault(QString d)
{
    // The pattern is compiled once and anchored at the start, so "DEFAULT -1" becomes "-1" while a
    // default that merely contains the word keeps it.
    static const QRegularExpression keyword(QStringLiteral("^DEFAULT\\s+"), QRegularExpression::CaseInsensitiveOption);
    d = d.trimmed();
    d.remove(keyword);
    return d.trimmed();
}

// Firebird's type codes of RDB$FIELDS in the words of its DDL.
QString firebirdType(int type, int subType, int length, int charLength, int precision, int scale)
{
    // Integer storage with sub-type 1 or 2 or a non-zero scale is an exact numeric; for example
    // type 8, sub-type 2, precision 9, scale -2 gives "DECIMAL(9,2)", since the scale is stored
    // negative.
    const bool exact = (type == 7 || type == 8 || type == 16) && (subType == 1 || subType == 2 || scale != 0);
    if (exact) {
        return QStringLiteral("%1(%2,%3)")
            .arg(subType == 1 ? QStringLiteral("NUMERIC") : QStringLiteral("DECIMAL"))
            .arg(precision)
            .arg(-scale);
    }
    switch (type) {
    case 7:
        return QStringLiteral("SMALLINT");
    case 8:
        return QStringLiteral("INTEGER");
    case 16:
        return QStringLiteral("BIGINT");
    case 10:
        return QStringLiteral("FLOAT");
    case 27:
        return QStringLiteral("DOUBLE PRECISION");
    case 12:
        return QStringLiteral("DATE");
    case 13:
        return QStringLiteral("TIME");
    case 35:
        return QStringLiteral("TIMESTAMP");
    case 23:
        return QStringLiteral("BOOLEAN");
    case 14:
        // The character length is used when set, else the field length, for both CHAR and VARCHAR.
        return QStringLiteral("CHAR(%1)").arg(charLength > 0 ? charLength : length);
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(charLength > 0 ? charLength : length);
    case 261:
        // Sub-types 1 and 0 give the spellings used by registryTables; any other sub-type keeps
        // its number.
        return subType == 1 ? QStringLiteral("BLOB SUB_TYPE TEXT")
             : subType == 0 ? QStringLiteral("BLOB SUB_TYPE BINARY")
                            : QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    }
    // An unknown code still yields a distinct string, so a changed type shows up as a difference.
    return QStringLiteral("TYPE %1").arg(type);
}

} // namespace

QString SchemaSnapshot::Column::toString() const
{
    // Only set properties are appended, e.g. "uid INTEGER NOT NULL"; without Full detail the
    // string is just name and type.
    QString s = name + u' ' + type;
    if (notNull)
        s += QStringLiteral(" NOT NULL");
    if (!defaultValue.isEmpty())
        s += QStringLiteral(" DEFAULT ") + defaultValue;
    return s;
}

SchemaSnapshot SchemaSnapshot::read(DbConnection *connection, Detail detail)
{
    SchemaSnapshot snap;
    const bool full = detail == Detail::Full;
    auto column = [full](const QString &name, const QString &type, bool notNull, const QString &def) {
        Column c;
        c.name = name;
        c.type = type;
        // Without Full detail notNull and defaultValue keep Column's initial values.
        if (full) {
            c.notNull = notNull;
            c.defaultValue = normalisedDefault(def);
        }
        return c;
    };

    switch (connection->driverType()) {
    case dtFirebird:
        // Column-level null flag and default take precedence over the domain's through COALESCE;
        // system tables and views are left out, and the default source is cast so it reads back as
        // text.
        eachRow(connection,
                QStringLiteral(
                    "SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, "
                    "COALESCE(f.RDB$FIELD_SUB_TYPE, 0), COALESCE(f.RDB$FIELD_LENGTH, 0), "
                    "COALESCE(f.RDB$CHARACTER_LENGTH, 0), COALESCE(f.RDB$FIELD_PRECISION, 0), "
                    "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), "
                    "CAST(COALESCE(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) AS VARCHAR(1000)) "
                    "FROM RDB$RELATION_FIELDS rf "
                    "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
                    "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                    "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 AND r.RDB$VIEW_BLR IS NULL"),
                [&](const DbQuery &q) {
                    snap.add(text(q, 0),
                             column(text(q, 1),
                                    firebirdType(q.field(2).toInt(), q.field(3).toInt(), q.field(4).toInt(),
                                                 q.field(5).toInt(), q.field(6).toInt(), q.field(7).toInt()),
                                    q.field(8).toInt() != 0, text(q, 9)));
                });
        break;
    case dtMySQL:
        eachRow(connection,
                QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
                               "CHARACTER_SET_NAME FROM information_schema.COLUMNS "
                               "WHERE TABLE_SCHEMA = DATABASE()"),
                [&](const DbQuery &q) {
                    // COLUMN_TYPE carries the full type such as a length; IS_NULLABLE "NO" marks
                    // the column not null.
                    QString type = text(q, 2);
                    // The character set is part of a text column's type.
                    if (!q.field(5).isNull())
                        type += QStringLiteral(" CHARACTER SET ") + text(q, 5);
                    snap.add(text(q, 0), column(text(q, 1), type, text(q, 3) == QLatin1String("NO"),
                                                q.field(4).isNull() ? QString() : text(q, 4)));
                });
        break;
    case dtSQLite: {
        QStringList tables;
        eachRow(connection,
                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite!_%' ESCAPE '!'"),
                [&](const DbQuery &q) { tables << text(q, 0); });
        for (const QString &table : std::as_const(tables)) {
            // The pragma itself: the engine here predates the table-valued
            // pragma_table_info (SQLite 3.16). Its columns: cid, name, type,
            // notnull, dflt_value, pk.
            QString quoted = table;
            // Doubling quotes keeps a name like a"b one identifier: "a""b".
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            eachRow(connection, QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted), [&](const DbQuery &q) {
                // The declared type is uppercased so its spelling in the DDL does not matter.
                snap.add(table, column(text(q, 1), text(q, 2).toUpper(), q.field(3).toInt() != 0,
                                       q.field(4).isNull() ? QString() : text(q, 4)));
            });
        }
        break;
    }
    case dtMSSQL:
        // SQL Server has no reader; read throws instead of returning an empty snapshot.
        throw DbException(dtMSSQL, QStringLiteral("No catalog reader for SQL Server"));
    }
    // Sorting makes the column order independent of the catalog's order.
    snap.sortColumns();
    return snap;
}

void SchemaSnapshot::add(const QString &table, const Column &column)
{
    // A table's entry is created by its first column.
    m_tables[table].append(column);
}

void SchemaSnapshot::sortColumns()
{
    for (auto &cols : m_tables)
        std::sort(cols.begin(), cols.end(), [](const Column &a, const Column &b) { return a.name < b.name; });
}

bool SchemaSnapshot::hasColumn(const QString &table, const QString &column) const
{
    // An unknown table yields an empty list, so the answer is false.
    const QList<Column> cols = m_tables.value(table);
    return std::any_of(cols.begin(), cols.end(), [&](const Column &c) { return c.name == column; });
}

QStringList SchemaSnapshot::differences(const SchemaSnapshot &expected) const
{
    QStringList out;
    // This pass finds tables only in the expected snapshot; the next walks this snapshot's own
    // tables.
    for (auto it = expected.m_tables.cbegin(); it != expected.m_tables.cend(); ++it) {
        if (!m_tables.contains(it.key()))
            out << QStringLiteral("missing table %1").arg(it.key());
    }
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        const QString &table = it.key();
        if (!expected.m_tables.contains(table)) {
            out << QStringLiteral("extra table %1").arg(table);
            // An extra table's columns are not checked further.
            continue;
        }
        const QList<Column> want = expected.m_tables.value(table);
        const QList<Column> &have = it.value();
        for (const Column &w : want) {
            // Columns are matched by name; a mismatch prints the actual column first, e.g.
            // "users.blocked: blocked SMALLINT instead of blocked SMALLINT DEFAULT 0".
            auto h = std::find_if(have.begin(), have.end(), [&](const Column &c) { return c.name == w.name; });
            if (h == have.end())
                out << QStringLiteral("missing column %1.%2").arg(table, w.name);
            else if (!(*h == w))
                out << QStringLiteral("%1.%2: %3 instead of %4").arg(table, w.name, h->toString(), w.toString());
        }
        // Columns present here but absent from the expected table.
        for (const Column &h : have) {
            if (std::none_of(want.begin(), want.end(), [&](const Column &c) { return c.name == h.name; }))
                out << QStringLiteral("extra column %1.%2").arg(table, h.name);
        }
    }
    // An empty list means the snapshots matched.
    return out;
}

QString SchemaSnapshot::toString() const
{
    QStringList lines;
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        lines << it.key();
        for (const Column &c : it.value())
            lines << QStringLiteral("  ") + c.toString();
    }
    // Each table's name is followed by its columns, indented by two spaces.
    return lines.join(u'\n');
}
