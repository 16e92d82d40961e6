#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (into BUILD_DIR, default
# build-fuzz) and runs each for a bounded time (the first argument, in
# seconds per target, default 60) on a copy of its committed seed corpus:
#   run_sort_fuzz   the engine on the fault double (tests/fuzz/corpus)
#   posix_run_fuzz  the engine on the real POSIX services with the threaded
#                   merge, spills, the temporary output and the claims
#                   (tests/fuzz/posix_corpus and tests/fuzz/corpus)
#   import_fuzz     the import's readers of xlsx, ods and CSV and the check
#                   of their sheets (tests/fuzz/import_corpus)
# Further arguments name the targets to run (default: all three). A crash, a
# leak, undefined behaviour, a broken invariant of a target, an input that
# runs longer than 25 seconds or a run above 2 GB fails the script; the
# input that caused it is kept in the build folder (crash-*, leak-*, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
FUZZ=1 bash scripts/setup.sh
dir=${BUILD_DIR:-build-fuzz}
# A relative build folder is taken from the repository's root, where the
# script runs; the targets themselves are started elsewhere.
case $dir in
  /*) ;;
  *) dir=$root/$dir ;;
esac
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(run_sort_fuzz posix_run_fuzz import_fuzz)
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSORTRUN_FUZZ=ON >/dev/null
cmake --build "$dir" --target "${targets[@]}"
# The targets make and remove a folder of their own for the runs; they are
# started in an empty folder all the same, with nothing to read on stdin.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  corpus="$dir/fuzz-corpus-$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  case $target in
    run_sort_fuzz) cp tests/fuzz/corpus/* "$corpus"/ ;;
    posix_run_fuzz) cp tests/fuzz/corpus/* tests/fuzz/posix_corpus/* "$corpus"/ ;;
    import_fuzz) cp tests/fuzz/import_corpus/* "$corpus"/ ;;
    *) echo "fuzz.sh: no target $target" >&2; exit 2 ;;
  esac
  echo "== $target: $seconds s"
  (cd "$work" && "$dir/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=32768 \
    -print_final_stats=1 -artifact_prefix="$dir/$target-" "$corpus" </dev/null)
done
