#!/usr/bin/env bash
# The whole test suite on a fresh machine: installs the packages, builds,
# starts the test database servers, runs ctest, and stops the servers
# whatever the result.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/install-deps.sh
# The programs and the test suites; the benchmarks are left out.
scripts/build.sh --target zub_tests
# A short run of the discovery datagram fuzzer (clang, sanitizers).
FUZZ_SECONDS=${FUZZ_SECONDS:-20} scripts/fuzz-discovery.sh

export ZUB_TEST_STATE=${ZUB_TEST_STATE:-/tmp/zubvantry-test-servers}
trap '"$ROOT/scripts/test-servers.sh" stop' EXIT
scripts/test-servers.sh start
# shellcheck disable=SC1091
source "$ZUB_TEST_STATE/env.sh"

export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-build}"
# The embedded Firebird engine and SQLite run inside the test processes:
# they skip fsync too (see test-servers.sh).
NOSYNC=()
if command -v eatmydata >/dev/null; then NOSYNC=(eatmydata); fi
"${NOSYNC[@]}" ctest --output-on-failure --timeout 600 "$@"
