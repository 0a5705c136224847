#!/usr/bin/env bash
# Builds the fuzz targets (the discovery datagram handler and the macro walk
# of phrase texts) with clang in a build folder of its own (FUZZ_BUILD_DIR,
# default build-fuzz) and runs them one after the other, FUZZ_SECONDS seconds
# (default 20) shared between them. The library code is built with coverage
# and address and undefined-behaviour checks. Exits non-zero when a fuzzer
# finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_TO_RUN=${FUZZ_SECONDS:-20}
MODE=${1:-}
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: fuzzing skipped"
  exit 0
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
fi
generator=()
if [ ! -f "$BUILD/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
if [ "$MODE" != --run-only ]; then
  flock -o "${ZUB_BUILD_LOCK:-/tmp/zub-build.lock}" cmake "${generator[@]}" -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DZUB_FUZZ=ON -DZUB_BUILD_BENCH=OFF >/dev/null
  flock -o "${ZUB_BUILD_LOCK:-/tmp/zub-build.lock}" cmake --build "$BUILD" -j"$(nproc)" --target fuzz_discovery fuzz_macros
fi
[ "$MODE" != --build-only ] || exit 0
corpus="$BUILD/fuzz-corpus"
mkdir -p "$corpus"
printf 'where_are_you' > "$corpus/plain"
printf 'where_are_you: 5000 ' > "$corpus/port"
printf 'xxwhere_are_you:abc' > "$corpus/word"
printf '[Server]\nLocation=SRV:zublicense\nPhrasesLocation=D:\\db\\\0where_are_you:-1' > "$corpus/config"
macros="$BUILD/fuzz-corpus-macros"
mkdir -p "$macros"
printf 'Dear {#date abc}, {#insert x} and {#embed a {#time b}}.' > "$macros/plain"
printf '{\\rtf1 \\{#date abc\\}\\par \\{\\{#x y\\}}' > "$macros/rtf"
printf '{{#date a} \\{#b c} {#d \\}e} {#f {#g h}} {#nohead}' > "$macros/escapes"

first=$(( SECONDS_TO_RUN / 2 ))
[ "$first" -ge 1 ] || first=1
second=$(( SECONDS_TO_RUN - first ))
[ "$second" -ge 1 ] || second=1
status=0
echo "== fuzz_discovery (${first}s)"
"$BUILD/tests/fuzz/fuzz_discovery" -max_total_time="$first" -max_len=9000 \
  -print_final_stats=1 "$corpus" || status=1
echo "== fuzz_macros (${second}s)"
"$BUILD/tests/fuzz/fuzz_macros" -max_total_time="$second" -max_len=4096 \
  -print_final_stats=1 "$macros" || status=1
exit $status
