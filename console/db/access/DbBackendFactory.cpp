#include "DbBackend.h"
#include "FirebirdBackend.h"

#include "MSSQLBackend.h"
#include "MySQLBackend.h"
#include "SQLiteBackend.h"

// One backend per engine. Each engine's source file defines its create function.
std::unique_ptr<DbBackend> DbBackend::create(TDriverType type)
{
    switch (type) {
    case dtFirebird:
        return createFirebirdBackend();
    case dtMSSQL:
        return std::make_unique<MSSQLBackend>();
    case dtMySQL:
        return std::make_unique<MySQLBackend>();
    case dtSQLite:
        return createSQLiteBackend();
    default:
        break;
    }
    throw DbException(type, QStringLiteral("No database driver for back-end %1").arg(int(type)));
}
