#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build); SANITIZE=1 builds
# with AddressSanitizer and UndefinedBehaviorSanitizer. Warnings stop the
# build here (SORTRUN_WERROR=ON), so that every test run catches them, and
# the code's asserts are checked (SORTRUN_ASSERTS=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${BUILD_DIR:-build}
san=OFF
[ "${SANITIZE:-0}" = 1 ] && san=ON
cmake -S . -B "$dir" -G Ninja -DSORTRUN_SANITIZE=$san -DSORTRUN_WERROR=ON -DSORTRUN_ASSERTS=ON >/dev/null
cmake --build "$dir"
