#!/usr/bin/env bash
# Times sortrun against GNU sort and cp on the evaluation's second sort run,
# side by side in one run.
#
#   bash bench/sort_bench.sh [--quick] [SIZE ...]
#
# SIZE is a number of lines, optionally with K or M (1M = 1,000,000);
# default 1M 10M (add 20M when time allows). --quick: sizes 10K 100K unless
# given, one timed run each (for trying the script out).
#
# For each size it writes SIZE result lines of 80 bytes (gen_lines, fixed
# seed) and runs, in rounds, each of
#   sortrun         sortrun IN.T OUT.T 'FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
#                   with the engine's default settings (SORTRUN_* unset)
#   sortrun-745K    the same with SORTRUN_MEMORY=745K
#   gnu-745K        GNU sort on the same keys, -S 745K --parallel=1
#   gnu-default     GNU sort on the same keys with its defaults
#   cp              cp IN.T, the floor for reading and writing the bytes
# once per round, in an order that rotates from round to round, so that a
# noisy machine disturbs all of them alike. Every command runs under
# bench/measure (built here with g++), which reports the wall time, the
# peak RSS, and the bytes the command wrote through write calls (wchar:
# output and temporary files, also those removed again) and to the storage
# layer (write_bytes). The input is read once before the rounds, so the
# page cache is warm for all. The figures per command are the medians of
# the rounds; the wall time also shows the fastest and slowest round.
#
# After the rounds it checks the outputs: both sortrun outputs end with one
# 1Ah byte, hold the same lines as GNU sort's output and are in key order
# (lines with equal keys may stand in another order than GNU sort's); the
# memory setting does not change sortrun's output; both GNU sort outputs
# are the same; sortrun reports status 0. After the last size: how each
# command's time grows from the first size, and the targets (which need
# the sizes 1M and 10M):
#   10M lines: sortrun at most 0.5 x GNU sort's default wall time, with a
#              peak RSS no larger than GNU sort's;
#   growth from 1M to 10M lines at most 11 x;
#   10M lines, SORTRUN_MEMORY=745K: at most 1.0 x GNU sort -S 745K --parallel=1.
#
# With perf installed, one more sortrun run on the largest size, untimed,
# is sampled (bench/profile.sh): the functions with the largest share of
# the time, with and without what they call.
#
# Settings: BUILD_DIR (default build; built with scripts/build.sh when the
# programs are missing), RUNS (timed rounds per size; default 3, 5 below
# 1M lines, 1 with --quick), BENCH_DIR (scratch directory, default a new
# temporary one, removed at the end), RESULTS (a file that receives every
# measured round as tab-separated values), SYNC (0: no sync before each
# command), PROFILE (0: no profile).
#
# Exit code 0 when every output check passes, 1 when one fails (targets
# that are missed are reported, not turned into an exit code), 2 for a
# usage error.
set -euo pipefail

. "$(dirname "$0")/common.sh"

usage() {
  echo "usage: bash bench/sort_bench.sh [--quick] [SIZE ...]   (SIZE: lines, e.g. 1000000, 500K, 10M)" >&2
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

bench_prepare sort-bench sortrun gen_lines

# Room for the input, four kept outputs, a reference copy and temporary
# files: about nine times the largest input.
largest=0
for n in "${sizes[@]}"; do [ "$n" -gt "$largest" ] && largest=$n; done
need_kb=$(( largest * 80 * 9 / 1024 ))
bench_need_space sort_bench "$need_kb"

control='FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
tab=$(printf '\001')  # a byte that no line holds: each line is one field
keys=(-t "$tab" -k1.60,1.63r -k1.1,1.15r -k1.68,1.70r)
unset_engine=(-u SORTRUN_MEMORY -u SORTRUN_FREE_PARAGRAPHS -u SORTRUN_THREADS)

commands=(sortrun sortrun-745K gnu-745K gnu-default cp)
declare -A label=(
  [sortrun]="sortrun (defaults)"
  [sortrun-745K]="sortrun SORTRUN_MEMORY=745K"
  [gnu-745K]="GNU sort -S 745K --parallel=1"
  [gnu-default]="GNU sort (defaults)"
  [cp]="cp (I/O floor)"
)
declare -A output=([sortrun]=OUT.T [sortrun-745K]=OUT745.T [gnu-745K]=GNU745.T [gnu-default]=GNU.T [cp]=CP.T)

run_one() {
  local id=$1 report=$2
  rm -f "${output[$id]}"
  case $id in
    sortrun)
      "$measure" -r "$report" -s status.sortrun -- \
        env "${unset_engine[@]}" "$build/sortrun" IN.T OUT.T "$control" ;;
    sortrun-745K)
      "$measure" -r "$report" -s status.sortrun-745K -- \
        env "${unset_engine[@]}" SORTRUN_MEMORY=745K "$build/sortrun" IN.T OUT745.T "$control" ;;
    gnu-745K)
      "$measure" -r "$report" -- \
        env LC_ALL=C TMPDIR="$work" sort -S 745K --parallel=1 "${keys[@]}" -o GNU745.T IN.T ;;
    gnu-default)
      "$measure" -r "$report" -- env LC_ALL=C TMPDIR="$work" sort "${keys[@]}" -o GNU.T IN.T ;;
    cp)
      "$measure" -r "$report" -- cp IN.T CP.T ;;
  esac
}

# cp's copy goes at once, so that every cp makes a new file.
after_run() { if [ "$1" = cp ]; then rm -f CP.T; fi; }

# Checks of the outputs of the last round; prints one line per check.
check_outputs() {
  local ok=0 id last
  LC_ALL=C sort GNU.T > REF.sorted
  for id in sortrun sortrun-745K; do
    local out=${output[$id]}
    if [[ "$(tail -n 1 "status.$id")" != *" status=0" ]]; then
      echo "  FAIL $id: $(tail -n 1 "status.$id")"
      ok=1
      continue
    fi
    last=$(tail -c 1 "$out" | od -An -tx1 | tr -d ' ')
    if [ "$last" != 1a ]; then
      echo "  FAIL $id: the output does not end with 1Ah"
      ok=1
      continue
    fi
    if ! cmp -s REF.sorted <(head -c -1 "$out" | LC_ALL=C sort); then
      echo "  FAIL $id: the output does not hold the same lines as GNU sort's"
      ok=1
      continue
    fi
    if ! head -c -1 "$out" | LC_ALL=C sort -c -s "${keys[@]}" 2>/dev/null; then
      echo "  FAIL $id: the output is not in key order"
      ok=1
      continue
    fi
    if cmp -s <(head -c -1 "$out") GNU.T; then
      echo "  ok   $id: ends with 1Ah, in key order, identical to GNU sort's lines"
    else
      echo "  ok   $id: ends with 1Ah, in key order, GNU sort's lines (equal keys in another order)"
    fi
  done
  if cmp -s OUT.T OUT745.T; then
    echo "  ok   SORTRUN_MEMORY=745K gives the same bytes as the default"
  else
    echo "  FAIL SORTRUN_MEMORY=745K changes sortrun's output"
    ok=1
  fi
  if cmp -s GNU.T GNU745.T; then
    echo "  ok   both GNU sort outputs are the same"
  else
    echo "  FAIL the two GNU sort outputs differ"
    ok=1
  fi
  rm -f REF.sorted
  return $ok
}

raw=$work/rounds.tsv
printf 'lines\tcommand\tround\twall_s\tuser_s\tsys_s\tmaxrss_kb\twchar\twrite_bytes\tcancelled_write_bytes\texit\n' > "$raw"

echo "sort benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo) memory," \
  "scratch $work ($(stat -f -c %T .)), $(sort --version | sed -n 1p)," \
  "sortrun at $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?')"

status=0
for n in "${sizes[@]}"; do
  runs=${RUNS:-}
  if [ -z "$runs" ]; then
    if [ $quick = 1 ]; then runs=1; elif [ "$n" -lt 1000000 ]; then runs=5; else runs=3; fi
  fi
  "$build/gen_lines" "$n" 1 > IN.T
  cat IN.T > /dev/null
  echo
  echo "== $n lines ($(( n * 80 )) bytes); rounds: $runs"
  bench_rounds "$n" "$runs" "$raw" wall user sys maxrss_kb wchar write_bytes cancelled_write_bytes exit
  # Per command: median wall (fastest-slowest), median user+sys, RSS, bytes.
  awk -F'\t' -v n="$n" -v cmds="${commands[*]}" \
      -v labels="$(for c in "${commands[@]}"; do printf '%s|' "${label[$c]}"; done)" '
    function median(list,   a, m, i, j, t) {
      m = split(list, a, " ")
      for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    function lo(list,   a, m, i, x) { m = split(list, a, " "); x = a[1]; for (i = 2; i <= m; ++i) if (a[i] + 0 < x + 0) x = a[i]; return x }
    function hi(list,   a, m, i, x) { m = split(list, a, " "); x = a[1]; for (i = 2; i <= m; ++i) if (a[i] + 0 > x + 0) x = a[i]; return x }
    function gb(b) { return b < 0 ? "n/a" : b >= 1e9 ? sprintf("%.2f GB (%.1f x)", b / 1e9, b / (n * 80)) : sprintf("%.1f MB (%.1f x)", b / 1e6, b / (n * 80)) }
    NR > 1 && $1 == n { wall[$2] = wall[$2] " " $4; cpu[$2] = cpu[$2] " " ($5 + $6); rss[$2] = rss[$2] " " $7
                        wch[$2] = wch[$2] " " $8; wb[$2] = wb[$2] " " $9 }
    END {
      c = split(cmds, id, " "); split(labels, name, "|")
      printf "  %-31s %21s %9s %10s %20s %20s\n", "command", "wall s: median (range)", "cpu s", "peak RSS", "written (wchar)", "to storage"
      for (i = 1; i <= c; ++i) {
        k = id[i]; t[k] = median(wall[k])
        printf "  %-31s %8.3f (%.3f-%.3f) %9.2f %7.1f MB %20s %20s\n", name[i], t[k], lo(wall[k]), hi(wall[k]),
          median(cpu[k]), median(rss[k]) / 1024, gb(median(wch[k])), gb(median(wb[k]))
      }
      printf "  ratios: sortrun / GNU 745K %.2f, sortrun / GNU default %.2f, sortrun / cp %.2f; sortrun 745K / GNU 745K %.2f\n",
        t["sortrun"] / t["gnu-745K"], t["sortrun"] / t["gnu-default"], t["sortrun"] / t["cp"], t["sortrun-745K"] / t["gnu-745K"]
    }' "$raw"
  echo "  checks:"
  check_outputs || status=1
  rm -f OUT.T OUT745.T GNU.T GNU745.T CP.T
  if [ "$n" = "$largest" ] && [ "${PROFILE:-1}" != 0 ]; then
    echo "  profile of one more sortrun run, untimed (percent of the samples):"
    env "${unset_engine[@]}" bash "$root/bench/profile.sh" "$work" "$build/sortrun" IN.T OUT.T "$control"
    rm -f OUT.T
  fi
done

# Growth per command from the first size, then the targets.
awk -F'\t' -v sizes="${sizes[*]}" -v cmds="${commands[*]}" '
  function median(list,   a, m, i, j, t) {
    m = split(list, a, " ")
    for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  function verdict(ok) { return ok ? "met" : "NOT met" }
  NR > 1 { wall[$1, $2] = wall[$1, $2] " " $4; rss[$1, $2] = rss[$1, $2] " " $7 }
  END {
    s = split(sizes, size, " "); c = split(cmds, id, " ")
    if (s > 1) {
      printf "\n== growth of the median wall time from %d lines\n", size[1]
      for (j = 2; j <= s; ++j) {
        line = sprintf("  %d lines (x%.1f):", size[j], size[j] / size[1])
        for (i = 1; i <= c; ++i)
          line = line sprintf(" %s x%.2f%s", id[i], median(wall[size[j], id[i]]) / median(wall[size[1], id[i]]), i < c ? "," : "")
        print line
      }
    }
    have1 = (1000000, "sortrun") in wall; have10 = (10000000, "sortrun") in wall
    print "\n== targets"
    if (have10) {
      e = median(wall[10000000, "sortrun"]); g = median(wall[10000000, "gnu-default"])
      er = median(rss[10000000, "sortrun"]); gr = median(rss[10000000, "gnu-default"])
      printf "  10M lines, sortrun / GNU default wall time: %.2f (target at most 0.50): %s\n", e / g, verdict(e <= 0.5 * g)
      printf "  10M lines, peak RSS sortrun %.1f MB, GNU default %.1f MB (target sortrun at most GNU): %s\n",
        er / 1024, gr / 1024, verdict(er <= gr)
      e = median(wall[10000000, "sortrun-745K"]); g = median(wall[10000000, "gnu-745K"])
      printf "  10M lines, SORTRUN_MEMORY=745K / GNU -S 745K --parallel=1: %.2f (target at most 1.00): %s\n", e / g, verdict(e <= g)
    } else {
      print "  10M lines: not measured"
    }
    if (have1 && have10) {
      gr = median(wall[10000000, "sortrun"]) / median(wall[1000000, "sortrun"])
      printf "  growth 1M -> 10M lines, sortrun: x%.2f (target at most x11): %s\n", gr, verdict(gr <= 11)
    } else {
      print "  growth 1M -> 10M lines: not measured"
    }
  }' "$raw"

if [ -n "${RESULTS:-}" ]; then
  cp "$raw" "$RESULTS"
  echo
  echo "every round: $RESULTS"
fi
exit $status
