#pragma once

class TAnyDBData;

// The data module's statements of the update check, on the module's main
// query (Query()/Transaction()). Kept beside the registry statements, as
// free functions over the module so that the module's header stays as it is.
namespace AnyDBDataUpdateCheck {

// The lowest client version of the registered Windows clients of the main
// product ("ver" of the users rows with os = 0 and prod = 0); 0 when there
// is none, without a connection and on a database error.
int OldestClientVersion(TAnyDBData &dm);

// "UPDATE options SET maxzubver = %d": the newest Windows client version
// known, for the clients. Commits. Raises EZubDBError.
void SetMaxZubVer(TAnyDBData &dm, int version);

} // namespace AnyDBDataUpdateCheck
