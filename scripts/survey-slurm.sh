#!/usr/bin/env bash
# A survey as a Slurm array job: one well per task (by row number of the wells
# file, so no well name reaches a shell), then a merge job that runs after all
# tasks (afterany: a failed well is in the summary with its error).
#
#   scripts/survey-slurm.sh [--dry-run] [--fit PATH] [--partition P] [--time HH:MM:SS]
#                           WELLS.csv OUT [zorvek-fit options for every well...]
#
# --dry-run prints the two job scripts instead of submitting them.
set -euo pipefail

fit=zorvek-fit
dry=0
partition=
limit=00:30:00
while [[ $# -gt 0 ]]; do
  case "$1" in
    --dry-run) dry=1; shift ;;
    --fit) fit="$2"; shift 2 ;;
    --partition) partition="$2"; shift 2 ;;
    --time) limit="$2"; shift 2 ;;
    --help|-h) sed -n '2,10p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [[ $# -lt 2 ]]; then
  echo "usage: $0 [--dry-run] [--fit PATH] [--partition P] [--time T] WELLS.csv OUT [options...]" >&2
  exit 2
fi
wells="$1"; out="$2"; shift 2
[[ -r "$wells" ]] || { echo "$0: cannot read $wells" >&2; exit 2; }
[[ "$limit" =~ ^[0-9:-]+$ ]] || { echo "$0: --time $limit is not a Slurm time" >&2; exit 2; }
[[ -z "$partition" || "$partition" =~ ^[A-Za-z0-9_.-]+$ ]] || { echo "$0: bad partition name" >&2; exit 2; }
rows=$(tail -n +2 -- "$wells" | grep -c '[^[:space:]]' || true)
[[ "$rows" -gt 0 ]] || { echo "$0: $wells names no well" >&2; exit 2; }

# Every word of the command, quoted for the shell of the job (printf %q).
# The task number is the one word left for the job's shell to expand.
command="$(printf '%q ' "$fit" --wells "$wells" --row)\"\$SLURM_ARRAY_TASK_ID\" $(printf '%q ' --out "$out" --threads 1 --quiet "$@")"
merge=$(printf '%q ' "$fit" --merge "$out")
part=${partition:+#SBATCH --partition=$partition}

array_script="#!/bin/bash
#SBATCH --job-name=zorvek-survey
#SBATCH --array=1-$rows
#SBATCH --cpus-per-task=1
#SBATCH --time=$limit
${part}
$command"
merge_script="#!/bin/bash
#SBATCH --job-name=zorvek-merge
#SBATCH --cpus-per-task=1
#SBATCH --time=00:10:00
${part}
$merge"

if [[ $dry -eq 1 ]]; then
  printf '# array job (sbatch --parsable)\n%s\n\n# merge job (sbatch --dependency=afterany:<array job id>)\n%s\n' \
    "$array_script" "$merge_script"
  exit 0
fi
command -v sbatch >/dev/null || { echo "$0: sbatch not found (no Slurm here); try --dry-run" >&2; exit 2; }
mkdir -p -- "$out"
id=$(sbatch --parsable <<<"$array_script")
id=${id%%;*}
sbatch --dependency="afterany:$id" <<<"$merge_script"
echo "submitted array job $id ($rows wells) and its merge"
