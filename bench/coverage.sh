#!/usr/bin/env bash
# The coverage figures of the 95 % interval of T (README, "Coverage"): builds
# the release benchmark and runs 1000 synthetic wells per model (exponential
# piston and dispersion, shape free, 5 % proportional noise, made by an
# independent exact convolution), each fitted with --error 5% and with
# --error-model relative.
#   bash bench/coverage.sh [WELLS [THREADS [SEED]]]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build build/release -j4 --target zorvek_coverage_bench >/dev/null
exec build/release/bench/zorvek_coverage_bench "${1:-1000}" "${2:-8}" "${3:-1}"
