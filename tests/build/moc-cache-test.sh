#!/usr/bin/env bash
# The moc result cache: a second run is served from the cache with moc's own
# output and dependency file; another checkout of the same sources is served
# too; a change in a header moc read, or in the input, is not; failures and
# calls of another shape go to moc and are not kept.
# usage: moc-cache-test.sh PYTHON moc-cache.py MOC QT-INCLUDE-DIRS (;-separated)
set -euo pipefail
PY=$1 WRAPPER=$2 MOC=$3
QT_INCLUDES=()
IFS=';' read -r -a qt_dirs <<< "$4"
for d in "${qt_dirs[@]}"; do QT_INCLUDES+=("-I$d"); done
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# moc behind a counter: a result served from the cache leaves it untouched.
REAL_MOC=$MOC
MOC=$T/moc
printf '#!/bin/sh\necho run >> "%s/runs"\nexec "%s" "$@"\n' "$T" "$REAL_MOC" > "$MOC"
chmod +x "$MOC"
runs() { cat "$T/runs" 2>/dev/null | wc -l; }
export ZUB_MOC_CACHE_DIR=$T/cache
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

checkout() { # dir: a small project with a header moc reads through an include
  mkdir -p "$1/src/inc" "$1/build/out"
  cat > "$1/src/inc/types.h" <<'H'
#define ZUB_COUNT_TYPE int
H
  cat > "$1/src/widget.h" <<'H'
#include <QObject>
#include "types.h"
class Widget : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void counted(ZUB_COUNT_TYPE n);
};
H
}

cached_moc() { # checkout, extra arguments...: moc through the cache, output in build/out
  local c=$1; shift
  "$PY" "$WRAPPER" --moc "$MOC" --source "$c/src" --binary "$c/build" -- \
    -DQT_CORE_LIB "-I$c/src/inc" "${QT_INCLUDES[@]}" "$@" \
    --output-dep-file -o "$c/build/out/moc_widget.cpp" "$c/src/widget.h"
}

plain_moc() { # checkout: what moc itself writes
  "$REAL_MOC" -DQT_CORE_LIB "-I$1/src/inc" "${QT_INCLUDES[@]}" --output-dep-file -o "$1/build/out/plain.cpp" "$1/src/widget.h"
}

entries() { find "$ZUB_MOC_CACHE_DIR" -name '*.out' 2>/dev/null | wc -l; }

deps_of() { tr -s ' \\\n' '\n\n\n' < "$1" | grep -v ':$' | sort; }

A=$T/a B=$T/b
checkout "$A"
checkout "$B"

# First run: moc runs, the result is kept.
cached_moc "$A" || fail "first run failed"
[ "$(entries)" = 1 ] || fail "first run kept $(entries) results, expected 1"
plain_moc "$A"
cmp -s "$A/build/out/moc_widget.cpp" "$A/build/out/plain.cpp" || fail "first output differs from moc's"
cp "$A/build/out/moc_widget.cpp" "$T/first.cpp"
cp "$A/build/out/moc_widget.cpp.d" "$T/first.d"

[ "$(stat -c %a "$A/build/out/moc_widget.cpp")" = "$(stat -c %a "$A/build/out/plain.cpp")" ] \
  || fail "output's mode differs from moc's own"

# Second run: served from the cache.
rm "$A/build/out/moc_widget.cpp" "$A/build/out/moc_widget.cpp.d"
cached_moc "$A" || fail "second run failed"
[ "$(runs)" = 1 ] || fail "second run was not served from the cache"
cmp -s "$A/build/out/moc_widget.cpp" "$T/first.cpp" || fail "served output differs"
[ "$(stat -c %a "$A/build/out/moc_widget.cpp")" = "$(stat -c %a "$A/build/out/plain.cpp")" ] \
  || fail "served output's mode differs from moc's own"
diff <(deps_of "$T/first.d") <(deps_of "$A/build/out/moc_widget.cpp.d") >/dev/null || fail "served dependency file differs"
grep -q "^$A/build/out/moc_widget.cpp:" "$A/build/out/moc_widget.cpp.d" || fail "dependency file names another output"

# Another checkout of the same sources: served too, with its own paths.
cached_moc "$B" || fail "another checkout's run failed"
[ "$(runs)" = 1 ] || fail "another checkout was not served"
cmp -s "$B/build/out/moc_widget.cpp" "$T/first.cpp" || fail "another checkout's output differs"
grep -q "$B/src/inc/types.h" "$B/build/out/moc_widget.cpp.d" || fail "another checkout's dependency file names the first checkout"
if grep -q "$T" "$T/first.cpp"; then fail "the kept output names the checkout"; fi

# A header moc read changes: moc runs again and the new output is served.
echo '#define ZUB_COUNT_TYPE qint64' > "$A/src/inc/types.h"
cached_moc "$A" || fail "run after the header change failed"
plain_moc "$A"
cmp -s "$A/build/out/moc_widget.cpp" "$A/build/out/plain.cpp" || fail "output after the header change differs from moc's"
grep -q qint64 "$A/build/out/moc_widget.cpp" || fail "the header change did not reach the output"
[ "$(entries)" = 2 ] || fail "header change: $(entries) results kept, expected 2"
# Both versions stay: the other checkout is still served its own.
cached_moc "$B" || fail "the unchanged checkout's run failed"
[ "$(runs)" = 2 ] || fail "the unchanged checkout was not served after the other changed"
cmp -s "$B/build/out/moc_widget.cpp" "$T/first.cpp" || fail "the unchanged checkout got the other's output"

# The input changes: a different key, moc runs.
sed -i 's/counted/tallied/' "$A/src/widget.h"
cached_moc "$A" || fail "run after the input change failed"
grep -q tallied "$A/build/out/moc_widget.cpp" || fail "the input change did not reach the output"

# A failing moc: its exit status and message come through, nothing is kept.
before=$(entries)
printf '#include <QObject>\nclass Broken : public QObject { Q_OBJECT Q_PROPERTY(int) };\n' > "$A/src/widget.h"
if cached_moc "$A" 2>"$T/err"; then fail "a failing moc was reported as success"; fi
[ -s "$T/err" ] || fail "moc's error message was lost"
[ "$(entries)" = "$before" ] || fail "a failing run was kept"

# Another shape of call goes to moc as it is.
"$PY" "$WRAPPER" --moc "$MOC" --source "$A/src" --binary "$A/build" -- --version | grep -q moc \
  || fail "moc --version did not reach moc"

if [ $fails -gt 0 ]; then
  echo "$fails check(s) failed"
  exit 1
fi
echo "all checks passed"
