#!/usr/bin/env bash
# Measures the README's two commands as a newcomer meets them, on fresh clones
# of this checkout (committed state), with the packages already installed:
#   cold: an empty compiler cache (a private CCACHE_DIR);
#   warm: the same cache, filled by the cold run, and another fresh clone.
# For each: the run command until the console's window is up (under Xvfb),
# then the test command until its last test. Prints the figures; asserts nothing.
# Run it on a quiet machine: the test command starts and stops the test
# database servers itself (stop any servers started by test-servers.sh first).
# Usage: bench/buildtime/run.sh [--no-tests] [--warm-only]
#   --warm-only: one fresh clone with the user's own compiler cache as it is.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d /tmp/zub-buildtime.XXXXXX)
RUN_TESTS=1
WARM_ONLY=0
for a in "$@"; do
  case $a in
    --no-tests) RUN_TESTS=0 ;;
    --warm-only) WARM_ONLY=1 ;;
  esac
done
# The runs get a HOME of their own, so the cache folder is named explicitly.
if [ $WARM_ONLY = 1 ]; then
  export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
else
  export CCACHE_DIR=$WORK/ccache
fi
DISPLAY_NO=:93

Xvfb $DISPLAY_NO -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

window_up() {
  local tree
  tree=$(xwininfo -display $DISPLAY_NO -root -tree 2>/dev/null) || return 1
  [[ $tree == *'"Wordlark Vantry'* ]]
}

measure() { # name
  local name=$1 clone=$WORK/$1 home=$WORK/home-$1
  git clone -q "$SRC" "$clone"
  mkdir -p "$home"
  chmod 700 "$home"
  local start=$(date +%s.%N)
  # A profile of its own, shared settings folder included: the console would
  # otherwise take its locations from the machine's shared copy.
  ( cd "$clone" && HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
      XDG_CONFIG_DIRS=$home/xdg \
      XDG_RUNTIME_DIR=$home DISPLAY=$DISPLAY_NO scripts/run.sh >"$WORK/$name-run.log" 2>&1 ) &
  local runner=$!
  until window_up; do
    if ! kill -0 $runner 2>/dev/null; then echo "$name: the console did not come up (see $WORK/$name-run.log)"; return 1; fi
    sleep 0.5
  done
  local up=$(date +%s.%N)
  pkill -TERM -P $runner || true
  wait $runner 2>/dev/null || true
  printf '%-5s run command until the window is up: %6.1f s\n' "$name" "$(echo "$up - $start" | bc)"
  if [ $RUN_TESTS = 1 ]; then
    start=$(date +%s.%N)
    ( cd "$clone" && scripts/test.sh >"$WORK/$name-test.log" 2>&1 ) || echo "$name: test command failed (see $WORK/$name-test.log)"
    local done=$(date +%s.%N)
    printf '%-5s test command until its last test:  %6.1f s\n' "$name" "$(echo "$done - $start" | bc)"
  fi
}

[ $WARM_ONLY = 1 ] || measure cold
measure warm
echo "clones and logs in $WORK"
