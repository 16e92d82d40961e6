#!/usr/bin/env bash
# The Python module sortengine as a user meets it: installed into a fresh
# prefix, run by Debian's python3 with PYTHONPATH naming the module's
# folder under that prefix, in an empty directory. For the prefix /usr
# that folder is one that python3 searches by itself.
#
#   check_python.sh BUILD_DIR [SANITIZE]
#
# SANITIZE=ON: the library is built with AddressSanitizer, whose runtime
# must be loaded first into the interpreter.
set -euo pipefail
build=$1
sanitize=${2:-OFF}
python=/usr/bin/python3
[ -x "$python" ] || { echo "no $python"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
folder=lib/python3/dist-packages
[ -f "$prefix/$folder/sortengine/__init__.py" ] || { echo "not installed: $folder/sortengine"; exit 1; }
"$python" -c "import sys; sys.exit(0 if '/usr/$folder' in sys.path else 1)" ||
  { echo "$python does not search /usr/$folder"; exit 1; }

preload=()
if [ "$sanitize" = ON ]; then
  preload=(LD_PRELOAD="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
           ASAN_OPTIONS=detect_leaks=0)
fi
mkdir "$scratch/run"
cd "$scratch/run"
env "${preload[@]}" PYTHONPATH="$prefix/$folder" PYTHONDONTWRITEBYTECODE=1 "$python" "$here/use_module.py" "$prefix"
