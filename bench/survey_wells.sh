# Sourced by the survey benchmarks: survey_wells FOLDER COUNT puts the
# example's input and 50 observation files in FOLDER and a wells.csv of COUNT
# wells going through them over and over, each well its own name.
survey_wells() {
  cp examples/survey/tritium.dat "$1/"
  cp -r examples/survey/observations "$1/"
  {
    echo "well,input,observations"
    for i in $(seq 1 "$2"); do
      printf 'W-%05d,tritium.dat,observations/S-%02d.csv\n' "$i" $(( (i - 1) % 50 + 1 ))
    done
  } > "$1/wells.csv"
}
