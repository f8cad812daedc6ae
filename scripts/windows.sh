#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the core, meteotab-cli and the tests of the core for Windows
# with Debian's MinGW-w64 and runs them under Wine: scripts/windows.sh
# [HOST_BUILD]. With a folder of the native build that holds meteotab-cli
# (default: build, when it is there), a test also compares the tables and
# reports of both programs byte for byte. When Wine cannot start here, says so
# and ends without failing.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/deps.sh cmake make g++-mingw-w64-x86-64-posix wine64 googletest libcli11-dev
host_build="${1:-build}"
out=build-windows
prefix="$root/$out/target"
toolchain="$root/scripts/mingw-w64.cmake"
jobs="$(nproc)"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"

# Wine in a prefix of its own, removed at the end, without its debug chatter.
WINEPREFIX="$(mktemp -d)"
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
echo "== wine: preparing a prefix"
# One server for every test program, instead of one started for each.
"$wineserver" -p 2>/dev/null || true
if ! "$wine" wineboot --init >/dev/null 2>&1 || ! "$wine" cmd /c exit 0 >/dev/null 2>&1; then
  echo "wine cannot start here: the Windows tests are skipped"
  exit 0
fi

# GoogleTest from Debian's source package, and CLI11's headers, for the target.
if [ ! -f "$prefix/lib/libgtest.a" ]; then
  echo "== GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$out/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$out/googletest" -j"$jobs" >/dev/null
  cmake --install "$out/googletest" >/dev/null
fi
mkdir -p "$prefix/include" "$prefix/lib/cmake/CLI11"
ln -sfn /usr/include/CLI "$prefix/include/CLI"
cat > "$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<'CONFIG'
# CLI11 is headers only: the Debian package's headers, seen from the target.
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
CONFIG

host_cli=""
[ -x "$host_build/meteotab-cli" ] && host_cli="$(cd "$host_build" && pwd)/meteotab-cli"

echo "== build for Windows"
cmake -S . -B "$out/meteotab" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMETEOTAB_TARGET_PREFIX="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" -DMETEOTAB_BUILD_WINDOW=OFF -DMETEOTAB_BUILD_PLOTS=OFF \
  -DMETEOTAB_HOST_CLI="$host_cli" >/dev/null
cmake --build "$out/meteotab" -j"$jobs"

echo "== test under wine"
(cd "$out/meteotab" && ctest --output-on-failure -j"$jobs")
