#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# usage: deb_test.sh CPACK BUILD-FOLDER VERSION MAINTAINER netcdf|no-netcdf
# Makes the Debian package of the build, unpacks it into a scratch root with
# dpkg -x and checks it: its fields and dependencies, the exact list of its
# files, its licence and history, lintian finds no error, and the programs
# run from the scratch root. The last argument says whether the build has
# the NetCDF output (meteotab-netcdf).
set -uo pipefail
cpack=$1
build=$2
version=$3
maintainer=$4
netcdf=${5:-no-netcdf}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$scratch/out/meteotab_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$scratch/out")"

[ "$(dpkg-deb -f "$deb" Package)" = meteotab ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "maintainer $(dpkg-deb -f "$deb" Maintainer)"
# Read whole first: grep -q ending early would break dpkg-deb's pipe, which
# pipefail counts as a failure.
description=$(dpkg-deb -f "$deb" Description)
for words in "analysis window" "reports" "plots"; do
  grep -q "$words" <<<"$description" || fail "the description does not mention the $words"
done
depends=$(dpkg-deb -f "$deb" Depends)
# From dpkg-shlibdeps (the window's libraries, libdeflate for the plots' files) and the window's font.
echo "$depends" | sed -E 's/ *\([^)]*\)//g; s/, */\n/g' >"$scratch/depends"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libdeflate0 fonts-dejavu-core; do
  grep -qxF "$package" "$scratch/depends" || fail "Depends lacks $package: $depends"
done

dpkg -x "$deb" "$scratch/tree" || fail "dpkg -x"
(cd "$scratch/tree" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$scratch/files"
id=org.meteotab.meteotab
{
  echo usr/bin/meteotab
  echo usr/bin/meteotab-cli
  echo usr/bin/meteotab-plots
  [ "$netcdf" = netcdf ] && echo usr/bin/meteotab-netcdf && echo usr/share/man/man1/meteotab-netcdf.1.gz
  echo usr/share/applications/$id.desktop
  echo usr/share/doc/meteotab/changelog.gz
  echo usr/share/doc/meteotab/copyright
  for size in 128x128 16x16 22x22 24x24 256x256 32x32 48x48 64x64; do
    echo usr/share/icons/hicolor/$size/apps/$id.png
  done
  echo usr/share/icons/hicolor/scalable/apps/$id.svg
  echo usr/share/man/man1/meteotab-cli.1.gz
  echo usr/share/man/man1/meteotab-plots.1.gz
  echo usr/share/man/man1/meteotab.1.gz
  echo usr/share/metainfo/$id.metainfo.xml
} | sort >"$scratch/want"
diff -u --label "files wanted" --label "files in the package" "$scratch/want" "$scratch/files" ||
  fail "the files of the package differ (above)"

bin="$scratch/tree/usr/bin"
[ "$("$bin/meteotab-cli" --version)" = "meteotab-cli $version" ] || fail "meteotab-cli --version"
# Linked statically: no shared library to load.
readelf -d "$bin/meteotab-cli" 2>&1 | grep -q NEEDED && fail "meteotab-cli needs shared libraries"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$bin/meteotab" --version >"$scratch/window" ||
  fail "meteotab --version"
[ "$(cat "$scratch/window")" = "meteotab $version" ] || fail "meteotab --version: $(cat "$scratch/window")"
"$bin/meteotab-cli" --list >"$scratch/list" || fail "meteotab-cli --list"
[ "$(wc -l <"$scratch/list")" -eq 223 ] || fail "--list gave $(wc -l <"$scratch/list") lines"
[ "$(head -1 "$scratch/list")" = "$(printf '1     Oстров Диксон\t20674')" ] || fail "--list begins $(head -1 "$scratch/list")"
[ "$(tail -1 "$scratch/list")" = "$(printf '223     Кушка\t38987')" ] || fail "--list ends $(tail -1 "$scratch/list")"
# --plots hands the run over to meteotab-plots beside meteotab-cli, without a display.
mkdir "$scratch/data"
printf '1 1990 1 %d 0 -100 0 -50 0 0 0 12 0 0\r\n' 1 2 3 >"$scratch/data/F20674V4.m02"
(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/meteotab-cli" --folder "$scratch/data/" --station 1 --plots) \
  >"$scratch/plots" 2>&1 || fail "meteotab-cli --plots: $(cat "$scratch/plots")"
[ "$(cat "$scratch/plots")" = "1990 1990 F20674V4; plots 1" ] || fail "meteotab-cli --plots: $(cat "$scratch/plots")"
[ "$(file -b --mime-type "$scratch/data/F20674V4_daily.png")" = image/png ] || fail "no F20674V4_daily.png"
# --netcdf hands the run over to meteotab-netcdf beside meteotab-cli.
if [ "$netcdf" = netcdf ]; then
  [ "$("$bin/meteotab-netcdf" --version)" = "meteotab-netcdf $version" ] || fail "meteotab-netcdf --version"
  "$bin/meteotab-cli" --folder "$scratch/data/" --station 1 --netcdf "$scratch/run.nc" >"$scratch/netcdf" 2>&1 ||
    fail "meteotab-cli --netcdf: $(cat "$scratch/netcdf")"
  [ "$(cat "$scratch/netcdf")" = "1990 1990 F20674V4" ] || fail "meteotab-cli --netcdf: $(cat "$scratch/netcdf")"
  [ "$(head -c 4 "$scratch/run.nc" | tail -c 3)" = HDF ] || fail "no netCDF-4 file from meteotab-cli --netcdf"
fi
gzip -t "$scratch/tree/usr/share/man/man1/meteotab-cli.1.gz" || fail "the manual page is no gzip file"
doc="$scratch/tree/usr/share/doc/meteotab"
changelog=$(zcat "$doc/changelog.gz")
grep -qF "meteotab ($version) " <<<"${changelog%%$'\n'*}" || fail "the changelog does not begin with $version"
grep -qF -- " -- $maintainer  " <<<"$changelog" || fail "the changelog is not signed by $maintainer"
grep -qx "License: GPL-3.0-or-later" "$doc/copyright" || fail "the copyright file names no GPL-3.0-or-later"
# lintian's errors, not its warnings.
lintian --fail-on error "$deb" >"$scratch/lintian" 2>&1 || { cat "$scratch/lintian"; fail "lintian finds errors (above)"; }
[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-translations-l10n ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
appstreamcli validate-tree --no-net "$scratch/tree" || fail "appstreamcli validate-tree"
echo "ok: $(basename "$deb"), Depends: $depends"
