#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when absent:
# the build (cmake, ninja, GCC), the tests (GoogleTest, python3 with the
# dBASE modules), the Release build with Clang, the installed package's
# C test (gcc, pkg-config), the manual page check (groff) and the
# evaluation's HTML page printed and read back (chromium, poppler-utils,
# fonts-dejavu-core), its spreadsheet written (libxlsxwriter-dev) and read
# back (python3-openpyxl, libreoffice-calc-nogui), dBASE files saved by a
# spreadsheet program (libreoffice-base-drivers), workbooks read by the
# import (libzip-dev, libexpat1-dev), and the Debian packages built,
# checked and installed (dpkg-dev, debhelper, dh-python, lintian, man-db);
# FUZZ=1 adds clang's libFuzzer runtime for
# scripts/fuzz.sh.
set -euo pipefail
need=()
packages=(cmake ninja-build g++ gcc clang pkg-config libgtest-dev python3 python3-dbf python3-dbfread
          chromium poppler-utils fonts-dejavu-core groff-base libxlsxwriter-dev python3-openpyxl
          libreoffice-calc-nogui libreoffice-base-drivers libzip-dev libexpat1-dev dpkg-dev debhelper dh-python lintian man-db)
[ "${FUZZ:-0}" = 1 ] && packages+=(libclang-rt-dev)
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
