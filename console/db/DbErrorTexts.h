#pragma once

#include "DbTypes.h"

namespace DbErrorTexts {

// Number of the text that names the kind of a database error in the database
// error box and in the connection step's failure text: native code 335545029
// gives 471; otherwise record locked 453, unique or foreign key violated 454,
// user or password invalid or expired 455, server gone 456, any other kind 452.
int kindTextNumber(TDBErrorKind kind, int nativeCode);

} // namespace DbErrorTexts
