#pragma once

#include "DbTypes.h"

#include <QString>

namespace DbErrorTexts {

// Number of the text that names the kind of a database error in the database
// error box and in the connection step's failure text: native code 335545029
// gives 471; otherwise record locked 453, unique or foreign key violated 454,
// user or password invalid or expired 455, server gone 456, any other kind 452.
int kindTextNumber(TDBErrorKind kind, int nativeCode);

// The text of a database error for the user: the text of its kind, two line
// breaks, the engine's message (the kind's text alone when there is none).
QString errorText(TDBErrorKind kind, int nativeCode, const QString &message);

} // namespace DbErrorTexts
