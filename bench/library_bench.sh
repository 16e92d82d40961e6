#!/usr/bin/env bash
# Times the library's C interface against sortrun on the same run, side by
# side in one run, with the same threads, memory and cores.
#
#   bash bench/library_bench.sh [--quick] [SIZE ...]
#
# SIZE is a number of lines, optionally with K or M (1M = 1,000,000);
# default 1M 10M. --quick: sizes 10K 100K unless given, one round each.
#
# The build (BUILD_DIR) is installed into a prefix in the scratch
# directory, and bench/library_sort.c is compiled against it with the
# flags of its sortengine.pc, as a user's program would be. For each size
# it writes SIZE result lines of 80 bytes (gen_lines, fixed seed) and
# runs, in rounds, each of
#   sortrun       sortrun IN.T OUT.T 'FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
#   run_sort_ex   the same run through run_sort_ex with its default options
#   run_sort      the same run through run_sort
# once per round, in an order that rotates from round to round, all with
# SORTRUN_THREADS=$THREADS (default 4, the library's own default) and,
# when MEMORY is given, SORTRUN_MEMORY=$MEMORY (unset by default: each
# takes its own default memory) and pinned with taskset to the cores $CORES
# (default the first $THREADS cores). Every command runs under
# bench/measure; the figures are the medians of the rounds (wall time
# with the fastest and slowest round, cpu time, peak RSS).
#
# After the rounds it checks that all three outputs are the same bytes and
# that every run reported status 0 with the same count (run_sort's count
# is the low 16 bits of it). The target: each library entry at most 1.05 x
# sortrun's median wall time (the ratio of the cpu times beside it, which
# a loaded machine disturbs less).
#
# Settings: BUILD_DIR (default build), RUNS (rounds per size; default 5
# below 10M lines, 3 from 10M, 1 with --quick), THREADS, MEMORY, CORES,
# BENCH_DIR (scratch directory, default a new temporary one, removed at
# the end), SYNC (0: no sync before each command).
#
# Exit code 0 when every output check passes, 1 when one fails (a missed
# target is reported, not turned into an exit code), 2 for a usage error.
set -euo pipefail

. "$(dirname "$0")/common.sh"

usage() {
  echo "usage: bash bench/library_bench.sh [--quick] [SIZE ...]   (SIZE: lines, e.g. 1000000, 500K, 10M)" >&2
  exit 2
}

quick=0
sizes=()
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    -h | --help) bench_help "$0"; exit 0 ;;
    *) n=$(bench_lines_of "$arg") || usage; [ "$n" -gt 0 ] || usage; sizes+=("$n") ;;
  esac
done
if [ ${#sizes[@]} -eq 0 ]; then
  if [ $quick = 1 ]; then sizes=(10000 100000); else sizes=(1000000 10000000); fi
fi
threads=${THREADS:-4}
memory=${MEMORY:-}
cores=${CORES:-0-$(( threads - 1 ))}

bench_prepare library-bench sortrun gen_lines

largest=0
for n in "${sizes[@]}"; do [ "$n" -gt "$largest" ] && largest=$n; done
bench_need_space library_bench $(( largest * 80 * 6 / 1024 ))

# The library as a user gets it, and a program of a user's.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
# shellcheck disable=SC2046
cc -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -o library_sort "$root/bench/library_sort.c" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs sortengine) -Wl,-rpath,"$prefix/lib"

control='FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
settings=(-u SORTRUN_FREE_PARAGRAPHS -u SORTRUN_MEMORY SORTRUN_THREADS="$threads")
[ -n "$memory" ] && settings+=(SORTRUN_MEMORY="$memory")
commands=(sortrun run_sort_ex run_sort)
declare -A output=([sortrun]=OUT.T [run_sort_ex]=EX.T [run_sort]=RS.T)

run_one() {
  local id=$1 report=$2
  rm -f "${output[$id]}"
  case $id in
    sortrun) "$measure" -r "$report" -s "status.$id" -- \
               env "${settings[@]}" taskset -c "$cores" "$build/sortrun" IN.T OUT.T "$control" ;;
    run_sort_ex) "$measure" -r "$report" -s "status.$id" -- \
                   env "${settings[@]}" taskset -c "$cores" ./library_sort ex IN.T EX.T "$control" ;;
    run_sort) "$measure" -r "$report" -s "status.$id" -- \
                env "${settings[@]}" taskset -c "$cores" ./library_sort run_sort IN.T RS.T "$control" ;;
  esac
}

check_outputs() {
  local n=$1 ok=0 id
  for id in "${commands[@]}"; do
    local want="records=$n status=0"
    [ "$id" = run_sort ] && want="records=$(( n % 65536 )) status=0"
    if [ "$(tail -n 1 "status.$id")" != "$want" ]; then
      echo "  FAIL $id: $(tail -n 1 "status.$id"), expected $want"
      ok=1
    fi
  done
  for id in run_sort_ex run_sort; do
    if cmp -s OUT.T "${output[$id]}"; then
      echo "  ok   $id writes the same bytes as sortrun"
    else
      echo "  FAIL $id writes other bytes than sortrun"
      ok=1
    fi
  done
  return $ok
}

raw=$work/rounds.tsv
printf 'lines\tcommand\tround\twall_s\tuser_s\tsys_s\tmaxrss_kb\texit\n' > "$raw"

echo "library benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, cores $cores," \
  "SORTRUN_THREADS=$threads SORTRUN_MEMORY=${memory:-(unset)}, scratch $work ($(stat -f -c %T .))," \
  "at $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?')"

status=0
for n in "${sizes[@]}"; do
  runs=${RUNS:-}
  if [ -z "$runs" ]; then
    if [ $quick = 1 ]; then runs=1; elif [ "$n" -lt 10000000 ]; then runs=5; else runs=3; fi
  fi
  "$build/gen_lines" "$n" 1 > IN.T
  cat IN.T > /dev/null
  echo
  echo "== $n lines ($(( n * 80 )) bytes); rounds: $runs"
  bench_rounds "$n" "$runs" "$raw" wall user sys maxrss_kb exit
  awk -F'\t' -v n="$n" -v cmds="${commands[*]}" '
    function median(list,   a, m, i, j, t) {
      m = split(list, a, " ")
      for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    function lo(list,   a, m, i, x) { m = split(list, a, " "); x = a[1]; for (i = 2; i <= m; ++i) if (a[i] + 0 < x + 0) x = a[i]; return x }
    function hi(list,   a, m, i, x) { m = split(list, a, " "); x = a[1]; for (i = 2; i <= m; ++i) if (a[i] + 0 > x + 0) x = a[i]; return x }
    NR > 1 && $1 == n { wall[$2] = wall[$2] " " $4; cpu[$2] = cpu[$2] " " ($5 + $6); rss[$2] = rss[$2] " " $7 }
    END {
      c = split(cmds, id, " ")
      printf "  %-12s %24s %9s %10s\n", "command", "wall s: median (range)", "cpu s", "peak RSS"
      for (i = 1; i <= c; ++i) {
        k = id[i]; t[k] = median(wall[k])
        printf "  %-12s %9.3f (%.3f-%.3f) %9.2f %7.1f MB\n", k, t[k], lo(wall[k]), hi(wall[k]), median(cpu[k]), median(rss[k]) / 1024
      }
      for (i = 2; i <= c; ++i)
        printf "  target: %s / sortrun %.2f (at most 1.05): %s; cpu time %.2f\n", id[i], t[id[i]] / t["sortrun"],
          t[id[i]] <= 1.05 * t["sortrun"] ? "met" : "NOT met", median(cpu[id[i]]) / median(cpu["sortrun"])
    }' "$raw"
  echo "  checks:"
  check_outputs "$n" || status=1
  rm -f OUT.T EX.T RS.T
done
exit $status
