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
