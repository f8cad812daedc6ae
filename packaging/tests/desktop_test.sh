#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# usage: desktop_test.sh PACKAGING-FOLDER VERSION
# The menu entry passes desktop-file-validate without a remark, names one main
# category and is found by the name meteotab; the AppStream metadata passes
# appstreamcli validate without a single remark and names VERSION as its newest
# release; each PNG of the icon is a PNG of the size its folder says.
set -uo pipefail
folder=$1
version=$2
id=org.meteotab.meteotab
failed=0

out=$(desktop-file-validate "$folder/$id.desktop" 2>&1) || {
  echo "FAIL: desktop-file-validate:"
  echo "$out"
  failed=1
}
echo "$out" | grep . && {
  echo "FAIL: desktop-file-validate has remarks (above)"
  failed=1
}
# One main category, so that menus list the program once; found by its name.
categories=$(sed -n 's/^Categories=//p' "$folder/$id.desktop")
main=$(echo "$categories" | tr ';' '\n' |
  grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility')
if [ "$main" -ne 1 ]; then
  echo "FAIL: Categories=$categories names $main main categories, not one"
  failed=1
fi
for key in Keywords 'Keywords\[ru\]'; do
  sed -n "s/^$key=//p" "$folder/$id.desktop" | tr ';' '\n' | grep -qx meteotab || {
    echo "FAIL: $key lacks meteotab"
    failed=1
  }
done

appstreamcli validate --no-net --strict --pedantic "$folder/$id.metainfo.xml" || {
  echo "FAIL: appstreamcli validate"
  failed=1
}
newest=$(grep -oE '<release version="[^"]+"' "$folder/$id.metainfo.xml" | head -1 |
  sed -E 's/.*"(.+)"/\1/')
if [ "$newest" != "$version" ]; then
  echo "FAIL: the newest release of the metadata is '$newest', the project version '$version'"
  failed=1
fi

count=0
for png in "$folder"/icons/*x*/"$id.png"; do
  size=$(basename "$(dirname "$png")")
  signature=$(od -An -tx1 -N8 "$png" | tr -d ' ')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  actual="$(((w1 << 24) + (w2 << 16) + (w3 << 8) + w4))x$(((h1 << 24) + (h2 << 16) + (h3 << 8) + h4))"
  if [ "$signature" != 89504e470d0a1a0a ] || [ "$actual" != "$size" ]; then
    echo "FAIL: $png is $actual (signature $signature), its folder says $size"
    failed=1
  fi
  count=$((count + 1))
done
if [ "$count" -lt 3 ] || [ ! -s "$folder/icons/$id.svg" ] || [ ! -s "$folder/icons/16x16/$id.png" ]; then
  echo "FAIL: the icon is not there in SVG, 16x16 and a few more sizes ($count PNGs)"
  failed=1
fi
exit "$failed"
