#pragma once

#include <QString>
#include <QStringList>

// What a schema statement creates, read from its head, so that a script can
// be run again after an interruption: a statement whose object the catalogue
// already holds is skipped instead of failing ("duplicate column", "table
// exists"). Names come back as written, without their quotes; quoted tells
// whether they were quoted (Firebird keeps the case of quoted names only).
// Statements of other shapes are Other: they always run.
class SchemaStatement
{
public:
    enum class Kind {
        Other,
        Table,          // CREATE TABLE name
        Column,         // ALTER TABLE table ADD [COLUMN] name ...
        Constraint,     // ALTER TABLE table ADD CONSTRAINT name ...
        UniqueKey,      // ALTER TABLE table ADD UNIQUE [KEY|INDEX] (columns)
        Index,          // CREATE [UNIQUE] [NONCLUSTERED|CLUSTERED] INDEX name ON table
        Generator,      // CREATE GENERATOR name / CREATE SEQUENCE name
        GeneratorReset, // SET GENERATOR name TO value
        Trigger,        // CREATE TRIGGER name
        Procedure,      // CREATE PROCEDURE name
        Role,           // CREATE ROLE name
    };

    static SchemaStatement parse(const QString &statement);

    Kind kind() const { return m_kind; }
    QString name() const { return m_name; }
    bool nameQuoted() const { return m_nameQuoted; }
    QString table() const { return m_table; }
    bool tableQuoted() const { return m_tableQuoted; }
    QStringList columns() const { return m_columns; }

private:
    Kind m_kind = Kind::Other;
    QString m_name;
    bool m_nameQuoted = false;
    QString m_table;
    bool m_tableQuoted = false;
    QStringList m_columns;
};
