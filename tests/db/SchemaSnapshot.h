#pragma once

// The shape of an open database as its engine's catalog reports it: every
// user table with its columns, each column's type and, in full detail, its
// nullability and default. Two snapshots compare equal when the databases
// have the same tables and columns of the same types, whatever order the
// columns were added in, so a database brought forward by an upgrade can
// be held against a freshly created one. Firebird, MySQL/MariaDB and SQLite.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class DbConnection;

class SchemaSnapshot
{
public:
    enum class Detail {
        Types,    // names and types only
        Full,     // also NOT NULL and the default
    };

    struct Column {
        QString name;
        QString type;         // as the engine names it, e.g. "VARCHAR(64)", "DECIMAL(9,2)", "int(11)"
        bool notNull = false; // Detail::Full only
        QString defaultValue; // Detail::Full only; empty: none
        bool operator==(const Column &o) const = default;
        QString toString() const;
    };

    // Reads the catalog through the connection (its back-end decides how).
    // Names are kept as the catalog spells them. Throws DbException.
    static SchemaSnapshot read(DbConnection *connection, Detail detail = Detail::Full);

    QStringList tables() const { return m_tables.keys(); }
    // The columns of a table sorted by name; empty for an unknown table.
    QList<Column> columns(const QString &table) const { return m_tables.value(table); }
    bool hasColumn(const QString &table, const QString &column) const;

    bool operator==(const SchemaSnapshot &o) const { return m_tables == o.m_tables; }
    // What sets this snapshot apart from expected, one line per table or
    // column: "missing table t", "extra table t", "missing column t.c",
    // "extra column t.c", "t.c: <this> instead of <expected>". Empty when equal.
    QStringList differences(const SchemaSnapshot &expected) const;
    // Every table and column, one per line (for failure messages).
    QString toString() const;

private:
    void add(const QString &table, const Column &column);
    void sortColumns();

    QMap<QString, QList<Column>> m_tables;
};
