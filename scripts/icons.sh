#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the program's icon, packaging/icons/org.meteotab.meteotab.svg, to the
# PNG sizes of the hicolor theme in packaging/icons/NxN/. The PNGs are kept in
# the repository, so that the build needs no SVG renderer; run this after every
# change of the SVG, look at the small sizes and commit them with it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh librsvg2-bin
icons=packaging/icons
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" \
    --output "$icons/${size}x${size}/org.meteotab.meteotab.png" "$icons/org.meteotab.meteotab.svg"
done
