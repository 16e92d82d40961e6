#!/usr/bin/env bash
# Fails when a C or C++ file of the tree is not formatted as .clang-format
# says; FIX=1 formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang-format >/dev/null
}
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${FIX:-0}" = 1 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  grep -oE '^[^: ]+:[0-9]+:[0-9]+: (warning|error)' "$report" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
  echo "run FIX=1 bash scripts/check_format.sh" >&2
  exit 1
fi
