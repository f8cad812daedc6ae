#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# meteotab-cli against the tools that bound its work from below, as whole
# processes timed the same way: bench/pairs.py starts every command directly
# (no shell for either side), sends its output to /dev/null, and runs paired
# rounds (A B, then B A, ...); each line gives the medians of both, the median
# of the per-round ratios with their quartiles (the spread), for wall and CPU
# time, and the load average. Quote a ratio with its spread and load, and
# call a target met only when the median meets it.
#
#   bench/compare.sh [BUILD_FOLDER]        one station (default build folder: build)
#   bench/compare.sh --all [BUILD_FOLDER]  then all 223 stations
#
# One station: a generated file written in four line layouts from the same
# numbers (bench/layouts.awk: the fixed one, single blanks with LF, tabs with
# CR LF, columns of 9), each giving the same tables; for each, the monthly
# tables of onsx against wc -l on the file. Then the cli against mawk
# computing the monthly precipitation totals (bench/monthly.awk), the peak
# memory of the cli (/usr/bin/time -v), the indices report against the tables
# and, when R and climdex.pcic are installed (R_LIBS may name where), the same
# 27 indices in climdex.pcic.
#
# All stations: the tables of all 223 with one worker against cat of the
# files (CPU time is the measure), with a worker a processor (wall time, on
# free processors), every report against the tables, and the PNG and SVG
# plots of every report against the reports alone, the plots over the first
# PLOT_STATIONS stations (default 10).
#
# The build folder needs meteotab-cli and meteotab-gen (-DMETEOTAB_BUILD_BENCH=ON),
# and meteotab-plots for the plots. Environment: ROUNDS (pairs a line, default
# 15), RECORDS (50000), SEED (7), CLI (another meteotab-cli to time), BASE_CLI
# (a meteotab-cli to pair it with: adds the lines "cli/base", one station's
# tables of each layout and all stations' with one worker), TABLES_ONLY (1:
# of all stations only the tables' lines, not the reports' and plots'),
# TMPDIR (where the files go; /dev/shm when it is writable).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
all=0
if [[ "${1:-}" == "--all" ]]; then
  all=1
  shift
fi
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${ROUNDS:-15}"
runs="$rounds"
records="${RECORDS:-50000}"
seed="${SEED:-7}"

"$root/scripts/deps.sh" mawk time python3

cli="${CLI:-$build/meteotab-cli}"
base="${BASE_CLI:-}"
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

# pairs LABEL -- A... -- B... : one line of paired timings, ratio B/A.
pairs() { python3 "$root/bench/pairs.py" "$rounds" "$@"; }

# Median of the numbers on standard input, one a line (for the R runs).
median() {
  sort -n | awk '{ v[NR] = $1 }
    END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
microseconds() {
  local start=${EPOCHREALTIME//[.,]/}
  "$@"
  local end=${EPOCHREALTIME//[.,]/}
  echo $((end - start))
}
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

# Peak resident memory of a command in KB.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$records records, $rounds pairs a line; ratio B/A as median (quartiles)"

# --- One station, four layouts ---------------------------------------------------

"$gen" "$records" "$seed" >"$work/generated.m02"
tables=(--station 1 --type monthly --vars onsx)
for layout in fixed blanks tabs wide; do
  mkdir "$work/$layout"
  awk -v layout="$layout" -f "$root/bench/layouts.awk" "$work/generated.m02" \
    >"$work/$layout/F20674V4.m02"
  "$cli" --folder "$work/$layout/" "${tables[@]}" >/dev/null
  if [[ $layout != fixed ]]; then
    for table in "$work"/fixed/*.mon; do
      cmp -s "$table" "$work/$layout/${table##*/}" ||
        { echo "the $layout layout gives other tables than the fixed one" >&2; exit 1; }
    done
  fi
done
for layout in fixed blanks tabs wide; do
  file="$work/$layout/F20674V4.m02"
  pairs "cli/wc, $layout, $(wc -c <"$file") bytes" -- wc -l "$file" \
    -- "$cli" --folder "$work/$layout/" "${tables[@]}"
  if [[ -n $base ]]; then
    pairs "cli/base, $layout" -- "$base" --folder "$work/$layout/" "${tables[@]}" \
      -- "$cli" --folder "$work/$layout/" "${tables[@]}"
  fi
done

file="$work/fixed/F20674V4.m02"
mawk -f "$awk_script" "$file" >"$work/awk_o.mon"
cmp -s "$work/awk_o.mon" "$work/fixed/F20674V4_o.mon" ||
  { echo "monthly.awk and meteotab-cli disagree on the precipitation table" >&2; exit 1; }
pairs "cli/mawk, fixed" -- mawk -f "$awk_script" "$file" -- "$cli" --folder "$work/fixed/" "${tables[@]}"
cli_kb=$(peak_kb "$cli" --folder "$work/fixed/" "${tables[@]}")
echo "  peak memory of the cli, fixed layout: $(awk -v k="$cli_kb" 'BEGIN { printf "%.1f", k / 1024 }') MB"
"$cli" --folder "$work/fixed/" --station 1 --report indices >/dev/null
pairs "indices report/tables" -- "$cli" --folder "$work/fixed/" "${tables[@]}" \
  -- "$cli" --folder "$work/fixed/" --station 1 --report indices

# --- climdex.pcic ------------------------------------------------------------------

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
fi

((all)) || exit 0

# --- All 223 stations -----------------------------------------------------------

codes=$(grep -o 'F[0-9]\{5\}V4' "$root/stations/stations.cpp")
mkdir "$work/all"
i=0
for code in $codes; do
  "$gen" "$records" $((seed + i)) "${code:1:5}" >"$work/all/$code.m02"
  i=$((i + 1))
done
files=("$work"/all/*.m02)
all_tables=(--folder "$work/all/" --station all --type monthly --vars onsx)
"$cli" "${all_tables[@]}" >/dev/null 2>&1 || { echo "the tables of all stations failed" >&2; exit 1; }
if [[ ${TABLES_ONLY:-0} != 1 ]]; then
  "$cli" --folder "$work/all/" --station all --report all >/dev/null 2>&1 ||
    { echo "meteotab-cli --report all failed (RECORDS too few for the normals?)" >&2; exit 1; }
fi

echo "all ${#files[@]} stations ($(cat "${files[@]}" | wc -c) bytes)"
pairs "cli --jobs 1/cat (CPU is the measure)" -- cat "${files[@]}" -- "$cli" "${all_tables[@]}" --jobs 1
if [[ -n $base ]]; then
  pairs "cli/base, --jobs 1" -- "$base" "${all_tables[@]}" --jobs 1 -- "$cli" "${all_tables[@]}" --jobs 1
fi
pairs "cli/cat, $(nproc) workers (wall is the measure on free processors)" -- cat "${files[@]}" \
  -- "$cli" "${all_tables[@]}"
[[ ${TABLES_ONLY:-0} == 1 ]] && exit 0
pairs "report all/tables" -- "$cli" "${all_tables[@]}" \
  -- "$cli" --folder "$work/all/" --station all --report all

if [[ -x "$build/meteotab-plots" ]]; then
  list=$(seq -s, 1 "${PLOT_STATIONS:-10}")
  reports=(--folder "$work/all/" --station "$list" --report all)
  "$cli" "${reports[@]}" --plots >/dev/null 2>&1 || { echo "--plots failed" >&2; exit 1; }
  pairs "report all --plots (PNG)/report all, stations $list" -- "$cli" "${reports[@]}" \
    -- "$cli" "${reports[@]}" --plots
  pairs "SVG/PNG plots, stations $list" -- "$cli" "${reports[@]}" --plots \
    -- "$cli" "${reports[@]}" --plots --plot-format svg
fi
