#!/usr/bin/env bash
# Samples one run of a command with perf and lists where its time goes.
#
#   bash bench/profile.sh SCRATCH_DIR COMMAND [ARG ...]
#
# The command runs once (in the current directory, output discarded),
# sampled PROFILE_HZ times a second (default 199) with call stacks
# unwound from the debug information. Two lists follow, each in percent of
# all samples:
#   inclusive   functions of the program (and inlined ones) with the time
#               spent in them and in what they call: which phase costs what;
#   own time    the functions, kernel ones included, whose own code the
#               samples hit most.
# PROFILE_TOP (default 20) entries each. Without perf it says so and exits
# 0, so that the benchmarks run without it.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: bash bench/profile.sh SCRATCH_DIR COMMAND [ARG ...]" >&2; exit 2; }
scratch=$1
shift
top=${PROFILE_TOP:-20}
if ! command -v perf >/dev/null 2>&1; then
  echo "    (perf is not installed: no profile)"
  exit 0
fi
data=$scratch/perf.data
if ! perf record -q -F "${PROFILE_HZ:-199}" --call-graph dwarf,8192 -o "$data" "$@" >/dev/null 2>"$scratch/perf.err"; then
  echo "    (perf record failed: $(head -n 1 "$scratch/perf.err"))"
  rm -f "$data"
  exit 0
fi
# perf's table rows: percent columns, then "[.]" or "[k]" and the symbol;
# the trailing columns it adds hold dashes. (Every stage reads all of its
# input: a stage that stopped early would end the run with SIGPIPE.)
rows() { grep -E '^ +[0-9.]+%' | sed -E 's/[[:space:]]+-[[:space:]]+-[[:space:]]*$//'; }

echo "    inclusive (the function and what it calls):"
perf report -i "$data" --stdio --children --sort symbol -g none 2>/dev/null | rows |
  awk -v top="$top" '$3 == "[.]" && $4 !~ /^(_start|__libc_start|main$)/ && ++shown <= top {
    printf "      %7s  ", $1; for (i = 4; i <= NF; ++i) printf "%s%s", $i, i < NF ? " " : "\n" }'
echo "    own time:"
perf report -i "$data" --stdio --no-children --sort dso,symbol -g none 2>/dev/null | rows |
  awk -v top="$top" 'NR <= top {
    printf "      %7s  %-18s ", $1, $2; for (i = 4; i <= NF; ++i) printf "%s%s", $i, i < NF ? " " : "\n" }'
rm -f "$data" "$scratch/perf.err"
