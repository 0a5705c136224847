#include "AnyDBDataU.h"

#include "SqlUtils.h"

#include <QFileInfo>

// Creation of the three databases. Not available yet: every create operation
// answers "failed" (2) with LastDBError saying so, in this one place. An
// existing SQLite phrases file is reported as existing (7), which is what the
// creation answers for it, so the SQLite phrases open works on existing files.

namespace {
const QString NotAvailable = QStringLiteral("Database creation not available");
}

int TAnyDBData::CreatePhrasesDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                      bool osAuth, TDriverType DriverType, bool CreateLevels)
{
    Q_UNUSED(AVer);
    Q_UNUSED(UsrName);
    Q_UNUSED(Pwd);
    Q_UNUSED(osAuth);
    Q_UNUSED(CreateLevels);
    if (DriverType == dtSQLite && QFileInfo::exists(databasePart(APath)))
        return orAlreadyExists;
    rememberError(NotAvailable);
    return orFailed;
}

int TAnyDBData::CreateLicenseDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                      bool osAuth, TDriverType DriverType)
{
    Q_UNUSED(APath);
    Q_UNUSED(AVer);
    Q_UNUSED(UsrName);
    Q_UNUSED(Pwd);
    Q_UNUSED(osAuth);
    Q_UNUSED(DriverType);
    rememberError(NotAvailable);
    return orFailed;
}

int TAnyDBData::CreateStatsDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                    bool osAuth, TDriverType DriverType)
{
    Q_UNUSED(APath);
    Q_UNUSED(AVer);
    Q_UNUSED(UsrName);
    Q_UNUSED(Pwd);
    Q_UNUSED(osAuth);
    Q_UNUSED(DriverType);
    rememberError(NotAvailable);
    return orFailed;
}
