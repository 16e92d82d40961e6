#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own.
# The folders from the bottom up (a folder may include its own headers and
# those of the folders before it in this list; app/ (with app/import/)
# and tools/ stand side by side at the top):
layers=(platform engine/core engine/numbers engine/statements engine/records engine/input engine/output
        engine/order engine app:app/import:tools)
set -euo pipefail
cd "$(dirname "$0")/.."

# The rank of a file or header path by its folder; -1 outside the layers.
rank_of() {
  local path=$1 i folder name
  folder=$(dirname "$path")
  for i in "${!layers[@]}"; do
    IFS=: read -ra names <<<"${layers[$i]}"
    for name in "${names[@]}"; do
      [ "$folder" = "$name" ] && { echo "$i"; return; }
    done
  done
  echo -1
}

failed=0
while IFS= read -r file; do
  own=$(rank_of "$file")
  [ "$own" -lt 0 ] && continue
  while IFS= read -r header; do
    theirs=$(rank_of "$header")
    if [ "$theirs" -gt "$own" ]; then
      echo "layer breach: $file includes $header (a folder above its own)" >&2
      failed=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'platform/*' 'engine/*' 'app/*' 'tools/*' | grep -E '\.(h|cpp)$')
exit $failed
