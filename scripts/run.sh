#!/usr/bin/env bash
# Installs the packages, builds, and starts the console.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/console/zubvantry" "$@"
