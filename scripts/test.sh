#!/usr/bin/env bash
# Builds everything and runs the tests, the PostgreSQL cases against a private throwaway cluster.
# Extra arguments go to ctest (e.g. scripts/test.sh -R Picture). NORVA_PRESET names a preset of
# CMakePresets.json (e.g. asan) to configure, build and test with instead, in its own folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${NORVA_BUILD_DIR:-build}
jobs=${NORVA_JOBS:-$(nproc)}
preset=${NORVA_PRESET:-}

scripts/setup.sh
if [[ -n $preset ]]; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
    ctest_args=(--preset "$preset")
else
    cmake -S . -B "$build" -DNORVA_TESTS=ON >/dev/null
    cmake --build "$build" -j"$jobs"
    ctest_args=(--test-dir "$build" --timeout 300)
fi

# ctest runs as a job of its own process group, so an interrupt can end it together with the
# tests it started (ctest does not pass a signal on to them) before the cluster goes away.
ctest_pid=
# shellcheck disable=SC2317  # called from the traps
stop_tests() {
    [[ -z $ctest_pid ]] || kill -TERM -- "-$ctest_pid" 2>/dev/null || true
}
source scripts/pg_cluster.sh
trap pg_cluster_stop EXIT
trap 'stop_tests; exit 130' INT
trap 'stop_tests; exit 143' TERM
pg_cluster_start

export QT_QPA_PLATFORM=offscreen
set -m
ctest "${ctest_args[@]}" --output-on-failure -j"$jobs" "$@" &
ctest_pid=$!
set +m
status=0
wait "$ctest_pid" || status=$?
exit "$status"
