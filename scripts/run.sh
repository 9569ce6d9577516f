#!/usr/bin/env bash
# Builds the host and the module, makes the demo database on first use and starts the host.
# Arguments go to the host; without --db or --pg it opens the user's default SQLite database.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${NORVA_BUILD_DIR:-build}
jobs=${NORVA_JOBS:-$(nproc)}

scripts/setup.sh
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$jobs" --target norva norva_module

host=$build/bin/norva
db_args=()
chosen=
for arg in "$@"; do
    case $arg in
        --db | --db=* | --pg | --pg=*) chosen=1 ;;
    esac
done
if [[ -z $chosen ]]; then
    db=${XDG_DATA_HOME:-$HOME/.local/share}/norva/norva.sqlite
    if [[ ! -e $db ]]; then
        mkdir -p "$(dirname "$db")"
        echo "run.sh: creating the demo database $db"
        # A batch command opens no window, so it needs no display.
        if ! QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$host" --db "$db" init-db --demo; then
            rm -f -- "$db" "$db-wal" "$db-shm" "$db-journal"
            echo "run.sh: could not create the demo database" >&2
            exit 1
        fi
    fi
    db_args=(--db "$db")
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "run.sh: no display; under a virtual display: xvfb-run scripts/run.sh (package xvfb)" >&2
fi
exec "$host" "${db_args[@]}" "$@"
