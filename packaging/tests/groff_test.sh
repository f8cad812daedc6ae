#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# usage: groff_test.sh PAGE...
# Each manual page renders without a single warning of groff (all warnings on,
# UTF-8 input as man(1) reads it), at the widths of a terminal.
set -uo pipefail
failed=0
for page in "$@"; do
  for width in 80 60; do
    warnings=$(groff -k -man -ww -rLL=${width}n -Tutf8 -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
      echo "FAIL: $page at $width columns:"
      echo "$warnings"
      failed=1
    fi
  done
done
exit "$failed"
