#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each one for the given
# number of seconds (default 60) from its committed seed corpus.
#   fuzz/run.sh [seconds] [target...]
# New inputs go to build-fuzz/corpus/<target>, never into fuzz/corpus. A crash,
# hang, sanitizer report or mismatch fails the run; the input that caused it is
# kept as build-fuzz/findings/<target>-crash-... (or -timeout-, -oom-) and the log as
# build-fuzz/fuzz_<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(import number number_field year_text convert_line metadata reports token_line)
build="${METEOTAB_FUZZ_BUILD:-build-fuzz}"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMETEOTAB_FUZZ=ON \
  -DMETEOTAB_BUILD_TESTS=OFF -DMETEOTAB_BUILD_WINDOW=OFF -DMETEOTAB_BUILD_CLI=OFF >/dev/null
# Only the fuzz targets and what they link: the core, and for fuzz_reports the
# analysis and the plot model (no painter, no display).
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
           -artifact_prefix="$build/findings/$target-")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  # One station's analysis stays near 100 MB whatever its dates; with the
  # sanitizers' overhead a run beyond this is a fault.
  [ "$target" = reports ] && options+=(-rss_limit_mb=1024 -max_len=8192)
  log="$build/fuzz_$target.log"
  echo "-- fuzz_$target, ${seconds} s"
  if "$build/fuzz/fuzz_$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^Done' "$log" || true
  else
    tail -n 30 "$log"
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/findings)"
  exit 1
fi
