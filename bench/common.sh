# The set-up both benchmarks share; sourced, not run.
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
