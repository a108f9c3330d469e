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
  parallel                           # surveys through GNU parallel
  tmux                               # terminal session tests
)
bash scripts/setup.sh "${test_packages[@]}"
echo "test: configuring and building (build/dev)"
cmake --preset dev >/dev/null
cmake --build --preset dev
echo "test: running the test suites"
ctest --preset dev
