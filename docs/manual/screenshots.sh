#!/usr/bin/env bash
# screenshots.sh HOST OUTDIR
# Remakes the manual's screenshots: creates the demo database in a temporary folder, starts the
# host on it under a virtual display (Xvfb) with an accessibility bus, and runs screenshots.py,
# which drives the host by the controls' accessible names as a user would and saves each window
# as OUTDIR/NAME.png. Exits with status 1 when a window it needs does not open.
# Needs Debian's xvfb, xdotool, dbus-x11 (dbus-run-session), at-spi2-core, python3-pyatspi and
# python3-pil; scripts/manual.sh installs them.
set -euo pipefail
host=$(readlink -f "$1")
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Settings and data of the run only: no user's "Norva.INI" changes what the pictures show.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# A mail server for the mail dialog to show; the run never sends the mail.
mkdir -p "$XDG_CONFIG_HOME/norva"
printf '[Correo]\nServidor=smtp.example.com\nRemitente=compras@example.com\n' \
    >"$XDG_CONFIG_HOME/norva/Norva.INI"
# The database is named relative to the run's folder, so the status bar shows its name alone.
cd "$work"
"$host" --db demo.sqlite init-db --demo >/dev/null

cat > "$work/inner.sh" <<IN
set -u
d=\$(for n in \$(seq 90 160); do [ -e /tmp/.X11-unix/X\$n ] || [ -e /tmp/.X\$n-lock ] || { echo \$n; break; }; done)
Xvfb ":\$d" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 & xpid=\$!
for _ in \$(seq 50); do [ -e /tmp/.X11-unix/X\$d ] && break; sleep 0.1; done
export DISPLAY=":\$d" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 LANG=C.UTF-8
unset QT_QPA_PLATFORM
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bpid=\$!
sleep 1
"$host" --db demo.sqlite --login ADMIN >"$work/host.log" 2>&1 & hpid=\$!
timeout 300 /usr/bin/python3 "$here/screenshots.py" "$out"; rc=\$?
kill \$hpid 2>/dev/null; sleep 0.3; kill -9 \$hpid 2>/dev/null
kill \$bpid \$xpid 2>/dev/null
wait 2>/dev/null
if [ \$rc -ne 0 ]; then echo "screenshots.sh: el programa escribió:" >&2; cat "$work/host.log" >&2; fi
exit \$rc
IN
dbus-run-session -- bash "$work/inner.sh"
