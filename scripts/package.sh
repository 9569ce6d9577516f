#!/usr/bin/env bash
# Builds the Debian package norva_VERSION-REVISION_amd64.deb: the tests' optimised build type
# (RelWithDebInfo, stripped by CPack) with Debian's hardening flags, installed by CPack under
# /usr, its dependencies from dpkg-shlibdeps.
# Prints the package's path on the last line. Builds in build-package/ (NORVA_PACKAGE_BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${NORVA_PACKAGE_BUILD_DIR:-build-package}
jobs=${NORVA_JOBS:-$(nproc)}

scripts/setup.sh
# What packaging needs besides the build: the icon renderer and CPack's Debian tools.
tools=(librsvg2-bin dpkg-dev file)
missing=()
for pkg in "${tools[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [[ $status == installed ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
    as_root=()
    ((EUID == 0)) || as_root=(sudo)
    echo "package.sh: installing ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# Debian's hardening (fortify, stack protector, full RELRO, bind now), and dates from the last
# commit so that the same sources give the same package.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_TESTS=OFF -DNORVA_BENCH=OFF \
    -DNORVA_REQUIRE_ICONS=ON >/dev/null
cmake --build "$build" -j"$jobs"
rm -f "$build"/norva_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/norva_*_amd64.deb)
echo "package.sh: built $package"
echo "$root/$package"
