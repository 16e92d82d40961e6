#!/usr/bin/env bash
# The shared library shows the C entries of <sortengine/run_sort.h> and
# nothing else: nm -D lists exactly them among its defined symbols.
#
#   check_exports.sh LIBRARY
set -euo pipefail
library=$1
expected=$'run_sort\nrun_sort_ex\nrun_sort_status_text'
defined=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sed 's/@.*//' | LC_ALL=C sort)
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
