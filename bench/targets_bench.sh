#!/usr/bin/env bash
# Times sortrun against GNU sort and cp for the performance targets of the
# key types, the thread count and the main case, side by side in one run.
#
#   bash bench/targets_bench.sh [GROUP ...]
#
# Groups (default: all of them, in this order):
#   cores8      10M and 20M result lines on 8 cores (CPUS8):
#               sortrun with its defaults (threads from the affinity),
#               GNU sort with its defaults, cp; peak RSS against the input
#   one         10M lines, SORTRUN_THREADS=1 against GNU sort --parallel=1
#   cores2      10M lines on 2 cores (CPUS2), sortrun's threads
#               from the affinity, against GNU sort's defaults there
#   mem745      10M lines, SORTRUN_MEMORY=745K against GNU sort -S 745K
#               --parallel=1
#   numeric     10M lines with a number in columns 1-10: S(1,10,N,A)
#               against GNU sort -n on the same field, and S(1,10,C,A) on
#               the same file for the CPU time of the character case
#   word        FILETYPE (FIX, 80) S(1,4,W,A) with SORTRUN_THREADS=1 on the
#               10M lines (bytes as they stand)
# The result lines are those of the evaluation (gen_lines, fixed seed);
# the keys of the main case are S(60,4,C,D, 1,15,C,D, 68,3,C,D), for GNU
# sort the same columns as fields of one-field lines. Every command but
# cp's is pinned to the same cores as the others of its group; GNU sort
# runs with LC_ALL=C. The commands of a group run once per round, in an
# order that rotates from round to round, under bench/measure (wall time,
# user and system CPU time, peak RSS). Per command the median of the
# rounds, the fastest and slowest wall time; then each target as a ratio.
# With BASE_BUILD set to the build folder of an older tree, its sortrun
# joins every group as "base", for a before-and-after (its ratio to GNU
# sort is printed beside the target).
# Each group checks that sortrun's output holds the same lines as GNU
# sort's in an order GNU sort accepts for the keys, and that sortrun
# reported status 0.
#
# Settings: BUILD_DIR (default build), RUNS (rounds, default 3), CPUS8
# and CPUS2 (the cores of the 8-core and 2-core groups, default 0-7 and
# 0-1; every other group runs on CPUS8), QUICK
# (1: 100K and 200K lines instead of 10M and 20M, one round, for trying
# the script out), BENCH_DIR
# (scratch directory, default a new temporary one removed at the end),
# BASE_BUILD (see above), PROFILE (0: no perf profile of sortrun after
# each group whose target is missed; else bench/profile.sh samples one
# run).
#
# Exit code 0 when every check passes, 1 when one fails, 2 for a usage
# error.
set -euo pipefail

. "$(dirname "$0")/common.sh"

all_groups=(cores8 one cores2 mem745 numeric word)
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=("${all_groups[@]}")
for g in "${groups[@]}"; do
  case " ${all_groups[*]} " in *" $g "*) ;; *) echo "usage: bash bench/targets_bench.sh [${all_groups[*]}]" >&2; exit 2 ;; esac
done
runs=${RUNS:-3}
n10=10000000
n20=20000000
cpus8=${CPUS8:-0-7}
cpus2=${CPUS2:-0-1}
if [ "${QUICK:-0}" = 1 ]; then n10=100000; n20=200000; runs=${RUNS:-1}; fi

bench_prepare targets-bench sortrun gen_lines
bench_need_space targets_bench $(( n20 * 80 * 6 / 1024 ))

tab=$(printf '\001')  # no line holds it: each line is one field
main_control='FILETYPE (TXT) S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
main_keys=(-t "$tab" -k1.60,1.63r -k1.1,1.15r -k1.68,1.70r)
unset_engine=(-u SORTRUN_MEMORY -u SORTRUN_FREE_PARAGRAPHS -u SORTRUN_THREADS)
status=0

lines_file() {  # lines_file N: IN<N>.T of N result lines
  [ -f "IN$1.T" ] || "$build/gen_lines" "$1" > "IN$1.T"
}

numeric_file() {  # NUM.T: 10M lines, a number in columns 1-10
  lines_file $n10
  [ -f NUM.T ] || awk 'BEGIN { srand(1) } {
      v = (rand() - 0.3) * 10 ^ int(rand() * 7); printf "%10.2f%s\r\n", v, substr($0, 11, 68) }' "IN$n10.T" > NUM.T
}

# run_group NAME ID... : the commands cmd_<ID> in rotating order, RUNS
# rounds; prints the table and leaves the medians in med_wall[ID],
# med_cpu[ID], med_rss[ID].
declare -A med_wall med_cpu med_rss
run_group() {
  local name=$1 round i k id
  shift
  local ids=("$@") n=$#
  local raw=$work/raw.$name
  : > "$raw"
  for (( round = 0; round < runs; ++round )); do
    for (( i = 0; i < n; ++i )); do
      id=${ids[$(( (i + round) % n ))]}
      sync
      rm -f "$work/report"
      "cmd_$id" "$work/report" > /dev/null 2>"$work/stderr.$id" || true
      awk -v id="$id" '{ for (k = 1; k <= NF; ++k) { split($k, kv, "="); v[kv[1]] = kv[2] }
        print id "\t" v["wall"] "\t" v["user"] + v["sys"] "\t" v["maxrss_kb"] "\t" v["exit"] }' "$work/report" >> "$raw"
    done
  done
  echo "== $name ($runs rounds; wall s: median (fastest-slowest), CPU s (user+sys), peak RSS MB)"
  while IFS=$'\t' read -r id w c r; do
    med_wall[$id]=$w; med_cpu[$id]=$c; med_rss[$id]=$r
  done < <(awk -F'\t' -v table="$work/table" '
    function median(list,   a, m, i, j, t) {
      m = split(list, a, " ")
      for (i = 2; i <= m; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    { if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
      w[$1] = w[$1] " " $2; c[$1] = c[$1] " " $3; r[$1] = r[$1] " " $4
      if (!($1 in lo) || $2 < lo[$1]) lo[$1] = $2; if ($2 > hi[$1]) hi[$1] = $2
      if ($5 != 0) bad[$1] = $5 }
    END { for (i = 1; i <= n; ++i) { k = order[i]
      printf "  %-16s %7.2f (%.2f-%.2f) %8.2f %8.0f%s\n", k, median(w[k]), lo[k], hi[k], median(c[k]), median(r[k]) / 1024,
        (k in bad) ? "  exit " bad[k] : "" > table
      print k "\t" median(w[k]) "\t" median(c[k]) "\t" median(r[k]) } }' "$raw")
  cat "$work/table"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

# target TEXT VALUE LIMIT: one line, met or missed.
missed=0
target() {
  local verdict
  verdict=$(awk -v v="$2" -v l="$3" 'BEGIN { print (v <= l ? "met" : "MISSED") }')
  printf '  target %-52s %8s (at most %s) %s\n' "$1" "$2" "$3" "$verdict"
  [ "$verdict" = met ] || missed=1
}

# check_sorted OUT GNU_OUT KEYS...: same lines, and OUT in an order GNU
# sort accepts for the keys.
# sortrun's text output ends with the end byte 1Ah, which is no line.
without_end_byte() {
  if [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 1a ]; then head -c -1 "$1"; else cat "$1"; fi
}
check_sorted() {
  local out=$1 ref=$2
  shift 2
  if ! cmp -s <(without_end_byte "$out" | LC_ALL=C sort) <(LC_ALL=C sort "$ref"); then
    echo "  FAIL $out does not hold the lines of $ref"; status=1; return
  fi
  if ! without_end_byte "$out" | LC_ALL=C sort -c -s "$@" 2>/dev/null; then
    echo "  FAIL $out is not in key order"; status=1; return
  fi
  echo "  ok   $out: the lines of $ref, in key order"
}

# base_ratio REF: with a base build, its wall time and sortrun's against
# REF's, and whether both wrote the same bytes.
base_ratio() {
  [ -n "${BASE_BUILD:-}" ] || return 0
  echo "  base: wall base / $1 $(ratio "${med_wall[base]}" "${med_wall[$1]}"), sortrun / $1 $(ratio "${med_wall[sortrun]}" "${med_wall[$1]}"), sortrun / base $(ratio "${med_wall[sortrun]}" "${med_wall[base]}")"
  if cmp -s OUT.T OUTB.T; then echo "  ok   the base build writes the same bytes"; else echo "  FAIL base differs"; status=1; fi
  rm -f OUTB.T
}

check_status() {
  if ! grep -q ' status=0$' "$work/stdout.$1"; then echo "  FAIL $1: $(tail -n 1 "$work/stdout.$1")"; status=1; fi
}

profile_if_missed() {  # profile_if_missed COMMAND...: perf of one run when a target was missed
  if [ "$missed" = 1 ] && [ "${PROFILE:-1}" != 0 ]; then
    echo "  profile of one sortrun run:"
    bash "$root/bench/profile.sh" "$work" "$@" || true
  fi
  missed=0
}

sortrun_cmd() {  # sortrun_cmd REPORT ID CPUS ENV... -- ARGS...
  local report=$1 id=$2 cpus=$3
  shift 3
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  "$measure" -r "$report" -s "$work/stdout.$id" -- taskset -c "$cpus" \
    env "${unset_engine[@]}" "${envs[@]}" "${SORTRUN:-$build/sortrun}" "$@"
}

echo "targets-bench: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg), $(LC_ALL=C sort --version | head -n 1)"

for group in "${groups[@]}"; do
  case $group in
    cores8)
      for size in $n10 $n20; do
        lines_file $size
        cat "IN$size.T" > /dev/null
        eval "cmd_sortrun() { sortrun_cmd \"\$1\" sortrun $cpus8 -- IN$size.T OUT.T '$main_control'; }"
        eval "cmd_gnu() { \"\$measure\" -r \"\$1\" -- taskset -c $cpus8 env LC_ALL=C TMPDIR=\"\$work\" sort \"\${main_keys[@]}\" -o GNU.T IN$size.T; }"
        eval "cmd_cp() { \"\$measure\" -r \"\$1\" -- taskset -c $cpus8 cp IN$size.T CP.T; }"
        ids=(sortrun gnu cp)
        if [ -n "${BASE_BUILD:-}" ]; then
          ids+=(base)
          eval "cmd_base() { SORTRUN=\$BASE_BUILD/sortrun sortrun_cmd \"\$1\" base $cpus8 -- IN$size.T OUTB.T '$main_control'; }"
        fi
        run_group "8 cores, $size lines" "${ids[@]}"
        check_status sortrun
        base_ratio gnu
        check_sorted OUT.T GNU.T "${main_keys[@]}"
        target "wall sortrun / cp" "$(ratio "${med_wall[sortrun]}" "${med_wall[cp]}")" 3
        target "wall sortrun / GNU sort" "$(ratio "${med_wall[sortrun]}" "${med_wall[gnu]}")" 0.1
        input_kb=$(( $(stat -c %s "IN$size.T") / 1024 ))
        target "peak RSS sortrun / input" "$(ratio "${med_rss[sortrun]}" "$input_kb")" 1.1
        profile_if_missed taskset -c $cpus8 env "${unset_engine[@]}" "$build/sortrun" "IN$size.T" OUT.T "$main_control"
        rm -f OUT.T GNU.T CP.T
      done
      ;;
    one)
      lines_file $n10
      cmd_sortrun() { sortrun_cmd "$1" sortrun $cpus8 SORTRUN_THREADS=1 -- "IN$n10.T" OUT.T "$main_control"; }
      cmd_gnu() { "$measure" -r "$1" -- taskset -c $cpus8 env LC_ALL=C TMPDIR="$work" sort --parallel=1 "${main_keys[@]}" -o GNU.T "IN$n10.T"; }
      ids=(sortrun gnu)
      if [ -n "${BASE_BUILD:-}" ]; then
        ids+=(base)
        cmd_base() { SORTRUN=$BASE_BUILD/sortrun sortrun_cmd "$1" base $cpus8 SORTRUN_THREADS=1 -- "IN$n10.T" OUTB.T "$main_control"; }
      fi
      run_group "one thread, 10M lines" "${ids[@]}"
      check_status sortrun
      base_ratio gnu
      check_sorted OUT.T GNU.T "${main_keys[@]}"
      target "wall sortrun THREADS=1 / GNU --parallel=1" "$(ratio "${med_wall[sortrun]}" "${med_wall[gnu]}")" 0.15
      profile_if_missed env "${unset_engine[@]}" SORTRUN_THREADS=1 "$build/sortrun" "IN$n10.T" OUT.T "$main_control"
      rm -f OUT.T GNU.T
      ;;
    cores2)
      lines_file $n10
      cmd_sortrun() { sortrun_cmd "$1" sortrun $cpus2 -- "IN$n10.T" OUT.T "$main_control"; }
      cmd_gnu() { "$measure" -r "$1" -- taskset -c $cpus2 env LC_ALL=C TMPDIR="$work" sort "${main_keys[@]}" -o GNU.T "IN$n10.T"; }
      cmd_cp() { "$measure" -r "$1" -- taskset -c $cpus2 cp "IN$n10.T" CP.T; }
      ids=(sortrun gnu cp)
      if [ -n "${BASE_BUILD:-}" ]; then
        ids+=(base)
        cmd_base() { SORTRUN=$BASE_BUILD/sortrun sortrun_cmd "$1" base $cpus2 -- "IN$n10.T" OUTB.T "$main_control"; }
      fi
      run_group "2 cores, 10M lines" "${ids[@]}"
      check_status sortrun
      base_ratio gnu
      check_sorted OUT.T GNU.T "${main_keys[@]}"
      target "wall sortrun / GNU sort, 2 cores" "$(ratio "${med_wall[sortrun]}" "${med_wall[gnu]}")" 0.15
      profile_if_missed taskset -c $cpus2 env "${unset_engine[@]}" "$build/sortrun" "IN$n10.T" OUT.T "$main_control"
      rm -f OUT.T GNU.T CP.T
      ;;
    mem745)
      lines_file $n10
      cmd_sortrun() { sortrun_cmd "$1" sortrun $cpus8 SORTRUN_MEMORY=745K -- "IN$n10.T" OUT.T "$main_control"; }
      cmd_gnu() { "$measure" -r "$1" -- taskset -c $cpus8 env LC_ALL=C TMPDIR="$work" sort -S 745K --parallel=1 "${main_keys[@]}" -o GNU.T "IN$n10.T"; }
      ids=(sortrun gnu)
      if [ -n "${BASE_BUILD:-}" ]; then
        ids+=(base)
        cmd_base() { SORTRUN=$BASE_BUILD/sortrun sortrun_cmd "$1" base $cpus8 SORTRUN_MEMORY=745K -- "IN$n10.T" OUTB.T "$main_control"; }
      fi
      run_group "SORTRUN_MEMORY=745K, 10M lines" "${ids[@]}"
      check_status sortrun
      base_ratio gnu
      check_sorted OUT.T GNU.T "${main_keys[@]}"
      target "wall sortrun 745K / GNU -S 745K --parallel=1" "$(ratio "${med_wall[sortrun]}" "${med_wall[gnu]}")" 0.3
      profile_if_missed taskset -c $cpus8 env "${unset_engine[@]}" SORTRUN_MEMORY=745K "$build/sortrun" "IN$n10.T" OUT.T "$main_control"
      rm -f OUT.T GNU.T
      ;;
    numeric)
      numeric_file
      cat NUM.T > /dev/null
      ids=(sortrun_n sortrun_c gnu_n)
      cmd_sortrun_n() { sortrun_cmd "$1" sortrun_n $cpus8 -- NUM.T OUT.T 'S(1,10,N,A)'; }
      cmd_sortrun_c() { sortrun_cmd "$1" sortrun_c $cpus8 -- NUM.T OUTC.T 'S(1,10,C,A)'; }
      cmd_gnu_n() { "$measure" -r "$1" -- taskset -c $cpus8 env LC_ALL=C TMPDIR="$work" sort -t "$tab" -k1.1,1.10n -o GNU.T NUM.T; }
      if [ -n "${BASE_BUILD:-}" ]; then
        ids+=(base_n)
        cmd_base_n() { SORTRUN=$BASE_BUILD/sortrun sortrun_cmd "$1" base_n $cpus8 -- NUM.T OUTB.T 'S(1,10,N,A)'; }
      fi
      run_group "N key, 10M lines, 8 cores" "${ids[@]}"
      check_status sortrun_n
      check_sorted OUT.T GNU.T -t "$tab" -k1.1,1.10n
      [ -n "${BASE_BUILD:-}" ] && { cmp -s OUT.T OUTB.T && echo "  ok   the base build writes the same bytes" || { echo "  FAIL base differs"; status=1; }; }
      target "wall sortrun N / GNU sort -n" "$(ratio "${med_wall[sortrun_n]}" "${med_wall[gnu_n]}")" 0.2
      target "CPU sortrun N / sortrun C" "$(ratio "${med_cpu[sortrun_n]}" "${med_cpu[sortrun_c]}")" 1.5
      profile_if_missed taskset -c $cpus8 env "${unset_engine[@]}" "$build/sortrun" NUM.T OUT.T 'S(1,10,N,A)'
      rm -f OUT.T OUTC.T OUTB.T GNU.T
      ;;
    word)
      lines_file $n10
      ids=(sortrun_w)
      cmd_sortrun_w() { sortrun_cmd "$1" sortrun_w $cpus8 SORTRUN_THREADS=1 -- "IN$n10.T" OUT.T 'FILETYPE (FIX, 80) S(1,4,W,A)'; }
      if [ -n "${BASE_BUILD:-}" ]; then
        ids+=(base_w)
        cmd_base_w() { SORTRUN=$BASE_BUILD/sortrun sortrun_cmd "$1" base_w $cpus8 SORTRUN_THREADS=1 -- "IN$n10.T" OUTB.T 'FILETYPE (FIX, 80) S(1,4,W,A)'; }
      fi
      run_group "W key on FIX,80, one thread, 10M records" "${ids[@]}"
      check_status sortrun_w
      [ -n "${BASE_BUILD:-}" ] && { cmp -s OUT.T OUTB.T && echo "  ok   the base build writes the same bytes" || { echo "  FAIL base differs"; status=1; }; }
      rm -f OUT.T OUTB.T
      ;;
  esac
done
exit $status
