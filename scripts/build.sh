#!/usr/bin/env bash
# Configures and builds the project into ./build (or $BUILD_DIR).
# Extra arguments go to `cmake --build`, e.g. `--target zubvantry`.
# With ccache installed every compile goes through it; paths are taken
# relative to the checkout, so another clone on the same machine reuses the
# cache.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
fi
# A new build folder uses Ninja when it is installed: with the compiler cache
# warm, a build is mostly many small steps (moc, link), and make's own
# bookkeeping around each of them cost a third of the time. A folder made
# earlier keeps its generator.
generator=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake "${generator[@]}" -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" "$@"
