#!/usr/bin/env bash
# The failover test: a Patroni cluster of its own (scripts/ha-cluster.sh) whose leader crashes
# (kill -9 of Patroni and PostgreSQL, as when its machine goes down) in the middle of a
# `generate` run and in the middle of a window's work, while NORVA is connected with the
# cluster's multi-host connection string (target_session_attrs=read-write).
#
# For each setting of synchronous replication (Patroni's synchronous_mode):
#   - `generate` on many one-line requisitions; the leader crashes once some orders are
#     reported; Patroni promotes the standby.
#   - What was reported made is on the new leader (with synchronous_mode on, every order; off,
#     the orders lost with the crash are counted and printed), no requisition is in two orders,
#     a rerun orders the rest exactly once, and no order is without lines nor an ordered line in
#     no order.
#   - The crashed node rejoins as a standby (pg_rewind), then the window test program changes an
#     order in a form while the new leader crashes: that OK is reported not done, the next one
#     saves on the next leader after one message naming it.
# The cluster and every file go away whatever the outcome.
#
#   scripts/pg_failover_test.sh --host NORVA --window FAILOVER_WINDOW_TEST
#                               [--sync on|off|both] [--requisitions N] [--crash-after N]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host='' window='' sync=both requisitions=4000 crash_after=300
while (($#)); do
    case $1 in
        --host) host=$2 ;;
        --window) window=$2 ;;
        --sync) sync=$2 ;;
        --requisitions) requisitions=$2 ;;
        --crash-after) crash_after=$2 ;;
        *) echo "pg_failover_test: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
[[ -x $host && -x $window ]] || {
    echo "usage: $0 --host NORVA --window FAILOVER_WINDOW_TEST [--sync on|off|both]" >&2
    exit 2
}
case $sync in
    both) modes=(on off) ;;
    on | off) modes=("$sync") ;;
    *) echo "pg_failover_test: --sync takes on, off or both" >&2; exit 2 ;;
esac

ha=$root/scripts/ha-cluster.sh
pg_bin=/usr/lib/postgresql/15/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/norva-failover.XXXXXX")
chmod 755 "$work"
cluster=
gen_pid=
cleanup() {
    if [[ -n $gen_pid ]]; then kill "$gen_pid" 2>/dev/null || true; fi
    if [[ -n $cluster ]]; then
        # NORVA_FAILOVER_KEEP=1 keeps the logs of the cluster and the runs (the servers stop).
        [[ ${NORVA_FAILOVER_KEEP:-} == 1 ]] && cp -r "$cluster" "$work/kept-$(basename "$cluster")" 2>/dev/null
        "$ha" stop --dir "$cluster" >/dev/null 2>&1 || true
    fi
    if [[ ${NORVA_FAILOVER_KEEP:-} == 1 ]]; then
        echo "pg_failover_test: logs kept in $work" >&2
    else
        rm -rf -- "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { echo "pg_failover_test: $*"; }
fail() { echo "pg_failover_test: FAILED: $*" >&2; exit 1; }

# psql on the leader of the moment, as NORVA's role.
sql() {
    "$pg_bin/psql" -X -q -A -t -v ON_ERROR_STOP=1 -d "$HA_CONNINFO" "$@"
}
generate() {  # output-file error-file
    "$host" --pg "$HA_CONNINFO" --company 01 --warehouse 01 --site S1 --user ADMIN generate \
        "SELECT * FROM RQU WHERE SOLICITANTE = 'FAILOVER' AND ESTADO < '3' ORDER BY CNSRQU" \
        >"$1" 2>"$2"
}

summary=()
for mode in "${modes[@]}"; do
    say "synchronous_mode $mode: starting the cluster"
    cluster=$work/cluster-$mode
    "$ha" start --dir "$cluster" --sync "$mode" >/dev/null
    # shellcheck disable=SC1091
    source "$cluster/cluster.env"
    export XDG_CONFIG_HOME=$work/config-$mode
    mkdir -p "$XDG_CONFIG_HOME/norva"
    # The requisition statement runs as the reader role, on whichever node leads.
    reader=${HA_CONNINFO/user=norva/user=norva_lector}
    printf '[Generacion]\nConexionInstruccion="%s"\n' "$reader" >"$XDG_CONFIG_HOME/norva/Norva.INI"

    "$host" --pg "$HA_CONNINFO" init-db --demo >/dev/null
    sql -c "GRANT USAGE ON SCHEMA public TO norva_lector" -c "GRANT SELECT ON public.OCP,
        public.OCPI, public.OCPC, public.CTZ, public.CTZI, public.CTZC, public.RQU, public.RQUI,
        public.RQUZ, public.RMR, public.RMRI, public.ART, public.IPF, public.PRO, public.FUN,
        public.UNC, public.ANX, public.VIA, public.VCO, public.TRR, public.DTUP, public.TRC,
        public.TRA, public.EPR, public.CIU, public.BDG, public.VSV, public.WDUM, public.DTS,
        public.DTX, public.MAQ, public.MND, public.PLT, public.RLP, public.RRU, public.FPF,
        public.DTR, public.CUE, public.GCS TO norva_lector"
    sql <<SQL
INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, TIPO_REQ, CARGOD, F_SOLICITUD, F_REQUERIDA,
                 ESTADO, SOLICITANTE)
SELECT 'FO' || lpad(n::text, 8, '0'), '01', '01', 'F' || n, 'S', '1', CURRENT_DATE,
       CURRENT_DATE + 7, '1', 'FAILOVER'
FROM generate_series(1, $requisitions) n;
INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, DESCRIPCION, COMPRADOR, VIA, Q_SOLICITADA, UNDCIAL,
                  AREA, DPTO, CCOSTO)
SELECT CNSRQU, '0001', 'ART0001', 'Artículo', 'COMP1', 'T', 2.5, 'UND', 'ADM', 'CONT', 'CC01'
FROM RQU WHERE SOLICITANTE = 'FAILOVER';
SQL
    # Every write so far is on the standby too before the crash may come.
    "$ha" status --dir "$cluster" >"$work/status-$mode.txt"

    # ---- generate, and the leader's crash in the middle of it
    out=$work/generate1-$mode.out err=$work/generate1-$mode.err
    generate "$out" "$err" &
    gen_pid=$!
    for ((i = 0; i < 1200; i++)); do
        (($(grep -c '^orden ' "$out" 2>/dev/null || true) >= crash_after)) && break
        kill -0 "$gen_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$gen_pid" 2>/dev/null || fail "generate ended before the crash: $(tail -n 3 "$err")"
    crashed=$("$ha" kill-node leader --dir "$cluster")
    crash_at=$(date +%s%N)
    say "synchronous_mode $mode: node $crashed (the leader) crashed after $(grep -c '^orden ' "$out") orders were reported"
    status=0
    wait "$gen_pid" || status=$?
    gen_pid=
    ((status == 1)) || fail "generate hit by the crash exited $status, not 1 (the stop): $(tail -n 3 "$err")"
    grep -q '^\[stop\] Falla de la base de datos: ' "$err" ||
        fail "generate hit by the crash did not say so: $(cat "$err")"
    leader=$("$ha" wait-leader --dir "$cluster" --seconds 90) || fail "no standby was promoted"
    promoted_ms=$((($(date +%s%N) - crash_at) / 1000000))
    [[ $leader != "$crashed" ]] || fail "the crashed node leads again"

    # What was reported made is there, or counted lost.
    reported=$(grep -c '^orden ' "$out" || true)
    grep '^orden ' "$out" | awk '{print $4}' >"$work/reported-$mode.txt"
    present=$(sql -c "CREATE TEMP TABLE reported (c text);" \
        -c "\\copy reported FROM '$work/reported-$mode.txt'" \
        -c "SELECT COUNT(*) FROM reported r WHERE EXISTS (SELECT 1 FROM OCP WHERE OCP.CNSOCP = r.c)" |
        tail -n 1)
    lost=$((reported - present))
    unknown_checked=0
    grep -q 'Se perdió la conexión con el servidor; se reconectó con' "$err" && unknown_checked=1
    twice_q="SELECT COUNT(*) FROM (SELECT CNSCTZ FROM OCPI WHERE CNSCTZ LIKE 'FO%' GROUP BY CNSCTZ
             HAVING COUNT(DISTINCT CNSOCP) > 1) x"
    twice=$(sql -c "$twice_q")
    ((twice == 0)) || fail "$twice requisitions are in two orders after the crash"
    if [[ $mode == on ]]; then
        ((lost == 0)) || fail "synchronous_mode on lost $lost of $reported orders reported made"
    fi

    # The rerun orders the rest exactly once.
    started=$(date +%s%N)
    generate "$work/generate2-$mode.out" "$work/generate2-$mode.err" ||
        fail "the rerun failed: $(tail -n 3 "$work/generate2-$mode.err")"
    took_ms=$((($(date +%s%N) - started) / 1000000))
    rerun=$(grep -c '^orden ' "$work/generate2-$mode.out" || true)
    twice=$(sql -c "$twice_q")
    open=$(sql -c "SELECT COUNT(*) FROM RQU WHERE SOLICITANTE = 'FAILOVER' AND ESTADO <> '3'")
    ordered=$(sql -c "SELECT COUNT(DISTINCT CNSCTZ) FROM OCPI WHERE CNSCTZ LIKE 'FO%'")
    bare=$(sql -c "SELECT COUNT(*) FROM OCP WHERE NOT EXISTS (SELECT 1 FROM OCPI WHERE OCPI.CNSOCP = OCP.CNSOCP)")
    orphan=$(sql -c "SELECT COUNT(*) FROM RQUI WHERE TRAMITE = '3' AND CNSRQU LIKE 'FO%' AND NOT EXISTS
                     (SELECT 1 FROM OCPI WHERE OCPI.CNSCTZ = RQUI.CNSRQU)")
    ((twice == 0)) || fail "$twice requisitions are in two orders after the rerun"
    ((open == 0)) || fail "$open requisitions are still open after the rerun"
    ((ordered == requisitions)) || fail "$ordered of $requisitions requisitions are in an order"
    ((bare == 0 && orphan == 0)) || fail "$bare orders without lines, $orphan ordered lines in no order"
    ((present + rerun == requisitions)) ||
        fail "the first run kept $present orders and the rerun made $rerun, of $requisitions"

    # ---- a window's work: the crashed node rejoins, then the new leader crashes
    "$ha" start-node "$crashed" --dir "$cluster"
    read -r -a api <<<"$HA_API_PORTS"
    for ((i = 0; i < 360; i++)); do
        code=$(python3 -c "import urllib.request,sys
try: print(urllib.request.urlopen(sys.argv[1], timeout=2).status)
except Exception as e: print(getattr(e, 'code', 0))" \
            "http://127.0.0.1:${api[crashed - 1]}/$([[ $mode == on ]] && echo sync || echo replica)")
        [[ $code == 200 ]] && break
        sleep 0.25
    done
    [[ $code == 200 ]] || fail "node $crashed did not rejoin as a standby"
    # Patroni promotes no standby that lags more than maximum_lag_on_failover: the rejoined node
    # replays what the rerun wrote before its leader may crash.
    read -r -a pg_ports <<<"$HA_PG_PORTS"
    target=$(sql -c "SELECT pg_current_wal_lsn()")
    for ((i = 0; i < 600; i++)); do
        caught=$("$pg_bin/psql" -X -A -t -h 127.0.0.1 -p "${pg_ports[crashed - 1]}" -U postgres \
            -d postgres -c "SELECT pg_last_wal_replay_lsn() >= '$target'::pg_lsn" 2>/dev/null || true)
        [[ $caught == t ]] && break
        sleep 0.1
    done
    [[ $caught == t ]] || fail "node $crashed did not catch up with the leader"
    for ((i = 0; i < 600; i++)); do
        [[ $("$pg_bin/psql" -X -A -t -h 127.0.0.1 -p "${pg_ports[leader - 1]}" -U postgres -d postgres \
            -c "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" 2>/dev/null) == 1 ]] && break
        sleep 0.1
    done
    grep -q 'pg_rewind' "$cluster/node$crashed/log/patroni.log" ||
        say "synchronous_mode $mode: node $crashed rejoined without pg_rewind"
    window_log=$work/window-$mode.log
    if ! NORVA_TEST_PG="$HA_CONNINFO" \
        NORVA_FAILOVER_CRASH="$ha kill-node leader --dir $cluster" \
        NORVA_FAILOVER_WAIT="$ha wait-leader --dir $cluster --seconds 90" \
        "$window" --gtest_filter='*PostgreSQL*' >"$window_log" 2>&1; then
        cat "$window_log" >&2
        fail "the window's work across the failover"
    fi
    grep -q '\[  PASSED  \] 1 test' "$window_log" || { cat "$window_log" >&2; fail "the window test did not run"; }

    summary+=("synchronous_mode $mode: $reported orders reported before the crash, $lost of them lost; a new leader $promoted_ms ms after the crash; the commit of the group the crash met was checked on the new leader: $([[ $unknown_checked == 1 ]] && echo yes || echo no); the rerun made $rerun in $took_ms ms; every one of $requisitions requisitions in exactly one order")
    "$ha" stop --dir "$cluster" >/dev/null
    cluster=
done

printf '%s\n' "${summary[@]}"
echo "1 passed, 0 failed"
