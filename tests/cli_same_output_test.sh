#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs two builds of meteotab-cli on the same inputs, each in a folder of its
# own, and fails unless their standard output, standard error, exit status
# and every file written are equal byte for byte: the native build against
# the Windows one under Wine.
# Usage: cli_same_output_test.sh DATA_FOLDER NATIVE_CLI OTHER_CLI [EMULATOR]
set -euo pipefail
data="$1"
native="$2"
other="$3"
emulator="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Three stations with real files, one with a file that fails to import.
prepare() {
  mkdir -p "$1/data"
  cp "$data/1018935.m02" "$1/data/F20674V4.m02"
  cp "$data/edge_gap.m02" "$1/data/F20891V4.m02"
  cp "$data/edge_years.m02" "$1/data/F21946V4.m02"
  printf '21982 1990 1 1 0 x\r\n' > "$1/data/F21982V4.m02"
}

runs=(
  "--folder data/ --station 1"
  "--folder data/ --station all --type daily --vars onsx --year 1990"
  "--folder data/ --station all --type monthly --vars onsx"
  "--folder data/ --station all --type yearly --vars onsx --report all"
  "--folder data/ --station 1,4,5 --type yearly --vars o"
  "--folder data/ --station 2 --type daily --vars o"
  "--list"
  "--station"
)

run() {  # run FOLDER PROGRAM...
  local folder="$1"
  shift
  prepare "$folder"
  local i=0
  for args in "${runs[@]}"; do
    # Word splitting of the run's text is wanted here.
    # shellcheck disable=SC2086
    (cd "$folder" && "$@" $args >"out$i.txt" 2>"err$i.txt" && echo 0 >"status$i.txt" ||
      echo $? >"status$i.txt")
    i=$((i + 1))
  done
}

run "$work/native" "$native"
if [ -n "$emulator" ]; then run "$work/other" "$emulator" "$other"; else run "$work/other" "$other"; fi

# Every file byte for byte, but the trends' p values: they come from the
# system's erfc, which may differ in the last bit between C libraries. There
# the numbers must agree to 1e-12.
status=0
if ! diff -r -x '*trends.csv' "$work/native" "$work/other" >"$work/diff.txt"; then
  echo "the two programs differ:"
  head -c 4000 "$work/diff.txt"
  status=1
fi
for native_file in "$work"/native/data/*trends.csv; do
  other_file="$work/other/data/${native_file##*/}"
  if ! awk -F, '
      NR == FNR { line[FNR] = $0; next }
      {
        n = split(line[FNR], a, ",")
        if (n != NF) exit 1
        for (i = 1; i <= NF; i++) {
          if (a[i] == $i) continue
          if (a[i] !~ /^-?[0-9.e+-]+$/ || $i !~ /^-?[0-9.e+-]+$/) exit 1
          d = a[i] - $i; if (d < 0) d = -d
          m = a[i] < 0 ? -a[i] : a[i]
          if (d > 1e-12 * m) exit 1
        }
      }
      END { if (FNR != length(line)) exit 1 }' "$native_file" "$other_file"; then
    echo "the two programs differ in ${native_file##*/}"
    status=1
  fi
done
files="$(find "$work/native/data" -type f | wc -l)"
echo "compared ${#runs[@]} runs, $files files in the data folder"
[ "$files" -gt 20 ] || { echo "too few files written: $files"; status=1; }
exit "$status"
