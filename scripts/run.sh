#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build needs, builds everything and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh cmake make g++ libgtest-dev qt6-base-dev qt6-svg-dev libcli11-dev fonts-dejavu-core \
  qt6-translations-l10n libnetcdf-dev libhdf5-dev zlib1g-dev libdeflate-dev pkg-config
cmake -S . -B build
cmake --build build -j"$(nproc)"
exec build/meteotab "$@"
