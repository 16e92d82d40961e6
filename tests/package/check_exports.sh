#!/usr/bin/env bash
# The shared library shows the C entries of <sortengine/run_sort.h> and
# nothing else: nm -D lists exactly them among its defined symbols, each
# with the version SORTENGINE_1 (the version's own entry, of type A, is no
# symbol of code or data).
#
#   check_exports.sh LIBRARY
set -euo pipefail
library=$1
expected=$'run_sort\nrun_sort_ex\nrun_sort_status_text'
symbols=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $NF }')
unversioned=$(echo "$symbols" | grep -v '@@SORTENGINE_1$' || true)
if [ -n "$unversioned" ]; then
  echo "$library defines symbols without the version SORTENGINE_1:"
  echo "$unversioned"
  exit 1
fi
defined=$(echo "$symbols" | sed 's/@.*//' | LC_ALL=C sort)
if [ "$defined" != "$expected" ]; then
  echo "$library defines other dynamic symbols than the C entries:"
  diff <(echo "$expected") <(echo "$defined") || true
  exit 1
fi
# Every entry the header declares is among them.
header=$(dirname "$0")/../../engine/run_sort.h
declared=$(grep -o '^SORTENGINE_API [^(]*(' "$header" | sed 's/($//; s/.*[ *]//' | LC_ALL=C sort)
if [ "$declared" != "$expected" ]; then
  echo "the header declares other entries than the library shows:"
  diff <(echo "$expected") <(echo "$declared") || true
  exit 1
fi
echo "$library: $(echo "$defined" | tr '\n' ' ')"
