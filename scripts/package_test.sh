#!/usr/bin/env bash
# Tests the Debian package as users get it: lintian reports no error; the package installs on a
# clean Debian 12 root (a debootstrap chroot, or this machine when no chroot can be made), its
# program runs its commands there as an ordinary user from the installed files, and a purge
# leaves none of them. Slow (a Debian root and Qt from the network): not part of .ci/run.
#
#   scripts/package_test.sh [PACKAGE.deb]     without a package, scripts/package.sh builds one
#
# NORVA_DEBIAN_MIRROR chooses the mirror (http://deb.debian.org/debian). The clean root, as
# debootstrap made it, is kept as build-package/debian-root.tar.gz and unpacked afresh on later
# runs; remove it to make a new one.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root_dir"
mirror=${NORVA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
build=${NORVA_PACKAGE_BUILD_DIR:-build-package}

if (($#)); then
    package=$(realpath "$1")
else
    package=$(scripts/package.sh | tail -n 1)
fi
[[ -f $package ]] || { echo "package_test.sh: no package $package" >&2; exit 1; }

as_root=()
((EUID == 0)) || as_root=(sudo)
need=()
for pkg in lintian debootstrap; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [[ $status == installed ]] || need+=("$pkg")
done
if ((${#need[@]})); then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

# lintian: no error; its warnings are printed (and listed in the README).
echo "== lintian"
lintian_out=$(lintian "$package" 2>&1 | grep -v '^running with root privileges' || true)
echo "${lintian_out:-(nothing)}"
if grep -q '^E:' <<<"$lintian_out"; then
    echo "package_test.sh: lintian reports errors" >&2
    exit 1
fi

# The commands the installed program runs, as an ordinary user; run by `in_root`.
commands=$(cat <<'SCRIPT'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$HOME"
[[ $(command -v norva) == /usr/bin/norva ]] || fail "norva is not /usr/bin/norva"
norva --version
norva --help | grep -q '^  generate' || fail "--help lists no generate"
for file in /usr/lib/norva/libnorva.so /usr/lib/norva/formatos/OCPSTD.so \
    /usr/share/norva/help/Norva_BrwOCP.md /usr/share/applications/norva.desktop \
    /usr/share/icons/hicolor/48x48/apps/norva.png /usr/share/man/man1/norva.1.gz; do
    [[ -f $file ]] || fail "missing $file"
done
[[ $(stat -c %U /usr/lib/norva/formatos/OCPSTD.so) == root ]] || fail "the format is not root's"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$(mktemp -d)
norva --db empty.sqlite init-db
printf 'clave\nclave\n' | norva --db empty.sqlite add-user ANA --group ADM
norva --db demo.sqlite init-db --demo
printf 'clave\nclave\n' | norva --db demo.sqlite add-user ANA --group COMP
status=0
norva --db demo.sqlite --company 01 --warehouse 01 --site 01 --user ADMIN \
    generate "SELECT CNSRQU FROM RQU" >generate.out || status=$?
cat generate.out
((status == 0 || status == 3)) || fail "generate ended with $status"
grep -q '^orden .* líneas [0-9]*$' generate.out || fail "generate made no order"
norva --db demo.sqlite --company 01 --warehouse 01 --user ADMIN print --dest Disco \
    --out ordenes.pdf
[[ $(head -c 4 ordenes.pdf) == %PDF ]] || fail "print wrote no PDF"
norva --db demo.sqlite --company 01 --warehouse 01 --user ADMIN print --reprint \
    --dest Archivo --out ordenes
[[ -s ordenes.syt ]] || fail "print wrote no export file"
echo "installed program: OK"
SCRIPT
)

chroot_dir=
cleanup() {
    [[ -n $chroot_dir ]] || return 0
    for mount in "$chroot_dir/proc" "$chroot_dir/dev"; do
        mountpoint -q "$mount" && "${as_root[@]}" umount -l "$mount"
    done
    # Never past a mount that did not go: only the root's own files are removed.
    "${as_root[@]}" rm -rf --one-file-system -- "$chroot_dir"
}
trap cleanup EXIT

make_root() {
    chroot_dir=$(mktemp -d "${TMPDIR:-/var/tmp}/norva-root.XXXXXX")
    local cache=$build/debian-root.tar.gz
    if [[ -f $cache ]]; then
        "${as_root[@]}" tar -xzf "$cache" -C "$chroot_dir"
    else
        echo "== debootstrap bookworm ($mirror)"
        "${as_root[@]}" debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" \
            >"$build/debootstrap.log" 2>&1 || return 1
        mkdir -p "$build"
        "${as_root[@]}" tar -czf "$cache" -C "$chroot_dir" .
    fi
    # The root of the new system: every user passes through it (mktemp made it 0700).
    "${as_root[@]}" chmod 755 "$chroot_dir"
    "${as_root[@]}" mount -t proc proc "$chroot_dir/proc"
    "${as_root[@]}" mount --bind /dev "$chroot_dir/dev"
    "${as_root[@]}" tee "$chroot_dir/etc/apt/sources.list" >/dev/null <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
    "${as_root[@]}" cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
}

if make_root; then
    echo "== installing in a clean Debian root"
    in_root() { "${as_root[@]}" chroot "$chroot_dir" "$@"; }
    in_root env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
    "${as_root[@]}" cp "$package" "$chroot_dir/tmp/norva.deb"
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/norva.deb >/dev/null
    in_root useradd --create-home --shell /bin/bash compras
    in_root su - compras -c "bash -c $(printf %q "$commands")"
    in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q norva >/dev/null
    for path in /usr/bin/norva /usr/lib/norva /usr/share/norva /usr/share/doc/norva; do
        [[ ! -e $chroot_dir$path ]] || { echo "package_test.sh: $path left after purge" >&2; exit 1; }
    done
else
    echo "== no clean root (see $build/debootstrap.log): installing on this machine"
    cleanup
    chroot_dir=
    if dpkg-query -W norva >/dev/null 2>&1; then
        echo "package_test.sh: norva is installed on this machine already; not touching it" >&2
        exit 1
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$package" >/dev/null
    home=$(mktemp -d)
    trap '"${as_root[@]}" apt-get purge -y -q norva >/dev/null; rm -rf -- "$home"' EXIT
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config bash -c "$commands"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q norva >/dev/null
    trap 'rm -rf -- "$home"' EXIT
    [[ ! -e /usr/bin/norva && ! -e /usr/lib/norva ]] ||
        { echo "package_test.sh: files left after purge" >&2; exit 1; }
fi
echo "package_test.sh: OK"
