#!/usr/bin/env bash
# Times `norva generate` as users run it, the whole host process over N requisitions, beside its
# floor: generate_bench_floor, a process that writes the same rows by bare prepared statements,
# one transaction per order, on the same engine. An empty run of each (process start, loading,
# connecting, the statement over no requisitions) is subtracted from its full run.
#
#   bench/generate_bench.sh [--engines sqlite,postgresql] [--cases 10000x1,2000x5] [--empty-runs 3]
#                           [--floor-full] [--durable-pg] [--group-orders K] [--group-ms T]
#
# --floor-full: the floor syncs every commit on SQLite (synchronous=FULL, as the command does).
# --durable-pg: the private cluster keeps fsync and synchronous_commit on (figures of commits).
# --group-orders, --group-ms: the command's "OrdenesPorGrupo" and "MilisegundosPorGrupo".
#
# A case NxL is N requisitions of L lines each. Every run gets a fresh database, seeded through the
# table model by generate_bench_data, the same for both sides. After each run the harness checks
# that the run did its work (orders, lines, marks, closed requisitions, numbers drawn, or nothing
# at all for an empty run) and that both sides wrote the same values in the same columns; any
# failure ends it with status 1. It prints requisitions per second of both and the ratio of their
# net times. The goal is a ratio of at most 1.5; the exit status does not depend on it.
#
# PostgreSQL: the database NORVA_BENCH_PG names (a libpq connection string; the role needs CREATE
# on it: each run works in a schema of its own, set by options='-c search_path=...'), with
# NORVA_BENCH_PG_READER, the connection string of the read-only role generate runs its statement
# as, and NORVA_BENCH_PG_READER_ROLE, that role's name; otherwise a private cluster started and
# stopped like the tests' (scripts/pg_cluster.sh, no fsync), with its reader role.
# Builds in build/ (NORVA_BUILD_DIR) with -DNORVA_BENCH=ON, NORVA_JOBS jobs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${NORVA_BUILD_DIR:-build}
jobs=${NORVA_JOBS:-$(nproc)}
engines=sqlite,postgresql
cases=10000x1,2000x5
empty_runs=3
floor_flags=()
group_orders=
group_ms=

usage() {
    echo "usage: bench/generate_bench.sh [--engines sqlite,postgresql] [--cases NxL,...]" \
        "[--floor-full] [--durable-pg] [--group-orders K] [--group-ms T]" \
        "[--empty-runs K]"
}
die() {
    echo "generate_bench: $*" >&2
    exit 1
}
while (($#)); do
    case $1 in
        --engines) engines=${2:?--engines needs a list}; shift 2 ;;
        --cases) cases=${2:?--cases needs a list}; shift 2 ;;
        --empty-runs) empty_runs=${2:?--empty-runs needs a number}; shift 2 ;;
        --floor-full) floor_flags=(--full); shift ;;
        --durable-pg) export PG_CLUSTER_DURABLE=1; shift ;;
        --group-orders) group_orders=${2:?--group-orders needs a number}; shift 2 ;;
        --group-ms) group_ms=${2:?--group-ms needs a number}; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
IFS=, read -r -a engine_list <<<"$engines"
IFS=, read -r -a case_list <<<"$cases"
for engine in "${engine_list[@]}"; do
    [[ $engine == sqlite || $engine == postgresql ]] || die "unknown engine '$engine'"
done
for c in "${case_list[@]}"; do
    [[ $c =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || die "a case is REQUISITIONSxLINES, not '$c'"
done
[[ $empty_runs =~ ^[1-9][0-9]*$ ]] || die "--empty-runs takes a positive number"

scripts/setup.sh
cmake -S . -B "$build" -DNORVA_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target norva norva_module generate_bench_floor \
    generate_bench_data >/dev/null
bin=$(cd "$build/bin" && pwd)
host=$bin/norva
floor=$bin/generate_bench_floor
data=$bin/generate_bench_data

work=$(mktemp -d "${TMPDIR:-/tmp}/norva-bench.XXXXXX")
pg_base=
reader_base=
reader_role=
cluster=
schemas=()
# shellcheck disable=SC2317  # called from the trap
cleanup() {
    local schema
    for schema in "${schemas[@]}"; do
        "$data" --pg "$pg_base" drop-schema "$schema" >/dev/null 2>&1 || true
    done
    [[ -z $cluster ]] || pg_cluster_stop
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The runs' settings files and anything else they keep stay in the work folder.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen
cd "$work"

if [[ ,$engines, == *,postgresql,* ]]; then
    if [[ -n ${NORVA_BENCH_PG:-} ]]; then
        pg_base=$NORVA_BENCH_PG
        reader_base=${NORVA_BENCH_PG_READER:-}
        reader_role=${NORVA_BENCH_PG_READER_ROLE:-}
        [[ -n $reader_base && -n $reader_role ]] ||
            die "NORVA_BENCH_PG needs NORVA_BENCH_PG_READER and NORVA_BENCH_PG_READER_ROLE"
    else
        # shellcheck source=scripts/pg_cluster.sh
        source "$root/scripts/pg_cluster.sh"
        cluster=1
        pg_cluster_start
        pg_base=$NORVA_TEST_PG
        reader_base=$NORVA_TEST_PG_READER
        reader_role=$NORVA_TEST_PG_READER_ROLE
    fi
fi

# The settings of the command's run on the database NAME: on PostgreSQL the statement's own
# role, reading that run's schema.
settings_for() {
    local engine=$1 name=$2
    mkdir -p "$XDG_CONFIG_HOME/norva"
    {
        echo "[Generacion]"
        [[ -z $group_orders ]] || echo "OrdenesPorGrupo=$group_orders"
        [[ -z $group_ms ]] || echo "MilisegundosPorGrupo=$group_ms"
        if [[ $engine == postgresql ]]; then
            echo "ConexionInstruccion=\"$reader_base options='-c search_path=norva_bench_$$_$name'\""
        fi
    } >"$XDG_CONFIG_HOME/norva/Norva.INI"
}

session=(--company 01 --warehouse 01 --site S1 --user BENCH)
# Every open direct-charge requisition of the session's warehouse, in key order.
statement="SELECT CNSRQU, NRO_RQU, COMPANIA, BODEGA, TIPO_REQ, CARGOD, ESTADO FROM RQU WHERE \
COMPANIA = '01' AND BODEGA = '01' AND CARGOD = '1' AND ESTADO <= '2' ORDER BY CNSRQU"

# A fresh database NAME holding N requisitions of L lines; sets `target` to its arguments.
fresh() {
    local engine=$1 name=$2 n=$3 l=$4
    if [[ $engine == sqlite ]]; then
        local file=$work/$name.sqlite
        rm -f -- "$file" "$file-wal" "$file-shm"
        target=(--db "$file")
    else
        local schema=norva_bench_$$_$name
        "$data" --pg "$pg_base" reset-schema "$schema" || die "cannot make schema $schema"
        schemas+=("$schema")
        target=(--pg "$pg_base options='-c search_path=$schema'")
    fi
    "$host" "${target[@]}" init-db >"$work/$name.init" 2>&1 ||
        die "init-db failed for $name: $(cat "$work/$name.init")"
    if [[ $engine == postgresql ]]; then
        "$data" --pg "$pg_base" grant-reader "$schema" "$reader_role" ||
            die "cannot give $reader_role its rights on $schema"
    fi
    "$data" "${target[@]}" seed "$n" "$l" || die "seeding $name failed"
}

# Runs a process, its output into $work/LABEL.out and .err; sets `micros` to its wall time.
# A process that fails ends the benchmark.
timed() {
    local label=$1 start end status=0
    shift
    start=${EPOCHREALTIME//[^0-9]/}
    "$@" >"$work/$label.out" 2>"$work/$label.err" || status=$?
    end=${EPOCHREALTIME//[^0-9]/}
    if ((status != 0)); then
        echo "generate_bench: $label exited with status $status; its output:" >&2
        tail -n 20 "$work/$label.out" "$work/$label.err" >&2
        exit 1
    fi
    micros=$((end - start))
}

# Checks that the run LABEL on the database `target` names wrote N orders of L lines; its
# columns' summary goes to $work/LABEL.columns.
check() {
    local label=$1 n=$2 l=$3
    "$data" "${target[@]}" check "$n" "$l" >"$work/$label.columns" 2>"$work/$label.check" || {
        echo "generate_bench: $label did not do its work:" >&2
        cat "$work/$label.check" >&2
        tail -n 5 "$work/$label.out" "$work/$label.err" >&2
        exit 1
    }
}

median() {
    printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

# The command and the floor on one engine for one case; prints a result line.
measure() {
    local engine=$1 n=$2 l=$3 i
    local -a command_db floor_db command_empty=() floor_empty=()
    fresh "$engine" command_empty 0 "$l"
    command_db=("${target[@]}")
    fresh "$engine" floor_empty 0 "$l"
    floor_db=("${target[@]}")
    for ((i = 1; i <= empty_runs; i++)); do
        target=("${command_db[@]}")
        settings_for "$engine" command_empty
        timed "command_empty_$i" "$host" "${target[@]}" "${session[@]}" generate "$statement"
        check "command_empty_$i" 0 "$l"
        command_empty+=("$micros")
        target=("${floor_db[@]}")
        timed "floor_empty_$i" "$floor" "${floor_flags[@]}" "${target[@]}" "$statement"
        check "floor_empty_$i" 0 "$l"
        floor_empty+=("$micros")
    done

    fresh "$engine" floor_full "$n" "$l"
    timed floor_full "$floor" "${floor_flags[@]}" "${target[@]}" "$statement"
    local floor_micros=$micros
    check floor_full "$n" "$l"
    fresh "$engine" command_full "$n" "$l"
    settings_for "$engine" command_full
    timed command_full "$host" "${target[@]}" "${session[@]}" generate "$statement"
    local command_micros=$micros
    check command_full "$n" "$l"
    if ! diff "$work/command_full.columns" "$work/floor_full.columns" >"$work/columns.diff"; then
        echo "generate_bench: the floor did not write what the command wrote (<: command," \
            "> floor; table.column, rows with a value, digest of the values):" >&2
        cat "$work/columns.diff" >&2
        exit 1
    fi

    local command_base floor_base
    command_base=$(median "${command_empty[@]}")
    floor_base=$(median "${floor_empty[@]}")
    awk -v engine="$engine" -v n="$n" -v l="$l" -v c="$command_micros" -v cb="$command_base" \
        -v f="$floor_micros" -v fb="$floor_base" 'BEGIN {
        cn = (c - cb) / 1e6; fn = (f - fb) / 1e6
        if (cn <= 0 || fn <= 0) { print "generate_bench: a full run took no longer than its empty run" > "/dev/stderr"; exit 1 }
        printf "%-10s %6d x %d   generate %9.1f req/s   floor %9.1f req/s   ratio %7.2f   " \
               "(net s: %.3f / %.3f; empty s: %.3f / %.3f)\n",
               engine, n, l, n / cn, n / fn, cn / fn, cn, fn, cb / 1e6, fb / 1e6
    }'
    if [[ $engine == postgresql ]]; then
        local schema
        for schema in command_empty floor_empty floor_full command_full; do
            "$data" --pg "$pg_base" drop-schema "norva_bench_$$_$schema" >/dev/null
        done
        schemas=()
    fi
}

echo "norva generate against its floor ($(git -C "$root" rev-parse --short HEAD 2>/dev/null ||
    echo unknown), $empty_runs empty runs each, goal: ratio at most 1.50)"
for engine in "${engine_list[@]}"; do
    for c in "${case_list[@]}"; do
        measure "$engine" "${c%x*}" "${c#*x}"
    done
done
