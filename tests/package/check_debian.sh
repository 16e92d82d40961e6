#!/usr/bin/env bash
# The Debian packages as a packager and then a user meet them: built by
# dpkg-buildpackage from a clean copy of the source tree, checked by
# lintian (no error, no warning), installed with dpkg -i, each one used,
# and purged again, after which nothing of them is left on the machine.
#
#   check_debian.sh SOURCE_DIR
#
# Exit code 77 (skipped) where the tools are missing, without root, or
# where packages of the same names are installed already (they are not
# ours to remove).
set -euo pipefail
source=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
packages=(libsortengine1 libsortengine-dev python3-sortengine sortengine-tools)

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

for tool in dpkg-buildpackage lintian dpkg-deb cmake cc pkg-config python3 flock; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ "$(id -u)" = 0 ] || skip "dpkg -i needs root"

# One run at a time on a machine: the packages' names are the machine's.
exec 9>/run/lock/sortengine-debian-test.lock
flock -w 600 9 || fail "another run of this test holds the lock"
installed_already() {
  for p in "$@"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "installed"; then
      skip "$p is installed on this machine already; purge it to run this test"
    fi
  done
}
installed_already "${packages[@]}"

scratch=$(mktemp -d)
installed=0
built=()  # the names of all packages built, debug symbols among them
cleanup() {
  if [ "$installed" = 1 ]; then
    dpkg -P "${built[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# A clean copy: the files git knows (or would add), without build folders.
mkdir "$scratch/src"
if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
     grep -zv -e '^build' -e '^obj-' | xargs -0 tar cf - 2>/dev/null) | tar xf - -C "$scratch/src"
else
  tar cf - -C "$source" --exclude='./build*' --exclude='./obj-*' . | tar xf - -C "$scratch/src"
fi
[ -f "$scratch/src/debian/control" ] || fail "the copy of the tree holds no debian/control"

(cd "$scratch/src" && dpkg-buildpackage -us -uc -b >"$scratch/build.log" 2>&1) ||
  { grep -v '^\[' "$scratch/build.log" | tail -40; fail "dpkg-buildpackage"; }
mapfile -t debs < <(ls "$scratch"/*.deb)
for deb in "${debs[@]}"; do built+=("$(dpkg-deb -f "$deb" Package)"); done
for p in "${packages[@]}"; do
  printf '%s\n' "${built[@]}" | grep -qx "$p" || fail "no package $p was built"
done
installed_already "${built[@]}"
depends() { dpkg-deb -f "$scratch/${1}_"*.deb Depends; }
depends sortengine-tools | grep -q "libsortengine1 (= " || fail "sortengine-tools: $(depends sortengine-tools)"
depends python3-sortengine | grep -q "python3" || fail "python3-sortengine: $(depends python3-sortengine)"

# lintian on every package built: errors and warnings fail; what is left
# at the levels info, pedantic and experimental is shown.
lintian -i -I -E --pedantic --fail-on error,warning "${debs[@]}" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log"; fail "lintian"; }
grep -E '^[EW]: ' "$scratch/lintian.log" && fail "lintian reports errors or warnings"
echo "lintian, below warning level:"
grep -E '^[IPXO]: ' "$scratch/lintian.log" | sort -u || echo "  nothing"

# The programs are linked to the shared library, not to a copy of it.
tools_deb=$(ls "$scratch"/sortengine-tools_*.deb)
dpkg-deb -x "$tools_deb" "$scratch/tools"
for program in sortrun evaluate; do
  readelf -d "$scratch/tools/usr/bin/$program" | grep -q 'NEEDED.*\[libsortengine\.so\.1\]' ||
    fail "$program is not linked to libsortengine.so.1"
done

# What the packages hold, for the check after the purge.
for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' |
  grep -v '^/$' | sort -u >"$scratch/contents"

installed=1
dpkg -i "${debs[@]}" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "dpkg -i"; }

# Each package in use, from an empty folder and a plain environment.
mkdir "$scratch/use"
cd "$scratch/use"
plain=(env -i PATH=/usr/bin:/bin HOME="$scratch/use")

version=$(cd "$scratch/src" && dpkg-parsechangelog -S Version)
[ "$("${plain[@]}" sortrun --version)" = "sortrun ${version%%-*}" ] ||
  fail "sortrun --version does not say ${version%%-*}: $(sortrun --version)"
"${plain[@]}" evaluate --version >/dev/null || fail "evaluate --version"
printf 'b\r\na\r\n' >IN.TXT
"${plain[@]}" sortrun IN.TXT OUT.TXT 'SORT (1,1,C,A)' >/dev/null || fail "sortrun sorts"
cmp -s OUT.TXT <(printf 'a\r\nb\r\n\032') || fail "sortrun's output: $(od -c OUT.TXT)"

# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o pc_program "$here/sort_three_lines.c" \
  $("${plain[@]}" pkg-config --cflags --libs sortengine) || fail "a C program through pkg-config"
mkdir pc && (cd pc && ../pc_program >/dev/null) || fail "the program built through pkg-config"
cmake -S "$here" -B cmake_user -G Ninja >/dev/null && cmake --build cmake_user >/dev/null ||
  fail "a CMake project through find_package(SortEngine)"
for program in sort_shared sort_static many_shared many_static; do
  mkdir "run_$program" && (cd "run_$program" && "../cmake_user/$program" >/dev/null) || fail "$program"
done

"${plain[@]}" python3 -c '
import sortengine, sys
assert sortengine.__file__.startswith("/usr/lib/python3/dist-packages/"), sortengine.__file__
assert sortengine.sort("IN.TXT", "PY.TXT", "SORT (1,1,C,D)") == 2
assert open("PY.TXT", "rb").read() == b"b\r\na\r\n\x1a"
' || fail "the Python module"
ls /usr/lib/python3/dist-packages/sortengine/__pycache__/*.pyc >/dev/null 2>&1 ||
  fail "the Python module was not byte-compiled on installation"

if command -v man >/dev/null; then
  for page in run_sort run_sort_ex run_sort_status_text; do
    "${plain[@]}" man -w "$page" >/dev/null || fail "man -w $page"
  done
  "${plain[@]}" man -w sortrun evaluate >/dev/null || fail "man -w sortrun evaluate"
fi

# Purged, the packages leave nothing: no file of theirs, and no folder of
# theirs that another package does not own.
cd /
dpkg -P "${built[@]}" >"$scratch/purge.log" 2>&1 ||
  { cat "$scratch/purge.log"; fail "dpkg -P"; }
installed=0
left=()
while read -r path; do
  if [ -L "$path" ] || [ -f "$path" ]; then
    left+=("$path")
  elif [ -d "$path" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
    left+=("$path/ ($(find "$path" | wc -l) entries)")
  fi
done <"$scratch/contents"
[ "${#left[@]}" = 0 ] || fail "left after dpkg -P: ${left[*]}"
echo "built, lintian clean, installed, used and purged: ${packages[*]}"
