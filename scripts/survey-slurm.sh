#!/usr/bin/env bash
# A survey as a Slurm array job, then a merge job that runs after all its
# tasks (afterany: a failed or lost well is in the summary as such):
#   1. zorvek-fit --prepare checks the wells file and writes OUT/survey-wells.csv
#      (nothing is submitted when the wells file is refused, or OUT holds
#      another survey and --force is not given);
#   2. one array task per chunk of wells (by row number, so no well name
#      reaches a shell), its messages in OUT/logs/<job>_<task>.out;
#   3. the merge into OUT/survey-summary.csv (log OUT/logs/<job>-merge.out).
#
#   scripts/survey-slurm.sh [--dry-run] [--wait] [--fit PATH] [--chunk K] [--throttle N]
#                           [--partition P] [--time HH:MM:SS] [--mem-per-cpu M]
#                           [--cpus-per-task C] [--job-name NAME] [--sbatch "OPTIONS"]
#                           [--rows LIST | --failed-only] [--force]
#                           WELLS.csv OUT [zorvek-fit options for every well...]
#
# --chunk K: wells per task (default: the wells in at most 100 tasks, and
#   never more tasks than the cluster's MaxArraySize allows);
# --throttle N: at most N tasks at once (the array's %N);
# --time: per task (default 00:30:00); --mem-per-cpu (default 2G);
# --sbatch: further sbatch options for both jobs, e.g. "--account a --qos q";
# --rows / --failed-only: resubmit only these rows / the wells not fitted;
# --dry-run: writes the manifest, prints the sbatch commands, submits nothing;
# --wait: returns when the merge has run, with its exit status.
# zorvek-fit: --fit PATH, else the one next to this script, else PATH.
set -euo pipefail
here=$(cd -- "$(dirname -- "$0")" && pwd)
source "$here/survey-common.sh"

fit=
dry=0
wait=0
chunk=
throttle=
partition=
limit=00:30:00
memory=2G
cpus=1
name=
extra=()
choice=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --dry-run) dry=1; shift ;;
    --wait) wait=1; shift ;;
    --fit) fit="$2"; shift 2 ;;
    --chunk) chunk="$2"; shift 2 ;;
    --throttle) throttle="$2"; shift 2 ;;
    --partition) partition="$2"; shift 2 ;;
    --time) limit="$2"; shift 2 ;;
    --mem-per-cpu) memory="$2"; shift 2 ;;
    --cpus-per-task) cpus="$2"; shift 2 ;;
    --job-name) name="$2"; shift 2 ;;
    --sbatch) read -r -a words <<<"$2"; extra+=("${words[@]}"); shift 2 ;;
    --rows) choice+=(--rows "$2"); shift 2 ;;
    --failed-only|--force) choice+=("$1"); shift ;;
    --help|-h) sed -n '2,29p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [[ $# -lt 2 ]]; then
  echo "usage: $0 [--dry-run] [--wait] [--fit PATH] [--chunk K] [--throttle N] [--partition P] [--time T] [--mem-per-cpu M] [--cpus-per-task C] [--job-name NAME] [--sbatch OPTIONS] [--rows LIST | --failed-only] [--force] WELLS.csv OUT [options...]" >&2
  exit 2
fi
wells="$1"; out="$2"; shift 2
bad() { echo "${0##*/}: $*" >&2; exit 2; }
[[ "$limit" =~ ^[0-9:-]+$ ]] || bad "--time $limit is not a Slurm time"
[[ "$memory" =~ ^[0-9]+[KMGT]?$ ]] || bad "--mem-per-cpu $memory is not a Slurm memory size"
[[ "$cpus" =~ ^[1-9][0-9]*$ ]] || bad "--cpus-per-task $cpus is not a positive number"
[[ -z "$chunk" || "$chunk" =~ ^[1-9][0-9]*$ ]] || bad "--chunk $chunk is not a positive number"
[[ -z "$throttle" || "$throttle" =~ ^[1-9][0-9]*$ ]] || bad "--throttle $throttle is not a positive number"
[[ -z "$partition" || "$partition" =~ ^[A-Za-z0-9_.,-]+$ ]] || bad "bad partition name"
[[ "$out" != *%* ]] || bad "the output folder's name may not hold '%' (Slurm expands it in log names)"
fit=$(resolve_fit "$fit" "$here") || exit 2
[[ $dry -eq 1 ]] || command -v sbatch >/dev/null || bad "sbatch not found (no Slurm here); try --dry-run"
out=$(absolute_folder "$out") || exit 2
if [[ -z "$name" ]]; then
  name="zorvek-$(basename -- "$out" | tr -d '\n' | tr -c 'A-Za-z0-9_.-' '_')"
  name=${name:0:64}
fi
[[ "$name" =~ ^[A-Za-z0-9_.-]+$ ]] || bad "--job-name $name: letters, digits, '.', '_' and '-' only"

# 1. The manifest, and the rows to fit.
plan=$("$fit" --wells "$wells" --out "$out" --prepare "${choice[@]}") || exit $?
read -r count rows <<<"$plan"
if [[ "$count" -eq 0 ]]; then
  echo "${0##*/}: every well of the survey is fitted; nothing to submit" >&2
  exit 0
fi

# 2. The chunks: at most 100 tasks by default, never more than MaxArraySize - 1.
most=1000
if [[ $dry -eq 0 ]]; then
  configured=$(scontrol show config 2>/dev/null | awk '$1 == "MaxArraySize" { print $3 }' || true)
  [[ "$configured" =~ ^[0-9]+$ && "$configured" -gt 1 ]] && most=$((configured - 1))
fi
if [[ -z "$chunk" ]]; then
  chunk=$(( (count + 99) / 100 ))
fi
(( (count + chunk - 1) / chunk <= most )) || chunk=$(( (count + most - 1) / most ))
tasks=$(( (count + chunk - 1) / chunk ))

# Every word of the command, quoted for the shell of the job (printf %q).
# The task number is the one word left for the job's shell to expand.
command="exec $(printf '%q ' "$fit" --survey "$out" --rows "$rows")--task \"\$SLURM_ARRAY_TASK_ID\" $(printf '%q ' --chunk "$chunk" --threads "$cpus" --quiet "$@")"
array_script=$'#!/bin/bash\n'"$command"
merge_script=$'#!/bin/bash\n'"exec $(printf '%q ' "$fit" --merge "$out")"
common=(--parsable --mem-per-cpu="$memory" ${partition:+--partition="$partition"} "${extra[@]}")
array=(sbatch "${common[@]}" --job-name="$name" --array="1-$tasks${throttle:+%$throttle}"
       --cpus-per-task="$cpus" --time="$limit" --output="$out/logs/%A_%a.out")
merge=(sbatch "${common[@]}" --job-name="$name-merge" --cpus-per-task=1 --time=00:30:00
       --output="$out/logs/%j-merge.out")
[[ $wait -eq 1 ]] && merge+=(--wait)

if [[ $dry -eq 1 ]]; then
  printf '# %s wells in %s tasks of %s\n# array job:\n%s\n%s\n\n# merge job (--dependency=afterany:<array job id>):\n%s\n%s\n' \
    "$count" "$tasks" "$chunk" "$(printf '%q ' "${array[@]}")" "$array_script" \
    "$(printf '%q ' "${merge[@]}")" "$merge_script"
  exit 0
fi
mkdir -p -- "$out/logs"
id=$("${array[@]}" <<<"$array_script")
id=${id%%;*}
[[ "$id" =~ ^[0-9]+$ ]] || bad "sbatch gave no job id: $id"
echo "submitted array job $id: $count wells in $tasks tasks of $chunk; logs in $out/logs/"
set +e
mid=$("${merge[@]}" --dependency="afterany:$id" <<<"$merge_script")
status=$?
set -e
mid=${mid%%;*}
if [[ $wait -eq 1 ]]; then
  echo "merge job ${mid:-?} ended with status $status; $out/survey-summary.csv"
  exit "$status"
fi
[[ $status -eq 0 ]] || bad "the merge job was not submitted (status $status): run zorvek-fit --merge $out when the tasks are done"
echo "submitted merge job $mid (after the array job): $out/survey-summary.csv"
