#pragma once

// The data module's vocabulary for its callers: the back-end number
// (TDriverType), the error kind (TDBErrorKind) and the result of the open and
// create operations (TOpenResult). The pages and the connection supervisor
// include this header, never one of the access layer.

#include "DbTypes.h"

// Result of every open and create operation of the data module.
enum TOpenResult : int {
    orOk = 0,             // opened (or created), schema current
    orFailed = 2,         // LastDBError holds the reason
    orLoginRejected = 3,  // the server rejected user name or password
    orClientOutdated = 5, // the schema is newer than this program
    orUpdateNeeded = 6,   // the schema is older and the upgrade was not allowed
    orAlreadyExists = 7,  // create operations: nothing was changed
    orCreateNeeded = 8,   // registry: too old to upgrade, must be created anew
};
