#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A mutation pass over the core and the analysis, run by hand (not in CI). Each
# line of scripts/mutations.txt makes one change at one spot of a source; the
# changed tree is built and the tests of its part run on it:
#   - a change in analysis/: the analysis suites (`ctest -L analysis`);
#   - any other: the core suites (`ctest -L core`), the failing-file-system
#     suite, and the end-to-end test of meteotab-cli that makes the file layer
#     take its named temporary files (no test of the core can bring that path
#     about).
# A change that leaves every test green survives and is listed at the end:
# either a rule that no test checks (add a case that fails on it), or a change
# that cannot alter what the program does (the list's note says why). Works on
# a copy of the tracked files, so the worktree and its build are left alone.
#
# Usage: scripts/mutate.sh [PATTERN]
#   PATTERN: run only the mutations whose line matches this extended regular
#   expression (grep -E).
# JOBS (default: the number of processors) sets the build's and the tests'
# parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern="${1:-}"
list="$PWD/scripts/mutations.txt"
jobs="${JOBS:-$(nproc)}"
# The binaries of the tests of each part (the layout check needs no build).
core_targets=(stations_test import_test format_test export_test files_test fault_test meteotab-cli
  cli_test)
analysis_targets=(series_test completeness_test report_test qc_test normals_test reference_test
  thresholds_test indices_test trends_test plots_test)

work="$(mktemp -d "${TMPDIR:-/tmp}/meteotab-mutate-XXXXXX")"
trap 'rm -rf "$work"' EXIT
git ls-files -z | xargs -0 cp --parents -t "$work"

build() { cmake --build "$work/build" -j"$jobs" --target "$@" </dev/null >"$work/build.log" 2>&1; }
check_core() {
  (cd "$work/build" && ctest -L 'core|^fault$' -j"$jobs" </dev/null >"$work/test.log" 2>&1 &&
    ctest -R '^CliTest\.NamedTemporaryFile' </dev/null >>"$work/test.log" 2>&1)
}
check_analysis() {
  (cd "$work/build" && ctest -L analysis -j"$jobs" </dev/null >"$work/test.log" 2>&1)
}

start=$SECONDS
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
echo "== building the unchanged tree and its tests"
cmake -S "$work" -B "$work/build" "${generator[@]}" -DMETEOTAB_BUILD_WINDOW=OFF \
  -DMETEOTAB_BUILD_PLOTS=OFF >"$work/configure.log"
build "${core_targets[@]}" "${analysis_targets[@]}" || { cat "$work/build.log"; exit 1; }
check_core || { cat "$work/test.log"; echo "the unchanged core fails its tests"; exit 1; }
check_analysis || { cat "$work/test.log"; echo "the unchanged analysis fails its tests"; exit 1; }

killed=0 survived=0 unbuilt=0 missing=0
survivors=()
tab=$'\t'
while IFS= read -r entry; do
  [[ -z "$entry" || "$entry" == \#* ]] && continue
  # Split by hand: `read` would take two tabs around an empty field for one.
  file="${entry%%"$tab"*}" rest="${entry#*"$tab"}"
  old="${rest%%"$tab"*}" rest="${rest#*"$tab"}"
  new="${rest%%"$tab"*}" note="${rest#*"$tab"}"
  if [[ -n "$pattern" ]] && ! grep -Eq -- "$pattern" <<<"$entry"; then continue; fi
  if [[ "$file" == analysis/* ]]; then
    targets=("${analysis_targets[@]}") check=check_analysis
  else
    targets=("${core_targets[@]}") check=check_core
  fi
  source="$work/$file"
  cp -p "$source" "$source.orig"
  # One exact occurrence of `old` ("\n" in it stands for a line end) becomes `new`.
  if ! OLD="$old" NEW="$new" perl -0777 -i -pe '
        BEGIN { ($o, $n) = map { s/\\n/\n/gr } @ENV{qw(OLD NEW)} }
        $count = s/\Q$o\E/$n/g;
        END { exit($count == 1 ? 0 : 3) }' "$source"; then
    mv "$source.orig" "$source"
    echo "not found  $file: $old"
    missing=$((missing + 1))
    continue
  fi
  if ! build "${targets[@]}"; then
    result="no build"
    unbuilt=$((unbuilt + 1))
  elif "$check"; then
    result="SURVIVED"
    survived=$((survived + 1))
    survivors+=("$file: '$old' -> '$new'${note:+  ($note)}")
  else
    result="killed"
    killed=$((killed + 1))
  fi
  mv "$source.orig" "$source"
  touch "$source"  # newer than the mutant's objects, so the next build redoes them
  printf '%-9s  %s: %s -> %s\n' "$result" "$file" "$old" "$new"
done <"$list"

echo "== $killed killed, $survived survived, $unbuilt did not build, $missing not found" \
  "in $(((SECONDS - start) / 60)) min"
for s in "${survivors[@]}"; do echo "survivor: $s"; done
