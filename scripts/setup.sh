#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when absent:
# the build (cmake, ninja, GCC), the tests (GoogleTest, python3 with the
# dBASE modules), the Release build with Clang, the installed package's
# C test (gcc, pkg-config) and the manual page check (groff).
set -euo pipefail
need=()
# chromium, poppler-utils and fonts-dejavu-core print and read back the
# evaluation's HTML page; groff-base renders the manual pages; gcc, clang and
# pkg-config build the release check and the program linked to the package.
for pkg in cmake ninja-build g++ gcc clang pkg-config libgtest-dev python3 python3-dbf python3-dbfread \
    chromium poppler-utils fonts-dejavu-core groff-base; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
