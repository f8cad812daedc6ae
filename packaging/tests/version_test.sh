#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# usage: version_test.sh VERSION PROGRAM...
# Each program answers --version with exactly one line, its name and VERSION,
# and exit status 0, also with other arguments around it, and without a
# display: with no X or Wayland display and Qt's X platform asked for, a window
# that started its application first would abort instead.
set -uo pipefail
version=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for program in "$@"; do
  name=$(basename "$program")
  printf '%s %s\n' "$name" "$version" >"$scratch/want"
  for args in "--version" "--version --station 1" "--list --version"; do
    # shellcheck disable=SC2086  # the arguments are split on purpose
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
      "$program" $args >"$scratch/out" 2>"$scratch/err"
    status=$?
    if [ "$status" -ne 0 ] || ! cmp -s "$scratch/out" "$scratch/want" || [ -s "$scratch/err" ]; then
      echo "FAIL: $name $args: status $status (want 0)"
      echo "  out: $(cat -A "$scratch/out")  want: $(cat -A "$scratch/want")"
      echo "  err: $(cat "$scratch/err")"
      failed=1
    fi
  done
done
exit "$failed"
