#!/usr/bin/env bash
# Builds the programs and runs the evaluation on the bundled sample season
# in a fresh copy of examples/season (default: out/season).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
dir=${SEASON_DIR:-out/season}
rm -rf "$dir"
mkdir -p "$dir"
cp examples/season/WKN*.dbf "$dir"/
( cd "$dir" && "$OLDPWD/${BUILD_DIR:-build}/evaluate" "$@" )
echo
echo "best.txt: $dir/best.txt"
