#include "AnyDBDataU.h"

// Conversions of phrase contents that some upgrade steps need.

void TAnyDBData::registerSQLiteFunctions()
{
}

void TAnyDBData::activateSQLiteFunctions(const QStringList &names)
{
    Q_UNUSED(names);
}

void TAnyDBData::deactivateSQLiteFunctions(const QStringList &names)
{
    Q_UNUSED(names);
}

bool TAnyDBData::ConvertMSEnc()
{
    return false;
}

bool TAnyDBData::ConvertPhrases16()
{
    return false;
}
