#!/usr/bin/env bash
# Build ZORVEK and run one example session from its answers file, in a folder
# of its own under run/ (so no result file lands in the repository root).
#   scripts/example.sh [example]     (default: tritium-annual; see examples/;
#                                     multi-tracer fits its study with the posterior)
set -euo pipefail
cd "$(dirname "$0")/.."

example="${1:-tritium-annual}"
if [ ! -d "examples/$example" ]; then
  echo "example: no such example '$example'; choose one of: $(ls examples | tr '\n' ' ')" >&2
  exit 1
fi

bash scripts/setup.sh
echo "example: building (build/release)"
# The programs alone: no tests or benchmarks, so no test package is needed.
cmake --preset release -DZORVEK_BUILD_TESTS=OFF -DZORVEK_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release --target zorvek zorvek-fit

folder="run/$example"
rm -rf "$folder" && mkdir -p "$folder"

# A study of several tracers (examples/multi-tracer): the joint fit and its posterior.
study=$(find "examples/$example" -maxdepth 1 -name '*.toml' | head -n 1)
if [ ! -f "examples/$example/answers.txt" ] && [ -n "$study" ]; then
  echo "example: fitting the study $study with its posterior into $folder"
  build/release/zorvek-fit --study "$study" --posterior --seed 7 --out "$folder"
  echo "example: results are in $folder:"
  ls -1 "$folder"
  cat "$folder/fit-report.txt"
  exit 0
fi
if [ ! -f "examples/$example/answers.txt" ]; then
  echo "example: examples/$example has no answers file to run a session from" >&2
  exit 1
fi

find "examples/$example" -maxdepth 1 -type f ! -name answers.txt ! -name README.md -exec cp {} "$folder" \;
echo "example: running zorvek in $folder with the answers of examples/$example/answers.txt"
(cd "$folder" && ../../build/release/zorvek < "../../examples/$example/answers.txt")
echo
echo "example: results are in $folder:"
ls -1 "$folder"

# The calibration of the same well, where the example has observations.
if [ -f "examples/$example/observations.dat" ]; then
  echo
  echo "example: calibrating every model with zorvek-fit into $folder/fit"
  build/release/zorvek-fit --input "examples/$example/input.dat" \
    --observations "examples/$example/observations.dat" --out "$folder/fit"
  echo "example: the calibration report:"
  cat "$folder/fit/fit-report.txt"
fi
