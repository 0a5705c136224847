#pragma once

// The exit status of zubvantryctl (documented in zubvantryctl(1)); the
// check subcommand answers with the monitoring plugin's own numbers instead.
namespace CtlExit {
enum : int {
    Ok = 0,
    Failed = 1,        // the operation failed (the database's or the system's message on stderr)
    Usage = 2,         // wrong arguments
    NotConfigured = 3, // no settings: no registry location
    NotFound = 4,      // a client, installer or file named does not exist
    LoginRejected = 5, // the server refused the user name or password
    Version = 6,       // the database's schema is newer or older than this program
};
} // namespace CtlExit
