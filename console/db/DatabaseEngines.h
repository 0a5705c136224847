#pragma once

// The database client libraries as a whole, beside the connections: what
// the console does with them before it exits.
namespace DatabaseEngines {

// Sets up, once at start-up, what the client libraries do process-wide, so
// that it does not happen with the first connection: the Firebird client
// library's own handling of SIGINT and SIGTERM is set up and taken back, so
// that the program alone decides how it ends on a signal. Call it from the
// main thread after the program's signal handling is installed.
void prepare();

// Shuts down, in order, the engines that the process used (the Firebird
// client library with its embedded engine), so that none of their threads
// is still at work while the exit handlers run. Call it from the main
// thread once every connection is closed, right before the process exits.
void shutdown();

} // namespace DatabaseEngines
