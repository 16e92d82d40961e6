#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when absent;
# FUZZ=1 adds clang and its libFuzzer runtime for scripts/fuzz.sh.
set -euo pipefail
need=()
packages=(cmake ninja-build g++ libgtest-dev python3 python3-dbf python3-dbfread)
[ "${FUZZ:-0}" = 1 ] && packages+=(clang libclang-rt-dev)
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
