#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build needs, builds everything and runs every test: the
# normal build, then the core and CLI again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the core and the CLI built for Windows and
# tested under Wine, beside a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ libgtest-dev libbenchmark-dev qt6-base-dev qt6-svg-dev libcli11-dev \
  fonts-dejavu-core qt6-translations-l10n clang libclang-rt-14-dev xfsprogs desktop-file-utils appstream \
  groff-base dpkg-dev file lintian g++-mingw-w64-x86-64-posix wine64 googletest \
  libnetcdf-dev libhdf5-dev zlib1g-dev libdeflate-dev netcdf-bin pkg-config python3-xarray python3-netcdf4 cdo
jobs="$(nproc)"

echo "== build and test"
cmake -S . -B build -DMETEOTAB_BUILD_BENCH=ON
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

echo "== sanitizer build and test"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMETEOTAB_SANITIZE=ON -DMETEOTAB_BUILD_WINDOW=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")

# The fuzz targets run on one core each, one after the other, so they go on
# beside the Windows stage instead of after it; their output follows it.
fuzz_log="$(mktemp)"
trap 'rm -f "$fuzz_log"' EXIT
fuzz/run.sh 30 >"$fuzz_log" 2>&1 &
fuzz_pid=$!

echo "== Windows build, tested under Wine"
windows_status=0
scripts/windows.sh build || windows_status=$?

echo "== fuzz, 30 s a target (fuzz/run.sh 600 for a longer run)"
fuzz_status=0
wait "$fuzz_pid" || fuzz_status=$?
cat "$fuzz_log"
((windows_status == 0 && fuzz_status == 0))
