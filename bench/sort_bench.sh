#!/usr/bin/env bash
# Times sortrun against GNU sort on the evaluation's second sort run.
#
#   bash bench/sort_bench.sh [LINES ...]        (default: 1000000 2000000)
#
# For each size it writes LINES result lines of 80 bytes (gen_lines, fixed
# seed), sorts them with
#   sortrun IN OUT 'FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
# and with GNU sort on the same keys, the same memory (745K, the engine's
# default sort area) and one thread, and prints both times and their ratio;
# after the last size, how the times grow with the input. Then it checks
# that both outputs hold the same lines (the engine's output ends with a
# 1Ah byte, which is stripped first; the order of lines with equal keys may
# differ) and that the engine's output is in key order.
#
# Settings: BUILD_DIR (default build; built with scripts/build.sh when the
# programs are missing), RUNS (timed runs per command, default 5),
# BENCH_DIR (scratch directory, default a new temporary one, removed at the
# end). Timing uses hyperfine when installed, else /usr/bin/time (best of
# RUNS).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
runs=${RUNS:-5}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 2000000)

if [ ! -x "$build/sortrun" ] || [ ! -x "$build/gen_lines" ]; then
  BUILD_DIR=$build bash "$root/scripts/build.sh" >/dev/null
fi

if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/sort-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

control='FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
tab=$(printf '\001')  # a byte that no line holds: each line is one field
engine_cmd="'$build/sortrun' IN.T OUT.T '$control' >/dev/null"
gnu_cmd="LC_ALL=C sort -S 745K --parallel=1 -t '$tab' -k1.60,1.63r -k1.1,1.15r -k1.68,1.70r IN.T > GNU.T"

# Mean seconds of the two commands, "engine gnu", on standard output.
time_both() {
  if command -v hyperfine >/dev/null 2>&1; then
    hyperfine --style none --warmup 1 --runs "$runs" --export-csv times.csv \
      -n sortrun "$engine_cmd" -n gnu-sort "$gnu_cmd" >&2
    awk -F, 'NR == 2 { e = $2 } NR == 3 { g = $2 } END { printf "%s %s\n", e, g }' times.csv
  else
    local e g
    e=$(best_of "$engine_cmd")
    g=$(best_of "$gnu_cmd")
    echo "$e $g"
  fi
}

best_of() {
  local best="" t
  for _ in $(seq "$runs"); do
    t=$( { /usr/bin/time -f %e sh -c "$1" ; } 2>&1 >/dev/null | tail -n 1)
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

check_outputs() {
  local last
  last=$(tail -c 1 OUT.T | od -An -tx1 | tr -d ' ')
  if [ "$last" != 1a ]; then
    echo "FAIL: the engine's output does not end with 1Ah" >&2
    return 1
  fi
  head -c -1 OUT.T > OUT.lines
  if ! cmp -s <(LC_ALL=C sort OUT.lines) <(LC_ALL=C sort GNU.T); then
    echo "FAIL: the two outputs do not hold the same lines" >&2
    return 1
  fi
  if ! LC_ALL=C sort -c -s -t "$tab" -k1.60,1.63r -k1.1,1.15r -k1.68,1.70r OUT.lines; then
    echo "FAIL: the engine's output is not in key order" >&2
    return 1
  fi
  if cmp -s OUT.lines GNU.T; then
    echo "  outputs: identical"
  else
    echo "  outputs: the same lines; lines with equal keys in another order"
  fi
}

declare -a engine_times gnu_times
status=0
for n in "${sizes[@]}"; do
  "$build/gen_lines" "$n" 1 > IN.T
  echo "== $n lines ($(( n * 80 )) bytes)"
  read -r e g < <(time_both)
  engine_times+=("$e")
  gnu_times+=("$g")
  awk -v e="$e" -v g="$g" 'BEGIN {
    printf "  sortrun  %.3f s\n  GNU sort %.3f s\n  ratio sortrun / GNU sort: %.2f (target at most 0.70)\n", e, g, e / g }'
  check_outputs || status=1
done

if [ ${#sizes[@]} -gt 1 ]; then
  echo "== growth from ${sizes[0]} lines"
  for i in $(seq 1 $(( ${#sizes[@]} - 1 ))); do
    awk -v n0="${sizes[0]}" -v n="${sizes[$i]}" -v e0="${engine_times[0]}" -v e="${engine_times[$i]}" \
        -v g0="${gnu_times[0]}" -v g="${gnu_times[$i]}" 'BEGIN {
      printf "  %d lines (x%.1f): sortrun x%.2f, GNU sort x%.2f\n", n, n / n0, e / e0, g / g0 }'
  done
fi
exit $status
