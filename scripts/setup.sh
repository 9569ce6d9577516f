#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the host and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format-14
    qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-psql libgl-dev
    libsqlite3-dev sqlite3 libpq-dev
    libgtest-dev googletest libbenchmark-dev
    libsodium-dev libboost-context-dev
    fonts-liberation2 poppler-utils
    libcurl4-openssl-dev libsecret-1-dev libxlsxwriter-dev
    libwmf-bin python3-aiosmtpd python3-openpyxl unrtf
    adwaita-icon-theme
    xvfb xdotool dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-pil
    postgresql
)

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [[ $status == installed ]] || missing+=("$pkg")
done
((${#missing[@]} == 0)) && exit 0

if ((EUID == 0)); then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "setup.sh: missing packages: ${missing[*]}" >&2
    echo "setup.sh: run this script as root (sudo is not available) to install them" >&2
    exit 1
fi

echo "setup.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q "${missing[@]}"
