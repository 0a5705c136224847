#!/bin/sh
# Runs one test program with a profile of its own: a fresh home, XDG folders
# and runtime folder, removed afterwards. The suites run side by side (ctest
# -j), and none of them may read or write the user's settings, the shared
# settings folder (/etc/xdg) or another suite's single-instance lock.
# Usage: run-isolated.sh <program> [arguments]
d=$(mktemp -d "${TMPDIR:-/tmp}/zub-test.XXXXXX") || exit 1
trap 'rm -rf "$d"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -m 700 "$d/home" "$d/config" "$d/data" "$d/cache" "$d/xdg" "$d/runtime" || exit 1
HOME=$d/home XDG_CONFIG_HOME=$d/config XDG_DATA_HOME=$d/data XDG_CACHE_HOME=$d/cache \
XDG_CONFIG_DIRS=$d/xdg XDG_RUNTIME_DIR=$d/runtime "$@" &
child=$!
# A time-out of ctest ends this shell; the program goes with it.
trap 'kill -TERM $child 2>/dev/null; wait $child; exit 143' TERM
wait $child
