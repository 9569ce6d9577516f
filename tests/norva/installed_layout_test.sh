#!/usr/bin/env bash
# Installs the build with `cmake --install` to a throwaway prefix, moves the prefix elsewhere,
# and runs the installed program there: it finds its libraries, its module and its data from
# its own folder, never from the build tree. Usage: installed_layout_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$work/first" >/dev/null
# Any prefix: the tree works wherever it lands.
mv "$work/first" "$work/moved"
prefix=$work/moved

for file in bin/norva lib/norva/libnorva.so lib/norva/libnorva_core.so lib/norva/formatos/OCPSTD.so \
    share/norva/help/Norva_BrwOCP.md share/applications/norva.desktop \
    share/metainfo/norva.metainfo.xml share/man/man1/norva.1.gz share/doc/norva/copyright \
    share/doc/norva/changelog.Debian.gz share/icons/hicolor/scalable/apps/norva.svg; do
    [[ -f $prefix/$file ]] || fail "not installed: $file"
done
for png in "$build"/share/icons/hicolor/*x*/apps/norva.png; do
    [[ -e $png ]] || continue
    [[ -f $prefix/share/icons/hicolor/${png#"$build"/share/icons/hicolor/} ]] ||
        fail "icon not installed: $png"
done
[[ ! -e $prefix/share/norva/help/README.md ]] || fail "the help folder's README is no help page"
# The format folder's rule: nobody but the owner writes the formats or their folder.
for path in "$prefix/lib/norva/formatos" "$prefix/lib/norva/formatos/OCPSTD.so"; do
    mode=$(stat -c %a "$path")
    ((0$mode & 022)) && fail "$path is writable by others ($mode)"
done

# RUNPATH: relative to each file's own folder, never the build tree.
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
[[ $(runpath "$prefix/bin/norva") == '$ORIGIN/../lib/norva' ]] ||
    fail "bin/norva RUNPATH: $(runpath "$prefix/bin/norva")"
[[ $(runpath "$prefix/lib/norva/formatos/OCPSTD.so") == '$ORIGIN/..' ]] ||
    fail "OCPSTD.so RUNPATH: $(runpath "$prefix/lib/norva/formatos/OCPSTD.so")"
for library in "$prefix"/lib/norva/*.so; do
    [[ $(runpath "$library") == '$ORIGIN' ]] || fail "$library RUNPATH: $(runpath "$library")"
done

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work
norva=$prefix/bin/norva
version=$("$norva" --version)
[[ $version == "norva $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ]] ||
    fail "--version printed: $version"

db=$work/demo.sqlite
"$norva" --db "$db" init-db --demo >/dev/null
printf 'clave\nclave\n' | "$norva" --db "$db" add-user ANA --group ADM >/dev/null
# The module is loaded from the installed library folder, and everything it needs with it.
LD_DEBUG=files LD_DEBUG_OUTPUT=$work/loader "$norva" --db "$db" --company 01 --warehouse 01 \
    --site 01 --user ADMIN generate "SELECT CNSRQU FROM RQU" >"$work/generate.out" || status=$?
((${status:-0} == 0 || ${status:-0} == 3)) || fail "generate ended with ${status:-0}"
grep -q "^orden [^ ]* consecutivo .* líneas [0-9]*$" "$work/generate.out" ||
    fail "generate made no order: $(cat "$work/generate.out")"
loaded=$(cat "$work"/loader.* | sed -n 's/.*file=\([^ ]*libnorva[^ ]*\.so\).*dynamically loaded.*/\1/p')
[[ $loaded == "$prefix/lib/norva/libnorva.so" ]] || fail "the module loaded: ${loaded:-none}"
if cat "$work"/loader.* | grep -F -- "$build/" | grep -q "file="; then
    fail "a file of the build tree was loaded"
fi
"$norva" --db "$db" --company 01 --warehouse 01 --user ADMIN print --reprint --dest Disco \
    --out "$work/ordenes.pdf" >/dev/null
[[ $(head -c 4 "$work/ordenes.pdf") == %PDF ]] || fail "print wrote no PDF"
echo "installed layout: OK ($prefix)"
