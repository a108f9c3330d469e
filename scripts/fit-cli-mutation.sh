#!/usr/bin/env bash
# A mutation test of zorvek-fit's command line: valid command lines of each
# mode (one tracer, study, posterior, survey) with words replaced, dropped,
# repeated or added (hostile values: NaN, infinities, huge and tiny numbers,
# numbers with trailing letters, control bytes, long words, devices, option
# names out of place), each run by a sanitizer build of zorvek-fit:
#   scripts/fit-cli-mutation.sh ZORVEK-FIT SECONDS FINDINGS-FOLDER [SEED]
# A finding is an exit status other than 0, 1 and 2, a sanitizer report, a
# run of more than 60 s (a posterior is stopped at 20 s and not judged on its
# time), or a refusal (status 2) that is not one line
# beginning "zorvek-fit: " or that carries a raw control byte. Each finding's
# command line is kept in FINDINGS-FOLDER as a line of shell words.
# Exits non-zero when there was a finding.
set -uo pipefail
fit=$(realpath "$1"); seconds="$2"; findings=$(realpath -m "$3"); RANDOM="${4:-1}"
source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$work" || exit 1
cp "$source/examples/tritium-annual/input.dat" t.dat
cp "$source/examples/tritium-annual/observations.dat" o.dat
cp "$source/examples/multi-tracer/"{tritium.dat,helium.dat,w12-tritium.csv,w12-helium.csv,w12.toml} .
printf 'well,input,observations\nA,t.dat,o.dat\nB,t.dat,w12-tritium.csv\n' > wells.csv

seeds=(
  "--input t.dat --observations o.dat --model piston-flow --out out"
  "--input t.dat --observations w12-tritium.csv --model dispersion --T 5:60 --pd 0.1 --error 5% --cbeta 1 --out out --threads 2"
  "--study w12.toml --out out --threads 2"
  "--input t.dat --observations o.dat --model dispersion --pd 0.3 --posterior --samples 200 --seed 7 --out out"
  "--wells wells.csv --model piston-flow --out out --threads 2"
  "--wells wells.csv --row 2 --model piston-flow --out out"
)
long=$(printf 'x%.0s' $(seq 1 3000))
hostile=("" nan NaN inf -inf -1 0 1e309 -1e309 1e-320 1e308 4abc 2.5 0x10 1:0 0:0 5:5 -5:50 5% -5% nan% 1e400%
         18446744073709551616 -9223372036854775809 2147483648 $'\x1b[31mred' $'a\x01b' $'\x7f' "$long"
         /dev/zero /dev/null /dev/full . out/x o.dat t.dat w12.toml wells.csv w12-tritium.csv
         --help --version -- = --out --T --posterior --study --wells --merge --row --samples --seed --threads
         --model --error --cbeta --cmean --eta --pd --beta --input --observations --quiet all dispersion gamma)

runs=0; found=0; stopped=0
end=$((SECONDS + seconds))
while (( SECONDS < end )); do
  read -r -a words <<<"${seeds[RANDOM % ${#seeds[@]}]}"
  for (( m = 0; m < 1 + RANDOM % 3; m++ )); do
    n=${#words[@]}; at=$((RANDOM % (n + 1))); token=${hostile[RANDOM % ${#hostile[@]}]}
    case $((RANDOM % 4)) in
      0) (( at < n )) && words[at]=$token ;;                                     # replace
      1) (( at < n )) && words=("${words[@]:0:at}" "${words[@]:at+1}") ;;       # drop
      2) words=("${words[@]:0:at}" "$token" "${words[@]:at}") ;;                 # insert
      3) (( at < n )) && words=("${words[@]:0:at}" "${words[at]}" "${words[@]:at}") ;;  # repeat
    esac
  done
  rm -rf out
  # A posterior runs its chains to the stop rule, minutes on a sanitizer
  # build: it is given 20 s, and its time is not judged; but it must end
  # on SIGTERM then (its autocorrelation estimates of long chains, between
  # evaluation batches, take seconds there), else it is killed: status 137.
  limit=60; slow=0
  for w in "${words[@]}"; do [[ $w == --posterior ]] && limit=20 && slow=1; done
  timeout -k 30 "$limit" "$fit" --quiet "${words[@]}" >stdout.txt 2>stderr.txt </dev/null
  status=$?
  runs=$((runs + 1))
  why=""
  if (( (status == 124 || status == 143) && slow )); then stopped=$((stopped + 1))
  elif (( status == 124 )); then why="ran more than 60 s"
  elif grep -qE 'runtime error|Sanitizer|AddressSanitizer' stderr.txt; then why="sanitizer report"
  elif (( status != 0 && status != 1 && status != 2 )); then why="exit status $status"
  elif (( status == 2 )) && { [[ $(wc -l <stderr.txt) -ne 1 ]] || ! grep -q '^zorvek-fit: ' stderr.txt; }; then
    why="a refusal of $(wc -l <stderr.txt) lines"
  elif LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' stderr.txt; then why="a raw control byte on standard error"
  fi
  if [[ -n $why ]]; then
    found=$((found + 1))
    { printf '# %s\n' "$why"; printf '%q ' "${words[@]}"; printf '\n'; head -c 2000 stderr.txt; } >"$findings/case-$found.txt"
    echo "fit-cli-mutation: $why: $(printf '%q ' "${words[@]}" | head -c 300)" >&2
  fi
done
echo "fit-cli-mutation: $runs command lines in $seconds s ($stopped posterior runs stopped at 20 s), $found finding(s)"
(( found == 0 ))
