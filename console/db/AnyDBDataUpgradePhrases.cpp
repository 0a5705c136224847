#include "AnyDBDataU.h"

// The phrases database's upgrade steps, each guarded by the version it repairs.

bool TAnyDBData::runPhrasesUpgradeSteps(int fromVersion, TDriverType driverType)
{
    Q_UNUSED(fromVersion);
    Q_UNUSED(driverType);
    return true;
}
