#!/usr/bin/env bash
# Builds the user manual: remakes its screenshots from the demo database under a virtual display
# (docs/manual/screenshots.sh), then turns docs/manual/*.md into one HTML page (pandoc) and a PDF
# of that page (WeasyPrint), in build/manual/ (index.html, img/, manual.css, norva-manual.pdf).
# Installs the Debian packages it needs when they are missing. Fails when a screenshot's window
# does not open.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${NORVA_BUILD_DIR:-build}
jobs=${NORVA_JOBS:-$(nproc)}
out="$build/manual"

packages=(pandoc weasyprint xvfb xdotool dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0
          python3-pil fonts-dejavu-core)
missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [[ $status == installed ]] || missing+=("$pkg")
done
if ((${#missing[@]} > 0)); then
    as_root=()
    ((EUID == 0)) || as_root=(sudo)
    echo "manual.sh: installing ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

scripts/setup.sh
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$jobs" --target norva

rm -rf "$out"
mkdir -p "$out/img"
docs/manual/screenshots.sh "$build/bin/norva" "$out/img"

# The chapters in reading order; every one is in the list.
chapters=(
    docs/manual/01-introduccion.md
    docs/manual/02-ingreso.md
    docs/manual/03-ordenes.md
    docs/manual/04-consultas.md
    docs/manual/05-impresion.md
    docs/manual/06-tablas.md
    docs/manual/07-comandos.md
    docs/manual/08-configuracion.md
    docs/manual/09-derechos.md
    docs/manual/10-actualizacion.md
    docs/manual/11-postgresql.md
)
for chapter in docs/manual/[0-9]*.md; do
    [[ " ${chapters[*]} " == *" $chapter "* ]] || { echo "manual.sh: $chapter no está en la lista" >&2; exit 1; }
done

cp docs/manual/manual.css "$out/manual.css"
pandoc --from markdown --to html5 --standalone --toc --toc-depth 2 --number-sections \
    --metadata title="NORVA - Manual de usuario" --metadata lang=es \
    --css manual.css --output "$out/index.html" "${chapters[@]}"
# Each picture the text names was made by the screenshot run.
for picture in $(grep -o 'img/[a-z_0-9]*\.png' "$out/index.html" | sort -u); do
    [[ -s $out/$picture ]] || { echo "manual.sh: falta la imagen $picture" >&2; exit 1; }
done
weasyprint --base-url "$out/" "$out/index.html" "$out/norva-manual.pdf" 2> >(grep -v -i "warning" >&2 || true)
echo "manual.sh: $out/index.html y $out/norva-manual.pdf"
