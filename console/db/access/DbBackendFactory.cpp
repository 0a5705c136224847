/*
 * Maps a back-end number to its engine backend. create passes that backend to
 * GatedBackend::wrapIfEnabled, while createEngine hands the engine back bare.
 */
#include "DbBackend.h"
#include "FirebirdBackend.h"
#include "GatedBackend.h"
#include "SQLiteBackend.h"

#include "MSSQLBackend.h"
#include "MySQLBackend.h"

std::unique_ptr<DbBackend> DbBackend::create(TDriverType type)
{
    return GatedBackend::wrapIfEnabled(createEngine(type));
}

// One backend per engine. Each engine's source file defines its create function.
std::unique_ptr<DbBackend> DbBackend::createEngine(TDriverType type)
{
    switch (type) {
    case dtMSSQL:
        return std::make_unique<MSSQLBackend>();
    case dtFirebird:
        return createFirebirdBackend();
    case dtSQLite:
        return createSQLiteBackend();
    case dtMySQL:
        return std::make_unique<MySQLBackend>();
    default:
        break;
    }
    // Any number not listed ends here, so a caller gets a backend or an exception, never null.
    throw DbException(type, QStringLiteral("No database driver for back-end %1").arg(int(type)));
}
