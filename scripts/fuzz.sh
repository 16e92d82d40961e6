#!/usr/bin/env bash
# Builds the fuzz target run_sort_fuzz with clang and libFuzzer (into
# BUILD_DIR, default build-fuzz) and runs it for a bounded time (the first
# argument in seconds, default 60) on a copy of the committed seed corpus
# tests/fuzz/corpus. A crash, a leak, undefined behaviour, an input that
# runs longer than 25 seconds or a run above 2 GB fails the script; the
# input that caused it is kept in the build folder (crash-*, leak-*, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
FUZZ=1 bash scripts/setup.sh
dir=${BUILD_DIR:-build-fuzz}
seconds=${1:-60}
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSORTRUN_FUZZ=ON >/dev/null
cmake --build "$dir" --target run_sort_fuzz
corpus="$root/$dir/fuzz-corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp tests/fuzz/corpus/* "$corpus"/
# The target makes and removes a folder of its own for the runs; it is
# started in an empty folder all the same, with nothing to read on stdin.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$root/$dir/run_sort_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=32768 \
  -print_final_stats=1 -artifact_prefix="$root/$dir/" "$corpus" </dev/null
