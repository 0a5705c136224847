#!/usr/bin/env bash
# Storing a 100 MB client installer on each engine here (see README.md).
# Builds bench_installer and runs it against the test servers, holding the
# test lock (it raises the MariaDB server's max_allowed_packet for its run and
# restores it). Usage: bench/installer/run.sh [--size MB] [--runs N]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${ZUB_BUILD_DIR:-$ROOT/build}
if [ -z "${ZUB_BENCH_SKIP_BUILD:-}" ]; then
  flock /tmp/zub-build.lock cmake --build "$BUILD" -j2 --target bench_installer >/dev/null
fi
BENCH=$(find "$BUILD/bench" -name bench_installer -type f -perm -u+x | head -1)
"$ROOT/scripts/test-servers.sh" start >/dev/null
# shellcheck disable=SC1091
source "${ZUB_TEST_STATE:-/tmp/zubvantry-test-servers}/env.sh"
exec flock -o /tmp/zub-test.lock "$BENCH" "$@"
