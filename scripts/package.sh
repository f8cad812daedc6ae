#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of both programs in build-package/ and prints its
# path. The build takes Debian's hardening flags (dpkg-buildflags) and links
# meteotab-cli dynamically, as Debian wants: security updates of the C and C++
# libraries then reach it too, and dpkg-shlibdeps finds its dependencies.
#   scripts/package.sh            # the package
#   scripts/package.sh --lintian  # the package, then lintian's remarks on it
set -euo pipefail
cd "$(dirname "$0")/.."
lintian=false
case "${1:-}" in
  --lintian) lintian=true ;;
  "") ;;
  *)
    echo "usage: $0 [--lintian]" >&2
    exit 2
    ;;
esac
packages=(cmake make g++ qt6-base-dev qt6-svg-dev libdeflate-dev libcli11-dev dpkg-dev file)
$lintian && packages+=(lintian)
scripts/deps.sh "${packages[@]}"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The Maintainer field: whoever builds it, named as for dch, else the CMake
# option's neutral default.
maintainer=()
if [ -n "${DEBEMAIL:-}" ]; then
  maintainer=(-DMETEOTAB_PACKAGE_MAINTAINER="${DEBFULLNAME:-${DEBEMAIL%%@*}} <$DEBEMAIL>")
fi
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release "${maintainer[@]}" \
  -DMETEOTAB_BUILD_TESTS=OFF -DMETEOTAB_STATIC_CLI=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-package -j"$(nproc)"
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(echo build-package/*.deb)
echo "$deb"
if $lintian; then
  lintian --info --pedantic "$deb" || true
fi
