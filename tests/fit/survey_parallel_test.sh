#!/usr/bin/env bash
# A small survey through GNU parallel on this machine against the same
# survey in one process: the two survey-summary.csv files must be equal.
# Well names that would be harmful in a shell or a path must change nothing:
# no file is created outside the survey folder and every well keeps its name.
# Also checks the Slurm job script of --dry-run. Skipped (77) without parallel.
set -euo pipefail
fit="$1"; source="$2"
command -v parallel >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$work"
cp "$source/examples/survey/tritium.dat" .
for i in 01 02 03 04; do cp "$source/examples/survey/observations/S-$i.csv" "obs$i.csv"; done
cat > wells.csv <<'WELLS'
well,input,observations
plain,tritium.dat,obs01.csv
$(touch pwned),tritium.dat,obs02.csv
../escape,tritium.dat,obs03.csv
-rf;touch pwned2,tritium.dat,obs04.csv
broken,tritium.dat,missing.csv
WELLS

set +e
"$fit" --wells wells.csv --out inprocess --model dispersion --threads 3 --quiet >/dev/null
status_in=$?
"$source/scripts/survey-parallel.sh" --jobs 3 --fit "$fit" wells.csv byparallel --model dispersion >/dev/null 2>&1
status_par=$?
set -e
[[ $status_in -eq 1 && $status_par -eq 1 ]] || { echo "exit status $status_in / $status_par, expected 1 (a well failed)"; exit 1; }
diff inprocess/survey-summary.csv byparallel/survey-summary.csv
[[ ! -e pwned && ! -e pwned2 && ! -e escape && ! -e ../escape ]] || { echo "a well name changed what a command or path does"; exit 1; }
[[ $(tail -n +2 inprocess/survey-summary.csv | cut -d, -f1 | sort | uniq | wc -l) -eq 5 ]]
grep -q '^\$(touch pwned),dispersion,1,' inprocess/survey-summary.csv
grep -q '^broken,.*missing.csv' inprocess/survey-summary.csv
for d in inprocess/*/; do case "$(basename "$d")" in -*|.*) echo "unsafe folder $d"; exit 1 ;; esac; done
[[ -f inprocess/survey-T.png && -f inprocess/survey-T.svg ]]

# A survey of study files: each well with its tracers and models.
printf 'well,study\nW-12,%s\n' "$source/examples/multi-tracer/w12.toml" > studies.csv
"$fit" --wells studies.csv --out studies --threads 2 --quiet >/dev/null
grep -q '^W-12,dispersion,1,' studies/survey-summary.csv
grep -q '^W-12,exponential-piston,1,' studies/survey-summary.csv
[[ -f studies/W-12/fit-tracers.csv ]]

# The Slurm array job: one task per well at this size, the command quoted for its shell.
script=$("$source/scripts/survey-slurm.sh" --dry-run --fit "$fit" wells.csv "out dir" --T '1:100;touch pwned3')
grep -q -- '--array=1-5 ' <<<"$script"
grep -q -- '--task "$SLURM_ARRAY_TASK_ID" --chunk 1 ' <<<"$script"
grep -qF -- "--merge $(printf '%q' "$PWD/out dir")" <<<"$script"
grep -qF -- "--output=$(printf '%q' "$PWD/out dir/logs/")%A_%a.out" <<<"$script"
[[ -f "out dir/survey-wells.csv" ]]
bash -n <<<"$script"
# Running the task's command line for task 1 with a stand-in program shows the words it gets.
line=$(grep -- '--task' <<<"$script" | grep -v '^sbatch')
printf '#!/bin/sh\nfor a in "$@"; do echo "[$a]"; done\n' > echo-args; chmod +x echo-args
words=$(SLURM_ARRAY_TASK_ID=1 bash -c "${line/#exec $(printf '%q' "$fit")/exec ./echo-args}")
grep -qx '\[1:100;touch pwned3\]' <<<"$words"
grep -qx '\[1\]' <<<"$words"
grep -qx '\[1-5\]' <<<"$words"
[[ ! -e pwned3 ]]
# Chunks: by default the wells in at most 100 tasks; never more tasks than MaxArraySize allows.
{ echo "well,input,observations"; for i in $(seq 1 2500); do echo "W$i,tritium.dat,obs01.csv"; done; } > many.csv
script=$("$source/scripts/survey-slurm.sh" --dry-run --throttle 20 --fit "$fit" many.csv many)
grep -q -- '--array=1-100%20 ' <<<"$script" && grep -q -- '--chunk 25 ' <<<"$script"
script=$("$source/scripts/survey-slurm.sh" --dry-run --chunk 1 --fit "$fit" many.csv many)
grep -q -- '--array=1-834 ' <<<"$script" && grep -q -- '--chunk 3 ' <<<"$script"
# Further sbatch options reach both jobs as words of their own; the memory and time asked for are passed.
script=$("$source/scripts/survey-slurm.sh" --dry-run --sbatch "--account geo --qos short" --mem-per-cpu 500M \
  --time 01:00:00 --cpus-per-task 2 --job-name wells-2027 --fit "$fit" many.csv many)
[[ $(grep -c -- '^sbatch --parsable --mem-per-cpu=500M --account geo --qos short --job-name=wells-2027' <<<"$script") -eq 2 ]]
grep -q -- '--cpus-per-task=2 --time=01:00:00 ' <<<"$script" && grep -q -- '--threads 2 ' <<<"$script"
set +e
"$source/scripts/survey-slurm.sh" --dry-run --time 'soon;rm' --fit "$fit" many.csv many 2>/dev/null; bad_time=$?
set -e
[[ $bad_time -eq 2 ]]
echo "survey through GNU parallel equals the in-process survey"
