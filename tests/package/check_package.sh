#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds the C programs of a
# user against it, then runs each in an empty directory.
#
#   check_package.sh BUILD_DIR ROUTE C_COMPILER [C_FLAGS]
#
# ROUTE: cmake (find_package, shared and static library) or pkg-config
# (the flags of sortengine.pc). C_FLAGS are added to every compile and
# link (the sanitizer flags of a sanitizer build).
set -euo pipefail
build=$1
route=$2
cc=$3
flags=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/sortrun bin/evaluate include/sortengine/run_sort.h lib/libsortengine.a lib/libsortengine.so \
         lib/pkgconfig/sortengine.pc lib/cmake/SortEngine/SortEngineConfig.cmake share/man/man1/sortrun.1 \
         share/man/man3/run_sort.3 lib/python3/dist-packages/sortengine/__init__.py; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

run() {  # runs the program $1 in an empty directory
  mkdir "$scratch/run-$2"
  (cd "$scratch/run-$2" && "$1")
}

case $route in
  cmake)
    cmake -S "$here" -B "$scratch/user" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build "$scratch/user" >/dev/null
    run "$scratch/user/sort_shared" shared
    run "$scratch/user/sort_static" static
    run "$scratch/user/many_shared" many-shared
    run "$scratch/user/many_static" many-static
    ;;
  pkg-config)
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    # shellcheck disable=SC2046,SC2086
    "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $flags -o "$scratch/sort_pc" "$here/sort_three_lines.c" \
      $(pkg-config --cflags --libs sortengine) -Wl,-rpath,"$prefix/lib"
    run "$scratch/sort_pc" pkg-config
    # shellcheck disable=SC2046,SC2086
    "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $flags -o "$scratch/many_pc" "$here/sort_many_records.c" \
      $(pkg-config --cflags --libs sortengine) -Wl,-rpath,"$prefix/lib"
    run "$scratch/many_pc" many-pkg-config
    ;;
  *)
    echo "unknown route $route"; exit 2 ;;
esac
