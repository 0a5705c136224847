#pragma once

// The database client libraries as a whole, beside the connections: what
// the console does with them before it exits.
namespace DatabaseEngines {

// Shuts down, in order, the engines that the process used (the Firebird
// client library with its embedded engine), so that none of their threads
// is still at work while the exit handlers run. Call it from the main
// thread once every connection is closed, right before the process exits.
void shutdown();

} // namespace DatabaseEngines
