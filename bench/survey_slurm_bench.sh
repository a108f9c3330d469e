#!/usr/bin/env bash
# A 2 500-well survey through scripts/survey-slurm.sh (default chunking) on a
# private single-node Slurm of CPUS CPUs, against the same survey in one
# process with CPUS threads: the two wall times and their ratio (the goal:
# at most 1.5). A measurement, not a test: run it by hand.
#
#   bench/survey_slurm_bench.sh [ZORVEK_FIT] [CPUS] [WELLS]
#   (defaults: build/release/zorvek-fit, 8 CPUs, 2500 wells of the example's 50)
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
fit=$(realpath "${1:-build/release/zorvek-fit}")
cpus="${2:-8}"
count="${3:-2500}"
work=$(mktemp -d)
source tests/cluster/private_slurm.sh
trap 'slurm_stop; rm -rf -- "$work"' EXIT
slurm_start "$work/slurm" "$cpus" || { echo "no private Slurm here" >&2; exit 1; }

source bench/survey_wells.sh
survey_wells "$work" "$count"

now() { date +%s.%N; }
start=$(now)
"$fit" --wells "$work/wells.csv" --out "$work/inprocess" --threads "$cpus" --quiet --model dispersion >/dev/null || true
inprocess=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

start=$(now)
scripts/survey-slurm.sh --wait --fit "$fit" "$work/wells.csv" "$work/slurm-survey" --model dispersion > "$work/submit.out" || true
slurm=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
grep -m1 "^submitted array job" "$work/submit.out"

cmp <(cut -d, -f1-18 "$work/inprocess/survey-summary.csv") <(cut -d, -f1-18 "$work/slurm-survey/survey-summary.csv") \
  && echo "the two summaries agree"
rows=$(tail -n +2 "$work/slurm-survey/survey-summary.csv" | cut -d, -f1 | sort -u | wc -l)
printf '%s wells, %s CPUs: in one process %.1f s, through Slurm %.1f s, ratio %.2f (%s wells in the summary)\n' \
  "$count" "$cpus" "$inprocess" "$slurm" "$(awk -v a="$slurm" -v b="$inprocess" 'BEGIN { print a / b }')" "$rows"
