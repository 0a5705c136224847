#include "DbScriptsResource.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initScriptsResource()
{
    Q_INIT_RESOURCE(scripts);
}

void initDbScripts()
{
    static const bool done = (initScriptsResource(), true);
    Q_UNUSED(done);
}
