#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs the packages, builds,
# starts the test database servers, runs ctest, and stops the servers
# whatever the result. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/install-deps.sh

export ZUB_TEST_STATE=${ZUB_TEST_STATE:-/tmp/zubvantry-test-servers}
mkdir -p "$ZUB_TEST_STATE"
servers=
fuzzer=
stop_servers() {
  # A start still under way finishes first, so that nothing stays running.
  if [ -n "$servers" ]; then wait "$servers" 2>/dev/null || true; fi
  if [ -n "$fuzzer" ]; then kill -- -"$fuzzer" 2>/dev/null || true; wait "$fuzzer" 2>/dev/null || true; fi
  "$ROOT/scripts/test-servers.sh" stop
  # The Galera cluster, when ctest started it for the suites labelled
  # "galera" and could not stop it itself (an interrupted run).
  "$ROOT/scripts/test-servers.sh" stop-galera
}
trap stop_servers EXIT
# The servers start while the build runs.
scripts/test-servers.sh start >"$ZUB_TEST_STATE/start.log" 2>&1 &
servers=$!

# The programs and the test suites; the benchmarks are left out.
scripts/build.sh --target zub_tests
# The fuzzers (discovery datagrams, macro texts; clang, sanitizers) are built and
# run beside the suites: the suites mostly wait for their servers.
fuzz_log=$ZUB_TEST_STATE/fuzz.log
# A session of its own, so that an early exit can stop the whole job.
setsid bash -c 'scripts/fuzz-discovery.sh --build-only || exit 90
  FUZZ_SECONDS=${FUZZ_SECONDS:-20} exec scripts/fuzz-discovery.sh --run-only' >"$fuzz_log" 2>&1 &
fuzzer=$!

started=0
wait $servers && started=1
servers=
if [ $started = 0 ]; then
  cat "$ZUB_TEST_STATE/start.log" >&2
  exit 1
fi
cat "$ZUB_TEST_STATE/start.log"
# shellcheck disable=SC1091
source "$ZUB_TEST_STATE/env.sh"

export QT_QPA_PLATFORM=offscreen
# The embedded Firebird engine and SQLite run inside the test processes:
# they skip fsync too (see test-servers.sh).
NOSYNC=()
if command -v eatmydata >/dev/null; then NOSYNC=(eatmydata); fi
# Suites run two at a time; those that share a test server take turns
# (see tests/CMakeLists.txt).
status=0
(cd "${BUILD_DIR:-build}" && "${NOSYNC[@]}" ctest --output-on-failure --timeout 600 -j"${TEST_JOBS:-2}" "$@") || status=$?

fuzz_status=0
wait $fuzzer || fuzz_status=$?
fuzzer=
if [ $fuzz_status = 0 ]; then
  tail -n 12 "$fuzz_log"
else
  cat "$fuzz_log"
  if [ $fuzz_status = 90 ]; then
    echo "The fuzzers did not build (log above)." >&2
  else
    echo "A fuzzer found a fault (log above)." >&2
  fi
  status=1
fi
exit $status
