#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two builds of meteotab-cli give the same report files, byte for byte: run
# before and after a change meant to leave every value as it was (a faster
# bootstrap, a faster slope), with the earlier build's cli saved aside.
#
#   bench/same_reports.sh OLD_CLI NEW_CLI [BUILD_FOLDER]
#
# The stations: generated files (meteotab-gen of BUILD_FOLDER, default build)
# of several seeds and lengths — the whole base period 1961-1990, a series
# ending inside it, one ending before it — and the observation files of
# tests/data (a real station and the edge cases), each given a station's file
# name. Every report of every station (--report all) is written by both
# builds into folders of their own and compared file by file; the first
# difference is printed and the script fails. TMPDIR names where the files
# go (/dev/shm when it is writable).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ $# -lt 2 ]]; then
  echo "usage: $0 OLD_CLI NEW_CLI [BUILD_FOLDER]" >&2
  exit 2
fi
old="$1"
new="$2"
build="$(cd "${3:-$root/build}" && pwd)"
gen="$build/meteotab-gen"

tmp="${TMPDIR:-}"
if [[ -z "$tmp" ]]; then
  if [[ -w /dev/shm ]]; then tmp=/dev/shm; else tmp=/tmp; fi
fi
work="$(mktemp -d "$tmp/meteotab-same-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"

# Station codes in the order of the station table.
mapfile -t codes < <(grep -o 'F[0-9]\{5\}V4' "$root/stations/stations.cpp")
i=0
add() {  # add SOURCE_FILE: the next station's file, with its code in column 0
  local code=${codes[$i]}
  awk -v c="${code:1:5}" '{ $1 = c; print }' OFS=' ' "$1" >"$work/in/$code.m02"
  i=$((i + 1))
}
for station in "50000 7" "50000 11" "50000 23" "40000 5" "24500 3" "21000 9"; do
  read -r records seed <<<"$station"
  "$gen" "$records" "$seed" "${codes[$i]:1:5}" >"$work/in/${codes[$i]}.m02"
  i=$((i + 1))
done
for file in "$root"/tests/data/*.m02; do add "$file"; done
stations=$(seq -s, 1 "$i")

for side in old new; do
  mkdir "$work/$side"
  cp "$work"/in/*.m02 "$work/$side/"
  cli=$old
  [[ $side == new ]] && cli=$new
  # A station whose reports cannot all be computed still writes the others.
  "$cli" --folder "$work/$side/" --station "$stations" --report all >"$work/$side.out" 2>&1 || true
done

count=0
for file in "$work"/old/*.csv; do
  name=${file##*/}
  if ! cmp "$file" "$work/new/$name"; then
    echo "differs: $name" >&2
    exit 1
  fi
  count=$((count + 1))
done
extra=$(comm -13 <(cd "$work/old" && ls) <(cd "$work/new" && ls))
if [[ -n "$extra" ]]; then
  echo "only the new build wrote: $extra" >&2
  exit 1
fi
cmp "$work/old.out" "$work/new.out" || { echo "the printed output differs" >&2; exit 1; }
echo "$i stations, $count report files: the same bytes"
