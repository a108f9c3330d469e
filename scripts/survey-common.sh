# Shared by scripts/survey-parallel.sh and scripts/survey-slurm.sh (sourced).

# The zorvek-fit to run, as an absolute path: --fit PATH, else the one next
# to the calling script, else the one on PATH; it must be executable.
resolve_fit() {
  local given="$1" here="$2" found=
  if [[ -n "$given" ]]; then
    if [[ "$given" == */* ]]; then found="$given"; else found=$(command -v -- "$given" || true); fi
  elif [[ -x "$here/zorvek-fit" ]]; then
    found="$here/zorvek-fit"
  else
    found=$(command -v zorvek-fit || true)
  fi
  if [[ -z "$found" || ! -f "$found" || ! -x "$found" ]]; then
    echo "${0##*/}: zorvek-fit not found or not executable${given:+: $given} (give --fit PATH)" >&2
    return 2
  fi
  (cd -- "$(dirname -- "$found")" && printf '%s/%s\n' "$PWD" "$(basename -- "$found")")
}

# An absolute path of a folder (made when missing).
absolute_folder() {
  mkdir -p -- "$1" && (cd -- "$1" && pwd)
}
