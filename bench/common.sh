# What the benchmarks share; sourced, not run.
#
#   bench_prepare NAME PROGRAM...   builds the programs when one is missing
#                                   (scripts/build.sh into $build), builds
#                                   bench/measure, and enters the scratch
#                                   directory: BENCH_DIR, or a new temporary
#                                   one that is removed when the script ends
#                                   or is stopped by a signal. Sets measure
#                                   and work.
#   bench_need_space NAME KB        ends the script (exit 1) when the scratch
#                                   directory has less than KB kilobytes free.
#   bench_help SCRIPT               prints the script's header comment (its
#                                   --help).
#   bench_lines_of SIZE             SIZE (10000, 500K, 10M) as a number of
#                                   lines; fails on anything else.
#   bench_rounds N RUNS RAW KEY...  RUNS rounds of every command named in the
#                                   array `commands`, in an order that rotates
#                                   from round to round, each through the
#                                   caller's run_one ID REPORT under a sync
#                                   (SYNC=0: none) and followed by the caller's
#                                   after_run ID when it has one; appends per
#                                   run N, the command, the round and the
#                                   report's values of KEY... to RAW, tab-
#                                   separated; a command that fails sets
#                                   status=1.
#
# root is the project's root and build the build directory (BUILD_DIR,
# default build, relative to the root).

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac

bench_prepare() {
  local name=$1 program
  shift
  for program in "$@"; do
    if [ ! -x "$build/$program" ]; then
      BUILD_DIR=$build bash "$root/scripts/build.sh" >/dev/null
      break
    fi
  done
  measure=$build/bench-tools/measure
  if [ ! -x "$measure" ] || [ "$root/bench/measure.cpp" -nt "$measure" ]; then
    mkdir -p "$build/bench-tools"
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$measure" "$root/bench/measure.cpp"
  fi

  if [ -n "${BENCH_DIR:-}" ]; then
    work=$BENCH_DIR
    mkdir -p "$work"
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/$name-XXXXXX")
    trap 'rm -rf "$work"' EXIT
    # A signal ends the script through its exit, so the scratch directory goes too.
    trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 141' PIPE; trap 'exit 143' TERM
  fi
  work=$(cd "$work" && pwd)
  cd "$work"
}

bench_need_space() {
  local name=$1 need_kb=$2 free_kb
  free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt "$need_kb" ]; then
    echo "$name: $work has $(( free_kb / 1024 )) MB free, $(( need_kb / 1024 )) MB are needed" >&2
    exit 1
  fi
}

bench_help() { sed -n '2,/^set -euo/p' "$1" | sed '$d' | sed 's/^# \{0,1\}//'; }

bench_lines_of() {
  case $1 in
    *[!0-9KkMm]* | "" | [KkMm]* | *[KkMm]?*) return 1 ;;
    *[Kk]) echo $(( ${1%?} * 1000 )) ;;
    *[Mm]) echo $(( ${1%?} * 1000000 )) ;;
    *) echo $(( 10#$1 )) ;;
  esac
}

bench_rounds() {
  # Names of its own: run_one sees the caller's variables (keys, n, ...).
  local _lines=$1 _runs=$2 _raw=$3 _round _k _id _code _report=$work/report.txt
  shift 3
  local _fields="$*"
  for _round in $(seq 1 "$_runs"); do
    for _k in "${!commands[@]}"; do
      _id=${commands[$(( (_k + _round - 1) % ${#commands[@]} ))]}
      rm -f "$_report"
      # Dirty pages of the command before are written back first, so that
      # no command pays for another's writes.
      [ "${SYNC:-1}" = 0 ] || sync
      _code=0
      run_one "$_id" "$_report" >/dev/null || _code=$?
      if [ $_code -ne 0 ]; then
        echo "  FAIL $_id exited with $_code" >&2
        status=1
      fi
      awk -v n="$_lines" -v id="$_id" -v r="$_round" -v keys="$_fields" '{
        for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        m = split(keys, want, " ")
        line = n "\t" id "\t" r
        for (i = 1; i <= m; ++i) line = line "\t" v[want[i]]
        print line
      }' "$_report" >> "$_raw"
      if declare -F after_run >/dev/null; then after_run "$_id"; fi
    done
  done
}
