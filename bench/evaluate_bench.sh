#!/usr/bin/env bash
# Times the whole evaluation on a large season and shows where its time
# goes.
#
#   bash bench/evaluate_bench.sh [SCALE]        (default 10000)
#
# It writes a season of SCALE times the sample's athletes (make_season
# --scale SCALE, default seed) into a scratch directory and then runs, in
# rounds, in two directories that share the season's files:
#   evaluate            the whole evaluation, outputs removed before each run;
#   the twelve runs     the evaluation's sort runs one by one as sortrun
#                       commands with the same inputs, outputs and control
#                       statements (ten first runs WKN<n>.dbf -> S<n>.t, the
#                       two second runs S<n>.T+... -> sorted.w and sorted.m).
# The order of the two alternates from round to round. Every command runs
# under bench/measure (wall time, peak RSS, bytes written; see
# bench/sort_bench.sh). It prints the median of each, the share of each
# sort run in the evaluation's time, and what remains for the ranking
# stage (the evaluation's time less the twelve runs). It checks that the
# twelve commands write the same files as the evaluation (so the split is
# a split of the same work) and that every run of the evaluation reported
# status 0.
#
# With perf installed (and PROFILE not 0), one more run of the evaluation,
# untimed, is sampled (bench/profile.sh): the functions with the largest
# share of the time, with and without what they call.
#
# Settings: BUILD_DIR (default build; built with scripts/build.sh when the
# programs are missing), RUNS (timed rounds, default 3), BENCH_DIR (scratch
# directory, default a new temporary one, removed at the end), PROFILE
# (0: no profile), RESULTS (a file that receives every measured command as
# tab-separated values), SYNC (0: no sync before each command).
#
# Exit code 0 when the checks pass, 1 when one fails, 2 for a usage error.
set -euo pipefail

. "$(dirname "$0")/common.sh"

scale=${1:-10000}
case $scale in
  -h | --help) bench_help "$0"; exit 0 ;;
  "" | *[!0-9]*) echo "usage: bash bench/evaluate_bench.sh [SCALE]" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "usage: bash bench/evaluate_bench.sh [SCALE]" >&2; exit 2; }
runs=${RUNS:-3}

bench_prepare evaluate-bench evaluate sortrun make_season

# The season is about 37 KB per unit of scale; the two directories' outputs
# and the work files of a running sort need about four times that again.
need_kb=$(( scale * 37 * 5 ))
bench_need_space evaluate_bench "$need_kb"

echo "evaluate benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo) memory," \
  "scratch $work ($(stat -f -c %T .)), programs at $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?')"

raw=$work/rounds.tsv
printf 'round\tcommand\twall_s\tuser_s\tsys_s\tmaxrss_kb\twchar\twrite_bytes\texit\n' > "$raw"

# Runs one measured command in the current directory; appends to the raw
# table under the given name.
measured() {
  local name=$1 round=$2
  shift 2
  local report=$work/report.txt code=0
  rm -f "$report"
  # Earlier writes reach the disk first, so that no command pays for them.
  [ "${SYNC:-1}" = 0 ] || sync
  "$measure" -r "$report" "$@" >/dev/null || code=$?
  awk -v r="$round" -v name="$name" '{
    for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", r, name, v["wall"], v["user"], v["sys"], v["maxrss_kb"],
      v["wchar"], v["write_bytes"], v["exit"] }' "$report" >> "$raw"
  return $code
}

clean_env=(env -u SORTRUN_MEMORY -u SORTRUN_FREE_PARAGRAPHS -u SORTRUN_THREADS -u EVALUATE_SEASON_YEAR)

mkdir -p season
measured make_season 0 -- "$build/make_season" --scale "$scale" season
mkdir -p evaluation runs
ln season/WKN*.dbf evaluation/
ln season/WKN*.dbf runs/
cat season/WKN*.dbf > /dev/null

competitions=(3 4 7 8 9 10 17 18 21 22)
# The evaluation's control statements, as the run sequence builds them.
first_text() {
  printf 'FILETYPE (FIX, 138) B(866,D) S(26,4,C,D, 88,4,C,D)OUTREC  (1,25," ",32,25,"Wk.%02d  Jg." ,27,4,"  ",89,4," Punkte",CRLF)' "$1"
}
second_text='FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)OMIT (68,3,C,EQ,"  0")'
female_inputs=S3.T+S7.T+S9.T+S17.T+S21.T
male_inputs=S4.T+S8.T+S10.T+S18.T+S22.T

status=0
run_evaluation() {
  local round=$1
  ( cd evaluation && rm -f S*.t sorted.w sorted.m best.txt &&
    measured evaluate "$round" -s screen.txt -- "${clean_env[@]}" "$build/evaluate" 2>diagnostics.txt ) || {
    echo "  FAIL evaluate exited with an error in round $round"
    status=1
  }
}

run_twelve() {
  local round=$1 n
  ( cd runs && rm -f S*.t sorted.w sorted.m &&
    for n in "${competitions[@]}"; do
      measured "WKN$n.dbf -> S$n.t" "$round" -s "status.$n" -- "${clean_env[@]}" "$build/sortrun" \
        "WKN$n.dbf" "S$n.t" "$(first_text "$n")"
    done &&
    measured "$female_inputs -> sorted.w" "$round" -s status.w -- "${clean_env[@]}" "$build/sortrun" \
      "$female_inputs" sorted.w "$second_text" &&
    measured "$male_inputs -> sorted.m" "$round" -s status.m -- "${clean_env[@]}" "$build/sortrun" \
      "$male_inputs" sorted.m "$second_text" ) || {
    echo "  FAIL a sortrun command failed in round $round"
    status=1
  }
}

records=$(for f in season/WKN*.dbf; do od -An -tu4 -j4 -N4 "$f"; done | awk '{ s += $1 } END { print s }')
echo
echo "== season of scale $scale: 10 files, $records records, $(du -sm season | cut -f1) MB; rounds: $runs"
for round in $(seq 1 "$runs"); do
  if [ $(( round % 2 )) = 1 ]; then
    run_evaluation "$round"
    run_twelve "$round"
  else
    run_twelve "$round"
    run_evaluation "$round"
  fi
done

awk -F'\t' -v runs="$runs" '
  function median(list,   a, m, i, j, t) {
    m = split(list, a, " ")
    for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
  }
  function mb(b) { return b < 0 ? "n/a" : sprintf("%.1f MB", b / 1e6) }
  NR > 1 {
    if (!($2 in wall)) order[++count] = $2
    wall[$2] = wall[$2] " " $3; cpu[$2] = cpu[$2] " " ($4 + $5); rss[$2] = rss[$2] " " $6; wch[$2] = wch[$2] " " $7
  }
  END {
    printf "  make_season --scale: %.2f s, %s written\n", median(wall["make_season"]), mb(median(wch["make_season"]))
    e = median(wall["evaluate"])
    printf "  evaluate: %.2f s median (rounds:%s), cpu %.2f s, peak RSS %.1f MB, written %s\n",
      e, wall["evaluate"], median(cpu["evaluate"]), median(rss["evaluate"]) / 1024, mb(median(wch["evaluate"]))
    printf "\n  where the time goes (the same runs as sortrun commands; medians)\n"
    printf "  %-40s %9s %8s %10s %10s\n", "sort run", "wall s", "share", "peak RSS", "written"
    total = 0
    for (i = 1; i <= count; ++i) {
      k = order[i]
      if (k == "make_season" || k == "evaluate") continue
      t = median(wall[k]); total += t
      printf "  %-40s %9.3f %7.1f%% %7.1f MB %10s\n", k, t, 100 * t / e, median(rss[k]) / 1024, mb(median(wch[k]))
    }
    printf "  %-40s %9.3f %7.1f%%\n", "the twelve sort runs", total, 100 * total / e
    printf "  %-40s %9.3f %7.1f%%\n", "ranking and the rest (evaluate - runs)", e - total, 100 * (e - total) / e
  }' "$raw"

echo
echo "  checks:"
same=1
for f in $(cd runs && ls S*.t sorted.w sorted.m); do
  cmp -s "runs/$f" "evaluation/$f" || { same=0; echo "  FAIL $f: the sortrun command and the evaluation wrote different bytes"; }
done
if [ $same = 1 ]; then
  echo "  ok   the twelve commands wrote the evaluation's S<n>.t, sorted.w and sorted.m byte for byte"
else
  status=1
fi
statuses=$(grep -o 'Status Code *= *[0-9-]*' evaluation/screen.txt | awk -F= '{ gsub(/ /, "", $2); print $2 }' | sort -u | tr '\n' ' ')
if [ "$statuses" = "0 " ] && [ "$(grep -c 'Status Code' evaluation/screen.txt)" = 12 ]; then
  echo "  ok   the evaluation's twelve runs reported status 0"
else
  echo "  FAIL the evaluation's runs reported statuses: $statuses"
  status=1
fi
echo "  the evaluation's record counts as printed, and as in the files:"
echo "    printed:  $(grep -o 'Anzahl Records *= *[0-9-]*' evaluation/screen.txt | sed 's/.*= *//' | tr '\n' ' ')"
actual=""
for n in "${competitions[@]}"; do actual+="$(( $(stat -c %s "evaluation/S$n.t") / 80 )) "; done
for f in sorted.w sorted.m; do actual+="$(( ($(stat -c %s "evaluation/$f") - 1) / 80 )) "; done
echo "    in files: $actual(S<n>.t, sorted.w, sorted.m: lines of 80 bytes)"
if [ -s evaluation/diagnostics.txt ]; then
  echo "  the evaluation's diagnostics (last round):"
  sed 's/^/    /' evaluation/diagnostics.txt
fi

if [ "${PROFILE:-1}" != 0 ]; then
  echo
  echo "  profile of one more evaluation, untimed (percent of the samples):"
  ( cd evaluation && rm -f S*.t sorted.w sorted.m best.txt &&
    "${clean_env[@]}" bash "$root/bench/profile.sh" "$work" "$build/evaluate" )
fi

if [ -n "${RESULTS:-}" ]; then
  cp "$raw" "$RESULTS"
  echo
  echo "every measured command: $RESULTS"
fi
exit $status
