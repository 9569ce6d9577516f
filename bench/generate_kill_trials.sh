#!/usr/bin/env bash
# kill -9 trials of `norva generate`: the host process is killed at a moment a seeded random
# number picks, then the database is checked against what the run printed, and the run is done
# again to its end.
#
#   bench/generate_kill_trials.sh [--engines sqlite,postgresql] [--trials 10] [--seed 1]
#                                 [--requisitions 2000] [--lines 2] [--group-orders 100]
#
# After each kill: every order printed ("orden N consecutivo C ...") is stored under that number
# and consecutive; at most one group's orders ("OrdenesPorGrupo") are stored without having been
# printed (committed, and killed before the line was written); no order is half-written (each
# stored order has one line per line of its requisition, and its requisition is closed with every
# line marked ordered; no requisition is closed or marked without its order). Then the rerun
# orders the rest exactly once: N orders of L lines under N numbers, every requisition closed.
# Exits 1 on the first trial that fails. Not in the test suite: it takes minutes.
# PostgreSQL: a private cluster as the tests' (scripts/pg_cluster.sh). Builds in build/
# (NORVA_BUILD_DIR) with -DNORVA_BENCH=ON.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${NORVA_BUILD_DIR:-build}
jobs=${NORVA_JOBS:-$(nproc)}
engines=sqlite,postgresql
trials=10
seed=1
requisitions=2000
lines=2
group_orders=100

die() {
    echo "generate_kill_trials: $*" >&2
    exit 1
}
while (($#)); do
    case $1 in
        --engines) engines=${2:?}; shift 2 ;;
        --trials) trials=${2:?}; shift 2 ;;
        --seed) seed=${2:?}; shift 2 ;;
        --requisitions) requisitions=${2:?}; shift 2 ;;
        --lines) lines=${2:?}; shift 2 ;;
        --group-orders) group_orders=${2:?}; shift 2 ;;
        *) die "unknown argument '$1'" ;;
    esac
done
for v in "$trials" "$seed" "$requisitions" "$lines" "$group_orders"; do
    [[ $v =~ ^[1-9][0-9]*$ ]] || die "'$v' is not a positive number"
done
IFS=, read -r -a engine_list <<<"$engines"

scripts/setup.sh
cmake -S . -B "$build" -DNORVA_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target norva norva_module generate_bench_data >/dev/null
bin=$(cd "$build/bin" && pwd)
host=$bin/norva
data=$bin/generate_bench_data

work=$(mktemp -d "${TMPDIR:-/tmp}/norva-kill.XXXXXX")
cluster=
schema=
# shellcheck disable=SC2317  # called from the trap
cleanup() {
    [[ -z $schema ]] || "$data" --pg "$NORVA_TEST_PG" drop-schema "$schema" >/dev/null 2>&1 || true
    [[ -z $cluster ]] || pg_cluster_stop
    rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen
cd "$work"

if [[ ,$engines, == *,postgresql,* ]]; then
    # shellcheck source=scripts/pg_cluster.sh
    source "$root/scripts/pg_cluster.sh"
    cluster=1
    pg_cluster_start
fi

session=(--company 01 --warehouse 01 --site S1 --user BENCH)
statement="SELECT CNSRQU FROM RQU WHERE COMPANIA = '01' AND BODEGA = '01' AND CARGOD = '1' \
AND ESTADO <= '2' ORDER BY CNSRQU"

# A fresh database of the trial; sets `target` (the host's arguments) and `sql` (a client that
# runs one query and prints its rows as a|b|c).
fresh() {
    local engine=$1
    mkdir -p "$XDG_CONFIG_HOME/norva"
    if [[ $engine == sqlite ]]; then
        local file=$work/trial.sqlite
        rm -f -- "$file" "$file-wal" "$file-shm"
        target=(--db "$file")
        sql=(sqlite3 -batch -noheader "$file")
        printf '[Generacion]\nOrdenesPorGrupo=%s\n' "$group_orders" \
            >"$XDG_CONFIG_HOME/norva/Norva.INI"
    else
        [[ -z $schema ]] || "$data" --pg "$NORVA_TEST_PG" drop-schema "$schema" >/dev/null
        schema=norva_kill_$$
        "$data" --pg "$NORVA_TEST_PG" reset-schema "$schema" || die "cannot make $schema"
        target=(--pg "$NORVA_TEST_PG options='-c search_path=$schema'")
        sql=(psql -X -q -A -t -v ON_ERROR_STOP=1 "$NORVA_TEST_PG options='-c search_path=$schema'"
            -c)
        printf '[Generacion]\nOrdenesPorGrupo=%s\nConexionInstruccion="%s"\n' "$group_orders" \
            "$NORVA_TEST_PG_READER options='-c search_path=$schema'" \
            >"$XDG_CONFIG_HOME/norva/Norva.INI"
    fi
    "$host" "${target[@]}" init-db >"$work/init.log" 2>&1 || die "init-db: $(cat "$work/init.log")"
    if [[ $engine == postgresql ]]; then
        "$data" --pg "$NORVA_TEST_PG" grant-reader "$schema" "$NORVA_TEST_PG_READER_ROLE" ||
            die "cannot give the reader its rights"
    fi
    "$data" "${target[@]}" seed "$requisitions" "$lines" >/dev/null || die "seeding failed"
}

query() { "${sql[@]}" "$1"; }

# Half-written: an order without all its lines, a line of no order, a requisition closed
# without exactly one order or with a line not marked, an open one with an order or a mark.
half_written="SELECT
  (SELECT COUNT(*) FROM (SELECT O.CNSOCP FROM OCP O LEFT JOIN OCPI I ON I.CNSOCP = O.CNSOCP
     GROUP BY O.CNSOCP HAVING COUNT(I.CNSOCP) <> $lines) A)
+ (SELECT COUNT(*) FROM OCPI I LEFT JOIN OCP O ON O.CNSOCP = I.CNSOCP WHERE O.CNSOCP IS NULL)
+ (SELECT COUNT(*) FROM RQU R LEFT JOIN (SELECT CNSCTZ, COUNT(DISTINCT CNSOCP) AS N FROM OCPI
     GROUP BY CNSCTZ) G ON G.CNSCTZ = R.CNSRQU
   WHERE (R.ESTADO = '3') <> (COALESCE(G.N, 0) = 1) OR COALESCE(G.N, 0) > 1)
+ (SELECT COUNT(*) FROM RQUI L JOIN RQU R ON R.CNSRQU = L.CNSRQU
   WHERE (R.ESTADO = '3') <> (L.TRAMITE = '3'))"

# How long a whole run takes, in milliseconds, so that the kills fall inside runs.
full_run_ms() {
    local engine=$1 start end
    fresh "$engine"
    start=${EPOCHREALTIME//[^0-9]/}
    "$host" "${target[@]}" "${session[@]}" generate "$statement" >/dev/null 2>&1 ||
        die "a whole run failed on $engine"
    end=${EPOCHREALTIME//[^0-9]/}
    echo $(((end - start) / 1000))
}

trial() {
    local engine=$1 number=$2 span=$3
    fresh "$engine"
    # From the process start to three quarters of a whole run (a later run of the same data is
    # often faster than the first, and a kill after the end tests nothing).
    local delay_ms=$((RANDOM * 32768 + RANDOM))
    delay_ms=$((delay_ms % (span * 3 / 4) + 1))
    "$host" "${target[@]}" "${session[@]}" generate "$statement" >"$work/out" 2>"$work/err" &
    local pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    # The lines printed whole: a line cut by the kill has no newline yet.
    local printed
    printed=$(grep -c '^orden .* líneas [0-9]*$' "$work/out" || true)
    local stored reported_missing not_printed half
    stored=$(query "SELECT COUNT(*) FROM OCP")
    # Every order printed is stored under its number and consecutive with its lines.
    grep '^orden .* líneas [0-9]*$' "$work/out" | awk '{print $2, $4, $6}' | LC_ALL=C sort >"$work/printed" ||
        true
    query "SELECT O.NRO_OC || ' ' || O.CNSOCP || ' ' || COUNT(I.CNSOCP) FROM OCP O LEFT JOIN OCPI I \
ON I.CNSOCP = O.CNSOCP GROUP BY O.NRO_OC, O.CNSOCP" | LC_ALL=C sort >"$work/stored"
    reported_missing=$(LC_ALL=C comm -23 "$work/printed" "$work/stored" | wc -l)
    not_printed=$((stored - printed))
    # Half-written: an order without all its lines, a line of no order, a requisition closed
    # without exactly one order or with a line not marked, an open one with an order or a mark.
    half=$(query "$half_written")

    # The rerun finishes the rest, each exactly once.
    "$host" "${target[@]}" "${session[@]}" generate "$statement" >"$work/rerun.out" \
        2>"$work/rerun.err" || die "$engine trial $number: the rerun failed: $(tail -3 "$work/rerun.err")"
    local rerun_printed
    rerun_printed=$(grep -c '^orden ' "$work/rerun.out" || true)
    local verdict=ok
    ((reported_missing == 0)) || verdict="FAIL: $reported_missing orders printed but not stored"
    ((not_printed >= 0 && not_printed <= group_orders)) ||
        verdict="FAIL: $not_printed orders stored without being printed"
    ((half == 0)) || verdict="FAIL: $half half-written orders or requisitions"
    ((stored + rerun_printed == requisitions)) ||
        verdict="FAIL: $stored before and $rerun_printed in the rerun, of $requisitions"
    # After the rerun: every requisition closed with one order, no number given twice (numbers
    # a killed run had drawn for its last group stay unused).
    local after
    after=$(query "SELECT ($half_written) || ' ' || (SELECT COUNT(*) FROM RQU WHERE ESTADO <> '3') \
|| ' ' || (SELECT COUNT(*) FROM OCP) || ' ' || (SELECT COUNT(DISTINCT NRO_OC) FROM OCP)")
    [[ $after == "0 0 $requisitions $requisitions" ]] ||
        verdict="FAIL: after the rerun (half-written, open, orders, numbers): $after"
    printf '%-10s trial %2d  killed at %5d ms  printed %5d  stored %5d  not printed %3d  rerun %5d  %s\n' \
        "$engine" "$number" "$delay_ms" "$printed" "$stored" "$not_printed" "$rerun_printed" "$verdict"
    [[ $verdict == ok ]]
}

RANDOM=$seed
failures=0
for engine in "${engine_list[@]}"; do
    span=$(full_run_ms "$engine")
    echo "$engine: a whole run of $requisitions x $lines takes $span ms; kills fall within it"
    for ((i = 1; i <= trials; i++)); do
        trial "$engine" "$i" "$span" || failures=$((failures + 1))
    done
done
((failures == 0)) || die "$failures trials failed"
echo "all trials held"
