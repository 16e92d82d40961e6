#!/usr/bin/env bash
# A packager's build: Release, without the tests, on a machine where
# GoogleTest is not to be found. Builds the product in a fresh build
# folder, installs it into a fresh prefix, removes it again with the
# uninstall target, and installs it once more for the prefix /usr (into a
# staging folder), where the libraries go to the multiarch folder.
#
#   check_release_build.sh SOURCE_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
source=$1
cc=$2
cxx=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
prefix=$scratch/prefix

fail() { echo "FAILED: $*"; exit 1; }

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; fail "configure"; }
grep -qi gtest "$build/CMakeCache.txt" && grep -q "GTest_DIR:PATH=/" "$build/CMakeCache.txt" &&
  fail "GoogleTest was found although it is disabled"
cmake --build "$build" --parallel 4 >"$scratch/build.log" 2>&1 || { tail -50 "$scratch/build.log"; fail "build"; }
[ -e "$build/tests" ] && fail "the tests were configured"

# Installed, then uninstalled: every installed file goes again.
cmake --install "$build" --prefix "$prefix" >/dev/null
installed=(bin/sortrun bin/evaluate include/sortengine/run_sort.h lib/libsortengine.a lib/libsortengine.so
           lib/pkgconfig/sortengine.pc lib/cmake/SortEngine/SortEngineConfig.cmake share/man/man1/sortrun.1
           share/man/man1/evaluate.1)
for f in "${installed[@]}"; do [ -e "$prefix/$f" ] || fail "not installed: $f"; done
"$prefix/bin/sortrun" --version >/dev/null || fail "the installed sortrun does not run"
cmake --build "$build" --target uninstall >"$scratch/uninstall.log" 2>&1 ||
  { cat "$scratch/uninstall.log"; fail "uninstall"; }
left=$(find "$prefix" \( -type f -o -type l \) | sed "s|^$prefix/||")
[ -z "$left" ] || fail "left after uninstall: $left"

# Configured for /usr, the libraries and what describes them go to the
# multiarch folder, as Debian's own libraries do; the Python module and the
# CMake package still find them.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || "$cc" -print-multiarch 2>/dev/null || true)
if [ -n "$multiarch" ]; then
  cmake -S "$source" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >"$scratch/configure-usr.log" 2>&1 ||
    { cat "$scratch/configure-usr.log"; fail "configure for /usr"; }
  cmake --build "$build" --parallel 4 >"$scratch/build-usr.log" 2>&1 || { tail -50 "$scratch/build-usr.log"; fail "build"; }
  DESTDIR=$scratch/staging cmake --install "$build" >/dev/null
  for f in "lib/$multiarch/libsortengine.so.1" "lib/$multiarch/libsortengine.so" "lib/$multiarch/libsortengine.a" \
           "lib/$multiarch/pkgconfig/sortengine.pc" "lib/$multiarch/cmake/SortEngine/SortEngineConfig.cmake" \
           bin/sortrun include/sortengine/run_sort.h lib/python3/dist-packages/sortengine/__init__.py \
           share/man/man3/run_sort_ex.3 share/man/man3/run_sort_status_text.3; do
    [ -e "$scratch/staging/usr/$f" ] || fail "not installed for /usr: $f"
  done
  [ -e "$scratch/staging/usr/lib/libsortengine.so.1" ] && fail "the library went to /usr/lib, not its multiarch folder"
  grep -q "\"../../../$multiarch\"" "$scratch/staging/usr/lib/python3/dist-packages/sortengine/__init__.py" ||
    fail "the Python module does not look for the library in lib/$multiarch"
fi
echo "release build, install, uninstall and the install for /usr: all as they should be"
