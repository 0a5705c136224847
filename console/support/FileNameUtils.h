#pragma once

#include "EFileNameError.h"

#include <QString>

// Simple wildcard match and rewriting of file names.

// Both sides compared in lower case, the pattern also trimmed:
//   "*"    matches any non-empty value;
//   "*x*"  matches when x occurs in the value;
//   "x*"   matches when the value begins with x;
//   "*x"   matches when the value ends with x and is longer than x
//          (so "*x" does not match "x" itself);
//   any other pattern must equal the value.
bool wildcardMatch(const QString &pattern, const QString &value);

// Rewrites a file name, looking at the last "\", "/" or ":" in it:
// - after "\" or "/": with keepPrefix the file part becomes
//   prefix + "." + extension; otherwise the file part keeps its name and its
//   extension (what follows its first ".") is replaced by the given one when
//   it differs without regard to case, or the extension is added when there
//   is none; a file part that is only the extension gets the prefix in front;
// - after ":" (a bare drive): with keepPrefix the name up to and including
//   the colon followed by the prefix; otherwise the name itself when
//   fallback is set, else EFileNameError "Wrong file name!" is raised;
// - without any of them: the name itself when fallback is set, else empty.
QString rewriteFileName(const QString &name, const QString &prefix, const QString &extension,
                        bool keepPrefix, bool fallback);
