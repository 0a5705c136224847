#!/usr/bin/env bash
# Installs the packages, builds the console alone, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh --target zubvantry
exec "${BUILD_DIR:-build}/console/zubvantry" "$@"
