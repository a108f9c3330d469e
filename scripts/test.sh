#!/usr/bin/env bash
# Build ZORVEK with warnings as errors and AddressSanitizer +
# UndefinedBehaviorSanitizer, and run every test (unit and end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
echo "test: configuring and building (build/dev)"
cmake --preset dev >/dev/null
cmake --build --preset dev
echo "test: running the test suites"
ctest --preset dev

# The Python module: built without sanitizers into a scratch folder and
# tested with the system's python3 and pytest, zorvek.fit against the
# zorvek-fit just built.
echo "test: building the Python module and running its tests"
python_dir="$(mktemp -d)"
trap 'rm -rf "$python_dir"' EXIT
bash scripts/python.sh "$python_dir"
PYTHONPATH="$python_dir${PYTHONPATH:+:$PYTHONPATH}" ZORVEK_FIT="$PWD/build/dev/zorvek-fit" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python
