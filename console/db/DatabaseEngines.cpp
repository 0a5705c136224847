#include "DatabaseEngines.h"

#include "FirebirdEngine.h"

namespace DatabaseEngines {

void prepare()
{
    FirebirdEngine::prepare();
}

void shutdown()
{
    // Errors at the end are ignored, as those of closing the connections:
    // the process ends either way, only in order.
    FirebirdEngine::shutdown();
}

} // namespace DatabaseEngines
