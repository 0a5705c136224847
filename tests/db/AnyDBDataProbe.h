/*
 * Subclasses TAnyDBData and replaces its three creation methods and the upgrade step with
 * recorders that append a line to calls instead of touching a database. The public fields steer
 * what the base class sees: createResult becomes the creation result, upgradeFails makes the
 * upgrade throw, and the upgrade result depends on the database kind. Tests set the fields, run an
 * open through the base class, then read calls in order.
 */
#pragma once

#include "AnyDBDataU.h"
#include "ZubExceptions.h"

#include <QStringList>

// The data module with the creation operations and the upgrade seam replaced
// by recorders, so the tests see which way an open went.
class AnyDBDataProbe : public TAnyDBData
{
public:
    // Lines are "name path version driver" or "upgrade kind from to", in call order.
    QStringList calls;
    int createResult = 0;
    // Takes effect only in CreateLicenseDatabase, and only when createResult is 0.
    bool reconnectAfterCreate = false;
    bool upgradeFails = false;

    TOpenResult CreatePhrasesDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                              bool osAuth, TDriverType DriverType, bool CreateLevels) override
    {
        Q_UNUSED(UsrName); Q_UNUSED(Pwd); Q_UNUSED(osAuth); Q_UNUSED(CreateLevels);
        calls << QStringLiteral("CreatePhrasesDatabase %1 %2 %3").arg(APath).arg(AVer).arg(int(DriverType));
        return TOpenResult(createResult);
    }
    TOpenResult CreateLicenseDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                              bool osAuth, TDriverType DriverType) override
    {
        Q_UNUSED(UsrName); Q_UNUSED(Pwd); Q_UNUSED(osAuth);
        calls << QStringLiteral("CreateLicenseDatabase %1 %2 %3").arg(APath).arg(AVer).arg(int(DriverType));
        // A successful creation ends connected to the new database.
        if (createResult == 0 && reconnectAfterCreate)
            Database()->open();
        return TOpenResult(createResult);
    }
    TOpenResult CreateStatsDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                            bool osAuth, TDriverType DriverType) override
    {
        Q_UNUSED(UsrName); Q_UNUSED(Pwd); Q_UNUSED(osAuth);
        calls << QStringLiteral("CreateStatsDatabase %1 %2 %3").arg(APath).arg(AVer).arg(int(DriverType));
        return TOpenResult(createResult);
    }

protected:
    bool runUpgrade(TZubDbKind kind, int fromVersion, int toVersion, int optionsOid,
                    TDriverType driverType) override
    {
        Q_UNUSED(optionsOid); Q_UNUSED(driverType);
        calls << QStringLiteral("upgrade %1 %2 %3").arg(int(kind)).arg(fromVersion).arg(toVersion);
        // Throws an EZubException naming fromVersion, so a test can see how the open handles a
        // failed upgrade.
        if (upgradeFails)
            throw EZubException(QStringLiteral("Schema upgrade from version %1 failed").arg(fromVersion));
        // The statistics database keeps its version; the others reach toVersion.
        return kind != TZubDbKind::Stats;
    }
};
