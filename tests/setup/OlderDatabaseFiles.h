#pragma once

// SQLite database files of an older generation for the existing-database
// check: a phrases file (keyed, SQLCipher) or a statistics file created by
// the data module at the current schema, then taken back to an older
// version, and the version read back through a connection of the test's own.

#include "AnyDBDataU.h"
#include "../db/DbTestSql.h"
#include "SqlUtils.h"

#include <QString>
#include <QStringList>

namespace OlderDatabaseFiles {

inline DbConnection *connect(DbConnection &c, TZubDbKind kind, const QString &file)
{
    c.params() = TAnyDBData::BuildMainParams(kind, dtSQLite, QString(), file, QString(), false, QString(),
                                             QString(), false, QString());
    c.open();
    return &c;
}

// A current file of that kind with its options row at version; undo: the
// statements that take back what the later steps added.
inline bool make(TZubDbKind kind, const QString &file, int version, const QStringList &undo = {})
{
    {
        TAnyDBData dm;
        const int result = kind == TZubDbKind::Phrases
            ? dm.OpenPhrasesDatabase(file, ZubUserRole, false, dtSQLite, true, false)
            : dm.OpenStatsDatabase(file, TAnyDBData::StatsVersion, QString(), QString(), QString(), false, dtSQLite,
                                   true, false);
        if (result != 0)
            return false;
        dm.CloseDatabase();
    }
    DbConnection c;
    DbTestSql::exec(connect(c, kind, file), undo + QStringList{QStringLiteral("UPDATE options SET version = %1").arg(version)});
    c.close();
    return true;
}

// The version in the file's options row.
inline int version(TZubDbKind kind, const QString &file)
{
    DbConnection c;
    const int v = int(DbTestSql::integer(connect(c, kind, file), QStringLiteral("SELECT version FROM options")));
    c.close();
    return v;
}

// Whether a table's definition in the file names a column (this SQLite has
// no table-valued pragmas).
inline bool hasColumn(TZubDbKind kind, const QString &file, const QString &table, const QString &column)
{
    DbConnection c;
    const qint64 n = DbTestSql::integer(
        connect(c, kind, file),
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1' AND sql LIKE '%%2%'")
            .arg(table, column));
    c.close();
    return n > 0;
}

} // namespace OlderDatabaseFiles
