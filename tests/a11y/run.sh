#!/usr/bin/env bash
# run.sh HOST SCRIPT.py OUTDIR
# Makes a demo database with the user ADMIN, starts the host on it under a 1440 x 900 virtual
# display with an accessibility bus, and runs SCRIPT.py (python3 with pyatspi), which drives the
# host from outside by accessible names and leaves its screenshots in OUTDIR. Exits with the
# script's status; 77 (skipped) when Xvfb, xdotool, the bus or pyatspi are missing.
set -uo pipefail
host=$1; script=$2; out=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in Xvfb xdotool dbus-run-session; do command -v "$tool" >/dev/null || exit 77; done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || exit 77
/usr/bin/python3 -c 'import pyatspi, PIL.ImageGrab' 2>/dev/null || exit 77
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/demo.sqlite
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
"$host" --db "$db" init-db --demo >/dev/null || exit 1
printf 'admin\nadmin\n' | "$host" --db "$db" add-user ADMIN --group ADM >/dev/null 2>&1 || true
inner=$work/inner.sh
cat > "$inner" <<IN
d=\$(for n in \$(seq 90 140); do [ -e /tmp/.X11-unix/X\$n ] || [ -e /tmp/.X\$n-lock ] || { echo \$n; break; }; done)
Xvfb ":\$d" -screen 0 1440x900x24 >/dev/null 2>&1 & xpid=\$!
sleep 1
export DISPLAY=":\$d" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset QT_QPA_PLATFORM
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bpid=\$!
sleep 1
# Under AddressSanitizer, libxkbcommon-x11 reads X replies with strndup past their end, which
# strict string checks report although strndup stops at its length: they stay on elsewhere.
ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}strict_string_checks=0" \\
    "$host" --db "$db" >"$work/host.log" 2>&1 & hpid=\$!
sleep 2
PYTHONPATH="$here" timeout 300 /usr/bin/python3 "$script" "$out" "$db"; rc=\$?
[ \$rc -eq 0 ] || { echo "the host said:"; tail -n 20 "$work/host.log"; } >&2
kill \$hpid 2>/dev/null; sleep 0.3; kill -9 \$hpid 2>/dev/null; kill \$bpid \$xpid 2>/dev/null
exit \$rc
IN
dbus-run-session -- bash "$inner" 2>"$out/driver.log"; rc=$?; cat "$out/driver.log" | grep -v "^$" | tail -5 >&2; exit $rc
