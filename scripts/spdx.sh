#!/usr/bin/env bash
# Puts the licence's SPDX line at the top of every source file that lacks it:
# "// SPDX-License-Identifier: GPL-3.0-or-later" in C++ sources and headers,
# "# ..." in CMake files and shell scripts (below the "#!" line). Files that
# have it are left alone, so the script may run again after a merge.
# Usage: scripts/spdx.sh   (from anywhere in the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
licence="SPDX-License-Identifier: GPL-3.0-or-later"
git ls-files -z -- '*.cpp' '*.h' '*.h.in' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '*.sh' |
  while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    grep -qF "$licence" "$file" && continue
    case "$file" in
      *.cpp | *.h | *.h.in) mark="// $licence" ;;
      *) mark="# $licence" ;;
    esac
    if head -c 2 "$file" | grep -q '^#!'; then
      # After the interpreter line, which must stay first.
      { head -n 1 "$file"; echo "$mark"; tail -n +2 "$file"; } >"$file.spdx"
    else
      { echo "$mark"; cat "$file"; } >"$file.spdx"
    fi
    chmod --reference="$file" "$file.spdx"
    mv "$file.spdx" "$file"
  done
