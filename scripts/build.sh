#!/usr/bin/env bash
# Configures and builds into build/ (or $SONAVEL_BUILD_DIR) with the given extra CMake options.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SONAVEL_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
