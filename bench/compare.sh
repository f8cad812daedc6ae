#!/usr/bin/env bash
# Side by side, as whole processes: meteotab-cli importing a generated station
# file and exporting the monthly tables of all four variables, mawk computing
# the monthly precipitation totals of the same file (bench/monthly.awk), and
# wc -l on it. The three run in turn, in a rotating order, and the medians are
# compared; the peak memory of the cli comes from /usr/bin/time -v.
#
#   bench/compare.sh [BUILD_FOLDER]        one station (default build folder: build)
#   bench/compare.sh --all [BUILD_FOLDER]  then all 223 stations: one cli run for
#                                          all of them (the tables with one worker
#                                          and with one per processor, then apart
#                                          every analysis report), cat and wc -l
#                                          over the files, mawk once per file, and
#                                          the time against the station count
#
# The climate indices report of the station is timed too, and, when R and the
# climdex.pcic package are installed (R_LIBS may name where), the same 27
# indices (annual and monthly) of the same station in climdex.pcic with its
# defaults, median of RUNS_R runs (default 3); with --all, the indices report of
# all 223 stations in one cli run.
#
# The build folder needs meteotab-cli and meteotab-gen (-DMETEOTAB_BUILD_BENCH=ON).
# Environment: RUNS (default 15, at least 9), RUNS_SCALE (runs of each point of
# the station-count table, default 3), RECORDS (50000), SEED (7),
# CLI (another meteotab-cli to time, such as a statically linked one),
# TMPDIR (where the files go; /dev/shm when it is writable), PLOT (with --all,
# an SVG file for the time against the station count).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
all=0
if [[ "${1:-}" == "--all" ]]; then
  all=1
  shift
fi
build="$(cd "${1:-$root/build}" && pwd)"
runs="${RUNS:-15}"
records="${RECORDS:-50000}"
seed="${SEED:-7}"
((runs >= 9)) || { echo "RUNS must be at least 9" >&2; exit 2; }

"$root/scripts/deps.sh" mawk time

cli="${CLI:-$build/meteotab-cli}"
gen="$build/meteotab-gen"
awk_script="$root/bench/monthly.awk"
for program in "$cli" "$gen"; do
  if [[ ! -x "$program" ]]; then
    echo "missing $program; build it with:" >&2
    echo "  cmake -S . -B build -DMETEOTAB_BUILD_BENCH=ON && cmake --build build" >&2
    exit 2
  fi
done

tmp="${TMPDIR:-}"
if [[ -z "$tmp" ]]; then
  if [[ -w /dev/shm ]]; then tmp=/dev/shm; else tmp=/tmp; fi
fi
work="$(mktemp -d "$tmp/meteotab-compare-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Median of the numbers on standard input, one a line.
median() {
  sort -n | awk '{ v[NR] = $1 }
    END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Wall time of one run of a command, in microseconds, to standard output.
microseconds() {
  local start=${EPOCHREALTIME//[.,]/}
  "$@"
  local end=${EPOCHREALTIME//[.,]/}
  echo $((end - start))
}

# time_rounds NAME... : RUNS rounds, each running every named function once,
# the order rotating from round to round; leaves the medians in ms in `result`.
declare -A result
time_rounds() {
  local names=("$@") n=$# round i name
  local -A samples=()
  for ((round = 0; round < runs; ++round)); do
    for ((i = 0; i < n; ++i)); do
      name=${names[(round + i) % n]}
      samples[$name]+="$(microseconds "$name") "
    done
  done
  for name in "${names[@]}"; do
    result[$name]=$(tr ' ' '\n' <<<"${samples[$name]}" | grep . | median |
      awk '{ printf "%.1f", $1 / 1000 }')
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print r <= t ? "met" : "NOT met" }'; }

# Peak resident memory of a command in KB.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

# --- One station --------------------------------------------------------------

file="$work/F20674V4.m02"
"$gen" "$records" "$seed" >"$file"
bytes=$(wc -c <"$file")

cli_one() { "$cli" --folder "$work/" --station 1 --type monthly --vars onsx >/dev/null; }
mawk_one() { mawk -f "$awk_script" "$file" >"$work/awk_o.mon"; }
wc_one() { wc -l "$file" >/dev/null; }

# A warm-up, and the proof that both compute the same thing.
cli_one
mawk_one
wc_one
if ! cmp -s "$work/awk_o.mon" "$work/F20674V4_o.mon"; then
  echo "monthly.awk and meteotab-cli disagree on the precipitation table" >&2
  exit 1
fi

time_rounds cli_one mawk_one wc_one
cli_kb=$(peak_kb "$cli" --folder "$work/" --station 1 --type monthly --vars onsx)
mawk_kb=$(peak_kb mawk -f "$awk_script" "$file")

cli_mawk=$(ratio "${result[cli_one]}" "${result[mawk_one]}")
cli_wc=$(ratio "${result[cli_one]}" "${result[wc_one]}")
cli_mb=$(awk -v k="$cli_kb" 'BEGIN { printf "%.1f", k / 1024 }')
mawk_mb=$(awk -v k="$mawk_kb" 'BEGIN { printf "%.1f", k / 1024 }')

echo "$(date -u +%Y-%m-%d), $(nproc) cores, $records records ($bytes bytes), medians of $runs runs"
echo "  meteotab-cli, monthly tables of onsx  ${result[cli_one]} ms  peak ${cli_mb} MB"
echo "  mawk -f monthly.awk (same _o.mon)     ${result[mawk_one]} ms  peak ${mawk_mb} MB"
echo "  wc -l                                  ${result[wc_one]} ms"
echo "  cli/mawk  $cli_mawk  (at most 0.6: $(verdict "$cli_mawk" 0.6))"
echo "  cli/wc    $cli_wc  (at most 1.5: $(verdict "$cli_wc" 1.5))"
echo "  cli peak  $cli_mb MB  (at most 32 MB: $(verdict "$cli_mb" 32))"

# --- Climate indices --------------------------------------------------------------

indices_one() { "$cli" --folder "$work/" --station 1 --report indices >/dev/null; }
indices_one
time_rounds indices_one
indices_ms=${result[indices_one]}
echo "  meteotab-cli --report indices          $indices_ms ms (27 indices, annual and monthly)"

climdex_r='
suppressMessages(library(climdex.pcic))
m <- as.matrix(read.table(commandArgs(TRUE)[1]))
v <- function(col) { x <- m[, col]; x[x == 9999] <- NA; x / 10 }
d <- as.PCICt(sprintf("%d-%02d-%02d", m[, 2], m[, 3], m[, 4]), cal = "gregorian")
ci <- climdexInput.raw(tmax = v(10), tmin = v(6), prec = v(12), tavg = v(8), tmax.dates = d,
  tmin.dates = d, prec.dates = d, tavg.dates = d, base.range = c(1961, 1990))
for (f in climdex.get.available.indices(ci)) {
  g <- get(f)
  r <- if ("freq" %in% names(formals(g))) list(g(ci, "annual"), g(ci, "monthly")) else g(ci)
}'
if command -v Rscript >/dev/null && Rscript -e 'library(climdex.pcic)' >/dev/null 2>&1; then
  climdex_one() { Rscript -e "$climdex_r" "$file" >/dev/null 2>&1; }
  saved_runs=$runs
  runs=${RUNS_R:-3}
  time_rounds climdex_one
  runs=$saved_runs
  echo "  climdex.pcic, the same indices         ${result[climdex_one]} ms (Rscript, median of ${RUNS_R:-3})"
  echo "  climdex.pcic/cli  $(ratio "${result[climdex_one]}" "$indices_ms")"
fi

((all)) || exit 0

# --- All 223 stations -----------------------------------------------------------
# One cli process for every station; mawk once per file, as a shell loop over
# the files would run it; one wc -l over all files.

codes=$(grep -o 'F[0-9]\{5\}V4' "$root/stations/stations.cpp")
mkdir "$work/all"
in_station_order=()
i=0
for code in $codes; do
  "$gen" "$records" $((seed + i)) "${code:1:5}" >"$work/all/$code.m02"
  in_station_order+=("$work/all/$code.m02")
  i=$((i + 1))
done
files=("$work"/all/*.m02)

cli_all() { "$cli" --folder "$work/all/" --station all --type monthly --vars onsx >/dev/null 2>&1; }
cli_all_1() {
  "$cli" --folder "$work/all/" --station all --type monthly --vars onsx --jobs 1 >/dev/null 2>&1
}
# Every analysis report of every station and their network files, without
# tables, on the same workers; apart, the completeness, quality control,
# normals and anomalies reports alone.
cli_reports() { "$cli" --folder "$work/all/" --station all --report all >/dev/null 2>&1; }
cli_reports4() {
  "$cli" --folder "$work/all/" --station all --report missing,qc,normals,anomalies >/dev/null 2>&1
}
mawk_all() {
  local f
  for f in "${files[@]}"; do mawk -f "$awk_script" "$f" >"${f%.m02}_awk.mon"; done
}
cat_all() { cat "${files[@]}" >/dev/null; }
wc_all() { wc -l "${files[@]}" >/dev/null; }

cli_all
mawk_all
for f in "${files[@]}"; do
  cmp -s "${f%.m02}_awk.mon" "${f%.m02}_o.mon" || { echo "tables differ for $f" >&2; exit 1; }
done
# The run on one worker writes the same tables.
mkdir "$work/parallel"
for f in "${files[@]}"; do cp "${f%.m02}"_?.mon "$work/parallel/"; done
cli_all_1
for f in "$work"/parallel/*.mon; do
  cmp -s "$f" "$work/all/${f##*/}" || { echo "one worker and several differ on $f" >&2; exit 1; }
done

# A run that fails would be timed for its failure; say so and stop.
cli_reports || { echo "meteotab-cli --report all failed (RECORDS too few for the normals?)" >&2; exit 1; }
cli_reports4 || { echo "meteotab-cli --report missing,qc,normals,anomalies failed" >&2; exit 1; }
time_rounds cli_all cli_all_1 cli_reports cli_reports4 mawk_all cat_all wc_all
workers=$(nproc)
speedup=$(ratio "${result[cli_all_1]}" "${result[cli_all]}")
cli_cat=$(ratio "${result[cli_all]}" "${result[cat_all]}")
echo "all ${#files[@]} stations, medians of $runs runs"
echo "  meteotab-cli --station all            ${result[cli_all]} ms ($workers workers)"
echo "  meteotab-cli --station all --jobs 1   ${result[cli_all_1]} ms"
echo "  meteotab-cli --station all --report all  ${result[cli_reports]} ms (no tables, $workers workers)"
echo "  meteotab-cli --station all --report missing,qc,normals,anomalies  ${result[cli_reports4]} ms (no tables)"
echo "  mawk, once per file                   ${result[mawk_all]} ms"
echo "  cat of all files                      ${result[cat_all]} ms"
echo "  wc -l over all files                  ${result[wc_all]} ms"
echo "  cli/cat   $cli_cat  (at most 2.5: $(verdict "$cli_cat" 2.5))"
echo "  cli/mawk  $(ratio "${result[cli_all]}" "${result[mawk_all]}")"
echo "  cli/wc    $(ratio "${result[cli_all]}" "${result[wc_all]}")"
echo "  1 worker/$workers workers  $speedup  (speed-up; $workers at best)"
echo "  all reports/tables  $(ratio "${result[cli_reports]}" "${result[cli_all]}")"
echo "  missing,qc,normals,anomalies/tables  $(ratio "${result[cli_reports4]}" "${result[cli_all]}")"

# Time against the station count: the first N stations, one worker and one
# per processor, and cat of the same files, median of RUNS_SCALE runs each.
# PLOT names an SVG file to draw them into.
saved_runs=$runs
runs=${RUNS_SCALE:-3}
echo "  stations  --jobs 1 ms  --jobs $workers ms  cat ms"
: >"$work/scale.txt"
for count in 28 56 112 223; do
  list=$(seq -s, 1 "$count")
  first=("${in_station_order[@]:0:count}")
  scale_1() { "$cli" --folder "$work/all/" --station "$list" --type monthly --vars onsx --jobs 1 >/dev/null 2>&1; }
  scale_n() { "$cli" --folder "$work/all/" --station "$list" --type monthly --vars onsx >/dev/null 2>&1; }
  scale_cat() { cat "${first[@]}" >/dev/null; }
  time_rounds scale_1 scale_n scale_cat
  printf '  %8d  %11s  %11s  %6s\n' "$count" "${result[scale_1]}" "${result[scale_n]}" \
    "${result[scale_cat]}" | tee -a "$work/scale.txt"
done
runs=$saved_runs
if [[ -n "${PLOT:-}" ]]; then
  awk -v workers="$workers" -v title="Monthly tables of onsx, $records records a station" \
    -f "$root/bench/scale_plot.awk" "$work/scale.txt" >"$PLOT"
  echo "  drawn into $PLOT"
fi

indices_all() { "$cli" --folder "$work/all/" --station all --report indices >/dev/null 2>&1; }
indices_all
runs_saved=$runs
runs=${RUNS_R:-3}
time_rounds indices_all
runs=$runs_saved
echo "  meteotab-cli --station all --report indices  ${result[indices_all]} ms (median of ${RUNS_R:-3})"
