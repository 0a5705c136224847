#!/usr/bin/env bash
# The window's longest stall per row (see README.md): builds
# bench_responsiveness through the build lock, runs each row in a process of
# its own under Xvfb and prints the table "row | longest stall ms | note".
# Rows start their own database servers (never the shared test servers).
#
# Usage: bench/responsiveness/run.sh [row...] [-- bench options]
#   e.g. run.sh history-mariadb -- --history-entries 200000
# Rows: bench_responsiveness --list. ZUB_BENCH_SKIP_BUILD=1 skips the build;
# ZUB_BUILD_DIR names the build folder (default: build).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${ZUB_BUILD_DIR:-$ROOT/build}
if [ -z "${ZUB_BENCH_SKIP_BUILD:-}" ]; then
  (cd "$ROOT" && BUILD_DIR=$BUILD flock /tmp/zub-build.lock scripts/build.sh --target bench_responsiveness >/dev/null)
fi
BENCH=$(find "$BUILD/bench/responsiveness" -name bench_responsiveness -type f -perm -u+x | head -1)

rows=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do rows+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
if [ ${#rows[@]} -eq 0 ]; then
  mapfile -t rows < <(QT_QPA_PLATFORM=offscreen "$BENCH" --list)
fi

# The embedded engine and the private servers skip fsync when eatmydata is
# installed: the benchmark measures the window, not the disk.
nosync=()
if command -v eatmydata >/dev/null; then nosync=(eatmydata); fi

# Each row's folder (profile, servers' data, files) lies under one folder,
# removed after each row, also after a row that was killed.
export ZUB_BENCH_DIR
ZUB_BENCH_DIR=$(mktemp -d /tmp/zub-bench-responsiveness.XXXXXX)
trap 'rm -rf "$ZUB_BENCH_DIR"' EXIT
LOG=${ZUB_BENCH_LOG:-/tmp/zub-bench-responsiveness.log}
: >"$LOG"
table=()
for row in "${rows[@]}"; do
  echo "== $row" | tee -a "$LOG" >&2
  line=$(QT_QPA_PLATFORM=xcb timeout 3600 xvfb-run -a -s "-screen 0 1280x1024x24" \
           "${nosync[@]}" "$BENCH" --row "$row" "$@" 2>>"$LOG" | tee -a "$LOG" | grep '^RESULT' | tail -1 || true)
  rm -rf "${ZUB_BENCH_DIR:?}/$row"
  if [ -z "$line" ]; then
    table+=("$row | n/a | the row ended without a result (see $LOG)")
  else
    IFS=$'\t' read -r _ name ms note <<<"$line"
    table+=("$name | $ms | $note")
  fi
done

echo "row | longest stall ms | note"
echo "---|---|---"
printf '%s\n' "${table[@]}"
