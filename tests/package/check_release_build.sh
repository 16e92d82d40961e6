#!/usr/bin/env bash
# A packager's build: Release, without the tests, on a machine where
# GoogleTest is not to be found. Builds the product in a fresh build
# folder, installs it into a fresh prefix, removes it again with the
# uninstall target, and builds the Debian package, whose contents and
# dependencies are listed and checked.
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

# The Debian package.
(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$scratch/contents"
echo "contents of $(basename "$deb"):"
cat "$scratch/contents"
for f in usr/bin/sortrun usr/bin/evaluate usr/include/sortengine/run_sort.h usr/lib/libsortengine.a \
         usr/lib/libsortengine.so usr/lib/libsortengine.so.1 usr/lib/pkgconfig/sortengine.pc \
         usr/lib/cmake/SortEngine/SortEngineConfig.cmake usr/lib/cmake/SortEngine/SortEngineTargets.cmake \
         usr/share/man/man1/sortrun.1 usr/share/man/man1/evaluate.1; do
  grep -qx "$f" "$scratch/contents" || fail "not in the package: $f"
done
grep -q "^$scratch" "$scratch/contents" && fail "the package holds a path of the build"
info=$(dpkg-deb -I "$deb")
echo "$info" | grep -q "^ Package: sortrun$" || fail "package name: $info"
echo "$info" | grep -q "^ Depends:.*libxlsxwriter" || fail "no dependency on libxlsxwriter: $info"
echo "release build, install, uninstall and Debian package: all as they should be"
