#!/usr/bin/env bash
# The shared library shows the C entries of <sortengine/run_sort.h> under
# the version SORTENGINE_1 and, under SORTENGINE_PRIVATE, what sortrun and
# evaluate call beyond them (the engine's and the platform's marked
# declarations), and nothing else: no symbol of the C++ runtime or of a
# template, none without a version.
#
#   check_exports.sh LIBRARY [PROGRAM ...]
#
# Each PROGRAM must be linked to the library and take from it only
# symbols of those two versions.
set -euo pipefail
library=$1
shift
expected=$'run_sort\nrun_sort_ex\nrun_sort_status_text'
# Defined symbols, demangled, without the versions' own entries (type A).
symbols=$(nm -DC --defined-only "$library" | awk '$2 != "A" { $1 = ""; $2 = ""; print substr($0, 3) }')

public=$(echo "$symbols" | grep '@@SORTENGINE_1$' | sed 's/@@.*//' | LC_ALL=C sort)
if [ "$public" != "$expected" ]; then
  echo "$library shows other symbols under SORTENGINE_1 than the C entries:"
  diff <(echo "$expected") <(echo "$public") || true
  exit 1
fi
others=$(echo "$symbols" | grep -v '@@SORTENGINE_1$' || true)
stray=$(echo "$others" | grep -v '@@SORTENGINE_PRIVATE$' || true)
if [ -n "$stray" ]; then
  echo "$library shows symbols of neither version:"
  echo "$stray"
  exit 1
fi
foreign=$(echo "$others" | sed 's/@@.*//' |
  grep -Ev '^(engine::|dos::|(typeinfo|typeinfo name|vtable) for dos::posix_services$)' || true)
if [ -n "$foreign" ]; then
  echo "$library shows under SORTENGINE_PRIVATE symbols that are not the engine's or the platform's:"
  echo "$foreign"
  exit 1
fi

# Every entry the header declares is among the C entries.
header=$(dirname "$0")/../../engine/run_sort.h
declared=$(grep -o '^SORTENGINE_API [^(]*(' "$header" | sed 's/($//; s/.*[ *]//' | LC_ALL=C sort)
if [ "$declared" != "$expected" ]; then
  echo "the header declares other entries than the library shows:"
  diff <(echo "$expected") <(echo "$declared") || true
  exit 1
fi

for program in "$@"; do
  readelf -d "$program" | grep -q 'NEEDED.*\[libsortengine\.so\.1\]' ||
    { echo "$program is not linked to libsortengine.so.1"; exit 1; }
  # What it takes from the library: its undefined symbols of our versions,
  # which the dynamic loader must find there.
  taken=$(nm -DC --undefined-only "$program" | grep -c '@SORTENGINE_' || true)
  [ "$taken" -gt 0 ] || { echo "$program takes no symbol of the library's versions"; exit 1; }
  if nm -DC --defined-only "$program" | grep -Eq ' (engine|dos)::'; then
    echo "$program carries a copy of the engine or the platform:"
    nm -DC --defined-only "$program" | grep -E ' (engine|dos)::' | head
    exit 1
  fi
done
echo "$library: $(echo "$public" | tr '\n' ' ')and $(echo "$others" | wc -l) symbols for the programs"
