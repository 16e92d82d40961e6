#!/usr/bin/env bash
# Checks that SORTRUN_MEMORY bounds sortrun's memory whatever the thread
# count: the peak resident memory of every run at most the budget plus the
# fixed allowance (kFixedAllowance, 64 MB) and 2 MB a thread
# (kThreadAllowance), as engine/core/run_options.h states.
#
#   bash bench/memory_bench.sh [--quick]
#
# It writes two inputs: TEXT_MB megabytes (default 960) of 80-byte result
# lines (gen_lines, fixed seed), sorted with
#   'S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
# and FIX_MB megabytes (default 4200; the engine takes at most 4 GiB of
# input) of 138-byte FIX records (the bytes
# of gen_lines with another seed, cut into records), sorted with
#   'FILETYPE (FIX, 138) S(26,4,C,D, 1,25,C,A)'
# and runs sortrun on each with every budget of BUDGETS (default
# "50M 200M") and every thread count of THREADS (default "1 2 7 15"), one
# run each, under bench/measure, which reads the peak RSS from the kernel
# (ru_maxrss of the reaped child). It prints a table (input, budget,
# threads, peak RSS, bound, wall time) and checks each run: status 0, the
# peak RSS within the bound, and the output byte for byte the one of the
# first run on the same input. --quick: TEXT_MB 96 and FIX_MB 128 unless
# given.
#
# Settings: BUILD_DIR (default build; a Release build such as
# build-release gives the figures that count; built with scripts/build.sh
# when the programs are missing), TEXT_MB, FIX_MB, BUDGETS, THREADS,
# INPUTS (default "text fix"),
# BENCH_DIR (scratch directory, default a new temporary one, removed at the
# end).
#
# Exit code 0 when every run passes its checks, 1 when one fails, 2 for a
# usage error.
set -euo pipefail

. "$(dirname "$0")/common.sh"

quick=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    -h | --help) bench_help "$0"; exit 0 ;;
    *) echo "usage: bash bench/memory_bench.sh [--quick]" >&2; exit 2 ;;
  esac
done
if [ "$quick" = 1 ]; then
  text_mb=${TEXT_MB:-96}
  fix_mb=${FIX_MB:-128}
else
  text_mb=${TEXT_MB:-960}
  fix_mb=${FIX_MB:-4200}
fi
budgets=${BUDGETS:-50M 200M}
threads_list=${THREADS:-1 2 7 15}
inputs=${INPUTS:-text fix}
readonly fixed_allowance_kb=$((64 * 1024)) thread_allowance_kb=$((2 * 1024))

bench_prepare memory-bench sortrun gen_lines
# Input, one output and the temporary files of one run at a time.
bench_need_space memory-bench $(((text_mb + 3 * fix_mb + 64) * 1024))

# A SORTRUN_MEMORY value in KiB.
kib_of() {
  case $1 in
    *[Gg]) echo $((${1%?} * 1024 * 1024)) ;;
    *[Mm]) echo $((${1%?} * 1024)) ;;
    *[Kk]) echo $((${1%?})) ;;
    *) echo $(($1 / 1024)) ;;
  esac
}

# A figure of measure's report line.
figure() { sed -n "s/.* $1=\([^ ]*\).*/\1/p; s/^$1=\([^ ]*\).*/\1/p" <<<"$2" | head -1; }

case " $inputs " in *" text "*) "$build/gen_lines" $((text_mb * 1000000 / 80)) 1 >TEXT.T ;; esac
case " $inputs " in
  *" fix "*)
    records=$((fix_mb * 1000000 / 138))
    "$build/gen_lines" $((records * 138 / 80 + 1)) 7 | head -c $((records * 138)) >FIX.DAT || true
    [ "$(stat -c %s FIX.DAT)" -eq $((records * 138)) ] || { echo "memory-bench: FIX.DAT is short" >&2; exit 1; }
    ;;
esac

failed=0
printf '%-28s %7s %7s %12s %12s %8s  %s\n' input budget threads peak_rss_MB bound_MB wall_s check
for input in $inputs; do
  if [ "$input" = text ]; then
    file=TEXT.T label="text ${text_mb} MB"
    control='S(60,4,C,D, 1,15,C,D, 68,3,C,D)'
  else
    file=FIX.DAT label="FIX(138) ${fix_mb} MB"
    control='FILETYPE (FIX, 138) S(26,4,C,D, 1,25,C,A)'
  fi
  rm -f REFERENCE.OUT
  for budget in $budgets; do
    for threads in $threads_list; do
      report=$(mktemp "$work/report-XXXXXX")
      code=0
      SORTRUN_MEMORY=$budget SORTRUN_THREADS=$threads \
        "$measure" -r "$report" -s status.txt -- "$build/sortrun" --quiet "$file" OUT.OUT "$control" 2>stderr.txt ||
        code=$?
      line=$(cat "$report")
      rm -f "$report"
      rss_kb=$(figure maxrss_kb "$line")
      bound_kb=$(($(kib_of "$budget") + fixed_allowance_kb + thread_allowance_kb * threads))
      check=ok
      if [ "$code" -ne 0 ] || ! grep -q 'status=0$' status.txt; then
        check="FAILED: exit $code, $(tail -1 status.txt) $(head -2 stderr.txt | tr '\n' ' ')"
      elif [ "$rss_kb" -gt "$bound_kb" ]; then
        check="FAILED: peak RSS beyond the bound"
      elif [ ! -e REFERENCE.OUT ]; then
        mv OUT.OUT REFERENCE.OUT
      elif ! cmp -s OUT.OUT REFERENCE.OUT; then
        check="FAILED: output differs from the first run's"
      fi
      [ "$check" = ok ] || failed=1
      printf '%-28s %7s %7s %12.1f %12.1f %8.2f  %s\n' "$label" "$budget" "$threads" \
        "$(awk -v k="$rss_kb" 'BEGIN { print k / 1024 }')" "$(awk -v k="$bound_kb" 'BEGIN { print k / 1024 }')" \
        "$(figure wall "$line")" "$check"
      rm -f OUT.OUT
    done
  done
  rm -f REFERENCE.OUT "$file"
done
if [ "$failed" = 0 ]; then
  echo "memory-bench: every run within SORTRUN_MEMORY + 64 MB + 2 MB a thread, outputs identical"
else
  echo "memory-bench: some runs failed their checks" >&2
fi
exit "$failed"
