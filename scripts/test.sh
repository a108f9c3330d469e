#!/usr/bin/env bash
# Build ZORVEK with warnings as errors and AddressSanitizer +
# UndefinedBehaviorSanitizer, and run every test (unit and end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."

# What the tests need beyond building and running: installed only here.
test_packages=(
  libgtest-dev libgmock-dev          # unit and end-to-end tests
  libbenchmark-dev                   # benchmarks
  clang libclang-rt-14-dev           # fuzz targets (libFuzzer, scripts/fuzz.sh)
  xvfb xdotool x11-apps imagemagick  # the window test under a virtual display
  python3-pytest python3-matplotlib  # Python tests and example
  python3-pandas                     # the Python results as tables (optional dependency)
  python3-venv python3-pip python3-setuptools python3-wheel python3-build  # pip install . into a venv
  parallel openssh-client            # surveys through GNU parallel (--sshlogin)
  slurm-wlm munge iproute2           # surveys on a private single-node Slurm (loopback only)
  tmux                               # terminal session tests
  clang-tidy clang-format            # scripts/tidy.sh and scripts/format.sh
  chromium                           # the HTML report rendered headless
)
bash scripts/setup.sh "${test_packages[@]}"
echo "test: the layout of the C++ sources (scripts/format.sh --check)"
bash scripts/format.sh --check
echo "test: configuring and building (build/dev)"
cmake --preset dev >/dev/null
cmake --build --preset dev
echo "test: running the test suites"
# A test that fails is run once more before it counts: the pseudo-terminal and
# window tests time the program's reads, which a heavily loaded machine can
# stretch past their limits. A real fault fails both times.
ctest --preset dev --repeat until-pass:2

# clang-tidy over src/ with the checks of .clang-tidy, on the compile
# commands of the build just made.
echo "test: clang-tidy (scripts/tidy.sh)"
bash scripts/tidy.sh build/dev

# The Python module: built without sanitizers into a scratch folder and
# tested with the system's python3 and pytest, zorvek.fit against the
# zorvek-fit just built.
echo "test: building the Python module and running its tests"
python_dir="$(mktemp -d)"
trap 'rm -rf "$python_dir"' EXIT
bash scripts/python.sh "$python_dir"
PYTHONPATH="$python_dir${PYTHONPATH:+:$PYTHONPATH}" ZORVEK_FIT="$PWD/build/dev/zorvek-fit" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python
