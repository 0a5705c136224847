#pragma once

#include "DbException.h"

#include <QString>

// Classification of SQLite result codes (SQLCipher) into error kinds.
namespace SQLiteErrors {

// The kind of an error from its extended result code and the engine's message.
TDBErrorKind classify(int extendedCode, const QString &message);
// The exception for a failed call: native code = primary result code,
// extended code = the extended result code.
DbException make(int extendedCode, const QString &message);

} // namespace SQLiteErrors
