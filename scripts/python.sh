#!/usr/bin/env bash
# Build the Python module zorvek (optimised, without sanitizers, in
# build/python) and install it for /usr/bin/python3.
#
#   scripts/python.sh            install into the interpreter's site-packages
#   scripts/python.sh FOLDER     install into FOLDER (put it on PYTHONPATH)
set -euo pipefail
cd "$(dirname "$0")/.."

python=/usr/bin/python3
if [ $# -ge 1 ]; then
  mkdir -p "$1"
  destination="$(cd "$1" && pwd)"
else
  destination="$("$python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')"
  mkdir -p "$destination" 2>/dev/null || true
  if [ ! -w "$destination" ]; then
    echo "python: cannot write to $destination: run as root, or give a folder (scripts/python.sh FOLDER)" >&2
    exit 2
  fi
fi

echo "python: configuring and building the module (build/python)"
# Warnings are not errors here: an installation should not stop at a false
# positive of the optimiser's warnings (the dev preset keeps -Werror).
cmake -S . -B build/python -DCMAKE_BUILD_TYPE=Release -DZORVEK_SANITIZE=OFF -DZORVEK_WARNINGS_AS_ERRORS=OFF \
  -DZORVEK_BUILD_TESTS=OFF -DZORVEK_BUILD_BENCH=OFF -DZORVEK_BUILD_PYTHON=ON \
  -DPython_EXECUTABLE="$python" -DZORVEK_PYTHON_INSTALL_DIR="$destination" >/dev/null
cmake --build build/python --target zorvek_python -j 4
cmake --install build/python --component python >/dev/null
echo "python: installed the package zorvek into $destination"
