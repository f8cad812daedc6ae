#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/screenshot.png: the window with station 2 imported from a small data
# folder; then docs/analysis.png, the analysis window over the real test station
# (tests/data/1018935.m02, as station 2's file), also at 200 % (analysis-200.png),
# and docs/plot-*.png, its plots.
# On a virtual X display, framed by openbox when that is installed.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/screenshot.png

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target meteotab_screenshot -j2 >/dev/null

work=$(mktemp -d)
cleanup() {
  [[ -n ${wm_pid:-} ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Station 2 (file code F20891V4): every day of 1989 to 1991, one record a line.
mkdir "$work/mdata"
awk 'BEGIN {
  split("31 28 31 30 31 30 31 31 30 31 30 31", days, " ")
  for (y = 1989; y <= 1991; y++)
    for (m = 1; m <= 12; m++)
      for (d = 1; d <= days[m]; d++) {
        t = int(-300 * cos((m - 1.5) / 6 * 3.14159))
        printf "1 %d %d %d 0 %d 0 %d 0 %d 0 %d 0 0\n", y, m, d, t - 40, t, t + 40, (d * 7) % 30
      }
}' >"$work/mdata/F20891V4.m02"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb
# The windows' settings (the analysis window's last geometry) in the scratch folder, not the user's.
export XDG_CONFIG_HOME=$work/config
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X${display#:} ]] && break
  sleep 0.1
done
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
fi

mkdir "$work/real"
cp "$root/tests/data/1018935.m02" "$work/real/F20891V4.m02"

mkdir -p "$(dirname "$out")"
# Folders relative to the working folder, so that the pictures show no path of this machine.
(cd "$work" && "$build/meteotab_screenshot" mdata/ "$out" real/ "$(dirname "$out")")
# The analysis window again at 200 %, as a screen scaled for high density shows it.
mkdir "$work/scaled"
(cd "$work" && QT_SCALE_FACTOR=2 "$build/meteotab_screenshot" mdata/ scaled/main.png real/ scaled)
cp "$work/scaled/analysis.png" "$(dirname "$out")/analysis-200.png"
echo "wrote $out, analysis.png, analysis-200.png and plot-*.png beside it"
