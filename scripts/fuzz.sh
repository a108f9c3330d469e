#!/usr/bin/env bash
# Build the libFuzzer targets (preset fuzz, clang, AddressSanitizer +
# UndefinedBehaviorSanitizer) and run them:
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
# First every kept regression input (fuzz/regressions/<target>/) is replayed,
# then each target fuzzes for SECONDS (default 20) from its seed corpus
# (fuzz/corpus/<target>/). New inputs are kept in build/fuzz/corpus/<target>/,
# a crashing input in build/fuzz/crashes/<target>/. Targets: all fuzz/*_fuzz.cpp
# and fit-cli, or the ones named. fit-cli is the command-line mutation test of
# zorvek-fit (scripts/fit-cli-mutation.sh) on the sanitizer build of the
# program, for SECONDS; its findings go to build/fuzz/crashes/fit-cli/.
# FUZZ_JOBS=N (default 1) fuzzes each target in N processes;
# FUZZ_BUILD=<folder> builds there instead of build/fuzz.
# Exits non-zero when a regression input or a fuzzed input fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET ...]   (SECONDS per target, default 20)" >&2
  exit 1
fi
shift $(( $# > 0 ? 1 : 0 ))
jobs="${FUZZ_JOBS:-1}"
build="${FUZZ_BUILD:-build/fuzz}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
  targets+=(fit-cli)
fi
# The command-line mutation test runs the program itself, not a libFuzzer target.
cli=0
fuzz_targets=()
for target in "${targets[@]}"; do
  if [ "$target" = fit-cli ]; then cli=1; else fuzz_targets+=("$target"); fi
done
targets=("${fuzz_targets[@]}")
build_targets=("${targets[@]}")
if [ "$cli" -eq 1 ]; then build_targets+=(zorvek-fit); fi

bash scripts/setup.sh
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing; scripts/test.sh installs it with the other test packages" >&2
  exit 1
fi
echo "fuzz: configuring and building ($build)"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${build_targets[@]}"

# Limits of one input: inputs up to 8 kB, so at most 4096 values; no run may
# take longer than 10 s, make one allocation of 4 MB or more (half a million
# values, far beyond what such a file can hold) or grow the process beyond
# 1 GB.
options=(-timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=4 -max_len=8192 -print_final_stats=1)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
for target in ${targets[@]+"${targets[@]}"}; do
  binary="$build/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target '$target'" >&2
    exit 1
  fi

  corpus="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$corpus" "$crashes"

  # Replay the inputs that once failed.
  regressions="fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "fuzz: $target: replaying $(ls -1 "$regressions" | wc -l) regression inputs"
    if ! "$binary" "${options[@]}" -runs=0 -artifact_prefix="$crashes/" "$regressions" \
         >"$build/$target-regressions.log" 2>&1; then
      tail -n 40 "$build/$target-regressions.log" >&2
      echo "fuzz: $target: a regression input fails ($build/$target-regressions.log)" >&2
      failed+=("$target")
      continue
    fi
  fi

  # Fuzz from the seeds and what earlier runs found.
  parallel=()
  if [ "$jobs" -gt 1 ]; then parallel=(-fork="$jobs"); fi
  echo "fuzz: $target: fuzzing for $seconds s"
  log="$build/$target.log"
  if "$binary" "${options[@]}" "${parallel[@]}" -max_total_time="$seconds" \
       -artifact_prefix="$crashes/" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|#[0-9]+:? )' "$log" | tail -n 1 || true
  else
    tail -n 40 "$log" >&2
    echo "fuzz: $target: failing input kept in $crashes/ (log: $log)" >&2
    failed+=("$target")
  fi
done

if [ "$cli" -eq 1 ]; then
  echo "fuzz: fit-cli: mutating zorvek-fit command lines for $seconds s"
  if ! bash scripts/fit-cli-mutation.sh "$build/zorvek-fit" "$seconds" "$build/crashes/fit-cli"; then
    echo "fuzz: fit-cli: findings kept in $build/crashes/fit-cli/" >&2
    failed+=(fit-cli)
  fi
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets ran without a failure"
