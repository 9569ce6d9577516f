#!/usr/bin/env bash
# The load test: N client processes (load_client) on one PostgreSQL cluster of its own, each
# loading the module as the host does, logged in as its own user, working for a bounded time;
# optionally through pgbouncer in session mode. Prints the throughput per kind of work, the
# 50th/99th percentile of a browse page under load against the same page alone, the consistency
# of what the clients generated and the count of errors; exits 1 on an error or an inconsistency.
#
#   bench/load/run.sh [--clients 50] [--seconds 60] [--think-ms 0] [--idle-s 300]
#                     [--pooler none|session|transaction] [--pool-size 20] [--requisitions 1500]
#
# --pooler transaction shows what NORVA does behind a pooler in transaction mode (it fails).
#
# Everything runs on the loopback address, in a temporary folder, and is stopped and removed
# whatever the outcome. The cluster keeps fsync on.
set -euo pipefail

clients=50 seconds=60 think_ms=0 idle_s=300 pooler=none pool_size=20 per_client=1500
while (($#)); do
    case $1 in
        --clients) clients=$2 ;;
        --seconds) seconds=$2 ;;
        --think-ms) think_ms=$2 ;;
        --idle-s) idle_s=$2 ;;
        --pooler) pooler=$2 ;;
        --pool-size) pool_size=$2 ;;
        --requisitions) per_client=$2 ;;
        *) echo "load: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${NORVA_LOAD_BUILD_DIR:-$root/build-load}
# shellcheck source=../../scripts/pg_cluster.sh
source "$root/scripts/pg_cluster.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNORVA_TESTS=ON -DNORVA_BENCH=ON >/dev/null
cmake --build "$build" -j"${NORVA_JOBS:-$(nproc)}" --target load_client norva norva_module >/dev/null
host=$build/bin/norva
client=$build/bin/load_client
module=$(find "$build" -name 'libnorva.so' -print -quit)

work=$(mktemp -d "${TMPDIR:-/tmp}/norva-load.XXXXXX")
chmod 755 "$work"
PG_CLUSTER_DIR=$work/pg
PG_CLUSTER_BIN=$(pg_cluster_find_bin)
mkdir -p "$PG_CLUSTER_DIR"
((EUID == 0)) && chown postgres: "$PG_CLUSTER_DIR"
bouncer_pid=
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n $bouncer_pid ]] && kill "$bouncer_pid" 2>/dev/null || true
    if [[ -s $work/bouncer/pgbouncer.pid ]]; then kill "$(cat "$work/bouncer/pgbouncer.pid" 2>/dev/null)" 2>/dev/null || true; fi
    if [[ -f $PG_CLUSTER_DIR/data/postmaster.pid ]]; then
        pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_ctl" -D "$PG_CLUSTER_DIR/data" -m fast -w stop \
            >/dev/null 2>&1 || true
    fi
    # NORVA_LOAD_KEEP=1 keeps the clients' outputs (the servers are stopped all the same).
    if [[ ${NORVA_LOAD_KEEP:-} == 1 ]]; then
        rm -rf -- "$PG_CLUSTER_DIR" "$work/secrets"
        echo "load: outputs kept in $work" >&2
    else
        rm -rf -- "$work"
    fi
}
trap cleanup EXIT

# ---- The cluster, durable: fsync on.
pg_cluster_as_owner "$PG_CLUSTER_BIN/initdb" -D "$PG_CLUSTER_DIR/data" --encoding=UTF8 --locale=C \
    --lc-ctype=C.UTF-8 -U postgres --auth=trust >"$work/initdb.log" 2>&1
cat >>"$PG_CLUSTER_DIR/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$PG_CLUSTER_DIR'
fsync = on
max_connections = $((clients + 50))
shared_buffers = 256MB
CONF
port=
for ((p = 56432; p < 56532; p++)); do
    pg_cluster_port_free "$p" || continue
    if pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_ctl" -D "$PG_CLUSTER_DIR/data" \
            -l "$PG_CLUSTER_DIR/server.log" -w -t 30 -o "-p $p" start >/dev/null 2>&1; then
        port=$p
        break
    fi
done
[[ -n $port ]] || { echo "load: the cluster did not start" >&2; exit 1; }
psql_su() { "$PG_CLUSTER_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PG_CLUSTER_DIR" -p "$port" -U postgres "$@"; }
psql_su -d postgres -c "CREATE ROLE norva LOGIN" -c "CREATE DATABASE norva OWNER norva" \
    -c "CREATE ROLE norva_lector LOGIN"
db="host=127.0.0.1 port=$port dbname=norva user=norva"
sql() { "$PG_CLUSTER_BIN/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U norva -d norva "$@"; }

# ---- The data: the demo database, a user of every right per client, their requisitions, and
# orders to browse.
"$host" --pg "$db" init-db --demo >/dev/null
users=()
for ((i = 1; i <= clients; i++)); do users+=("$(printf 'CARGA%03d' "$i")"); done
mkdir -m 700 "$work/secrets"
for u in "${users[@]}"; do head -c 12 /dev/urandom | base64 >"$work/secrets/$u"; done
printf '%s\n' "${users[@]}" | xargs -P "${NORVA_JOBS:-8}" -I{} sh -c \
    'p=$(cat "$1/secrets/$2"); printf "%s\n%s\n" "$p" "$p" | "$3" --pg "$4" add-user "$2" --group ADM >/dev/null' \
    _ "$work" {} "$host" "$db"
sql -c "INSERT INTO SDER (USUARIO, APLICACION, PROCESO, A_ADI, A_MOD, A_BOR, A_VERONLY, SINACCESO)
        SELECT USUARIO, 'NORVA', '*', 1, 1, 1, 0, 0 FROM SUSR WHERE USUARIO LIKE 'CARGA%'
        AND NOT EXISTS (SELECT 1 FROM SDER d WHERE d.USUARIO = SUSR.USUARIO)"
# Requisitions of one line: per_client for each client (SOLICITANTE), 2,000 for the orders the
# browse pages through.
sql <<SQL
INSERT INTO RQU (CNSRQU, COMPANIA, BODEGA, NRO_RQU, TIPO_REQ, CARGOD, F_SOLICITUD, F_REQUERIDA,
                 ESTADO, SOLICITANTE)
SELECT 'LQ' || lpad(n::text, 8, '0'), '01', '01', 'L' || n, 'S', '1', CURRENT_DATE,
       CURRENT_DATE + 7, '1',
       CASE WHEN n <= 2000 THEN 'BASE' ELSE 'CARGA' || lpad((((n - 2001) / $per_client) + 1)::text, 3, '0') END
FROM generate_series(1, 2000 + $clients * $per_client) n;
INSERT INTO RQUI (CNSRQU, ITEM_RQU, ARTICULO, DESCRIPCION, COMPRADOR, VIA, Q_SOLICITADA, UNDCIAL,
                  AREA, DPTO, CCOSTO)
SELECT CNSRQU, '0001', 'ART0001', 'Artículo de carga', 'COMP1', 'T', 2.5, 'UND', 'ADM', 'CONT',
       'CC01' FROM RQU WHERE CNSRQU LIKE 'LQ%';
SQL
# The role that runs the requisition statements, with the read rights of an installation's.
sql -c "GRANT USAGE ON SCHEMA public TO norva_lector" -c "GRANT SELECT ON public.OCP, public.OCPI,
    public.OCPC, public.CTZ, public.CTZI, public.CTZC, public.RQU, public.RQUI, public.RQUZ,
    public.RMR, public.RMRI, public.ART, public.IPF, public.PRO, public.FUN, public.UNC, public.ANX,
    public.VIA, public.VCO, public.TRR, public.DTUP, public.TRC, public.TRA, public.EPR, public.CIU,
    public.BDG, public.VSV, public.WDUM, public.DTS, public.DTX, public.MAQ, public.MND, public.PLT,
    public.RLP, public.RRU, public.FPF, public.DTR, public.CUE, public.GCS TO norva_lector"
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/norva"
reader="host=127.0.0.1 port=$port dbname=norva user=norva_lector"
printf '[Generacion]\nConexionInstruccion="%s"\n' "$reader" >"$XDG_CONFIG_HOME/norva/Norva.INI"
psql_su -d norva -c ANALYZE
"$host" --pg "$db" --company 01 --warehouse 01 --site S1 --user ADMIN \
    generate "SELECT * FROM RQU WHERE SOLICITANTE = 'BASE' ORDER BY CNSRQU" >"$work/base.log" || {
    echo "load: the base orders were not generated:" >&2; tail -5 "$work/base.log" >&2; exit 1; }
# The base orders were printed once already: the clients print them again (the reprint writes
# nothing, so any client may print any of them).
sql -c "UPDATE OCP SET TRAMITE = '2' WHERE TRAMITE < '2'"
psql_su -d norva -c ANALYZE

# ---- pgbouncer in session mode, when asked: its binary only, its own folder and port.
target=$db
if [[ $pooler == session || $pooler == transaction ]]; then
    mkdir -p "$work/bouncer"
    echo '"norva" ""' >"$work/bouncer/users.txt"
    ((EUID == 0)) && chown -R postgres: "$work/bouncer"
    bport=
    # A port the probe finds free may still refuse the bind: then the next one.
    for ((p = 56632; p < 56732 && ${#bport} == 0; p++)); do
        pg_cluster_port_free "$p" || continue
        cat >"$work/bouncer/pgbouncer.ini" <<INI
[databases]
norva = host=127.0.0.1 port=$port dbname=norva
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $p
unix_socket_dir =
auth_type = trust
auth_file = $work/bouncer/users.txt
pool_mode = $pooler
default_pool_size = $pool_size
max_client_conn = $((clients + 20))
max_db_connections = $pool_size
query_wait_timeout = 120
server_reset_query = DISCARD ALL
logfile = $work/bouncer/pgbouncer.log
pidfile = $work/bouncer/pgbouncer.pid
INI
        if ((EUID == 0)); then
            runuser -u postgres -- /usr/sbin/pgbouncer "$work/bouncer/pgbouncer.ini" 2>/dev/null &
        else
            /usr/sbin/pgbouncer "$work/bouncer/pgbouncer.ini" 2>/dev/null &
        fi
        bouncer_pid=$!
        for _ in $(seq 50); do
            kill -0 "$bouncer_pid" 2>/dev/null || break
            if ! pg_cluster_port_free "$p"; then bport=$p; break; fi
            sleep 0.1
        done
        [[ -n $bport ]] || { kill "$bouncer_pid" 2>/dev/null || true; bouncer_pid=; }
    done
    [[ -n $bport ]] || { echo "load: pgbouncer did not start" >&2; exit 1; }
    target="host=127.0.0.1 port=$bport dbname=norva user=norva"
fi

run_client() {  # USER OUT [options...]
    local u=$1 out=$2
    shift 2
    # Each clerk has a settings folder of their own, as each user of a machine has: a window
    # writes its place there when it closes, and one file for all would make the clients wait
    # for one another's lock on it.
    local config=$work/config-$u
    mkdir -p "$config/norva"
    cp "$XDG_CONFIG_HOME/norva/Norva.INI" "$config/norva/Norva.INI"
    XDG_CONFIG_HOME=$config "$client" --pg "$target" --module "$module" --user "$u" --password-file "$work/secrets/$u" \
        --out "$work/export/$u" --idle-s "$idle_s" "$@" >"$out" 2>"$out.err"
}
mkdir -p "$work/export" "$work/results"

# ---- The browse page alone: one client, pages only.
run_client "${users[0]}" "$work/results/alone.txt" --pages-only 1 --loops 20 --seconds 60 || true

# ---- Under load.
start=$(date +%s.%N)
for u in "${users[@]}"; do
    run_client "$u" "$work/results/$u.txt" --seconds "$seconds" --think-ms "$think_ms" &
    pids+=($!)
done
failed_clients=0
for pid in "${pids[@]}"; do wait "$pid" || failed_clients=$((failed_clients + 1)); done
pids=()
elapsed=$(echo "$(date +%s.%N) - $start" | bc)

twice=$(sql -c "SELECT COUNT(*) FROM (SELECT CNSCTZ FROM OCPI WHERE CNSCTZ <> '' GROUP BY CNSCTZ
                HAVING COUNT(DISTINCT CNSOCP) > 1) x")
bare=$(sql -c "SELECT COUNT(*) FROM OCP WHERE NOT EXISTS (SELECT 1 FROM OCPI WHERE OCPI.CNSOCP = OCP.CNSOCP)")
orphan=$(sql -c "SELECT COUNT(*) FROM RQUI WHERE TRAMITE = '3' AND CNSRQU LIKE 'LQ%' AND NOT EXISTS
                 (SELECT 1 FROM OCPI WHERE OCPI.CNSCTZ = RQUI.CNSRQU)")
peak=
[[ $pooler != none ]] && peak=" pool_size=$pool_size"

python3 - "$work/results" "$elapsed" "$clients" "$twice" "$bare" "$orphan" "$failed_clients" \
    "$pooler$peak" "$think_ms" <<'PY'
import os, sys
folder, elapsed, clients, twice, bare, orphan, failed, pooler, think = sys.argv[1:]
elapsed = float(elapsed)
def read(path):
    rows = []
    for line in open(path, encoding='utf-8'):
        parts = line.split(' ', 3)
        if len(parts) >= 3: rows.append((parts[0], float(parts[1]), parts[2], parts[3].strip() if len(parts) > 3 else ''))
    return rows
def pct(values, p):
    if not values: return float('nan')
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]
alone = [ms for k, ms, ok, _ in read(os.path.join(folder, 'alone.txt')) if k == 'browse_page']
rows = []
for name in sorted(os.listdir(folder)):
    if name.startswith('CARGA') and name.endswith('.txt'): rows += read(os.path.join(folder, name))
errors = [r for r in rows if r[2] != 'ok']
print(f"clients {clients}, {elapsed:.1f} s, pooler {pooler}, think {think} ms")
print(f"{'work':12} {'done':>6} {'per s':>8} {'p50 ms':>7} {'p99 ms':>7}")
for kind in ['login', 'browse_open', 'browse_page', 'locate', 'consult', 'generate', 'complement', 'add_line', 'print']:
    ms = [r[1] for r in rows if r[0] == kind]
    print(f"{kind:12} {len(ms):6d} {len(ms) / elapsed:8.1f} {pct(ms, 50):7.1f} {pct(ms, 99):7.1f}")
made = sum(int(r[3].split()[0]) for r in rows if r[0] == 'generate' and r[3].split()[:1] and r[3].split()[0].isdigit())
print(f"orders generated {made}")
page_load = [r[1] for r in rows if r[0] == 'browse_page']
a50, a99, l50, l99 = pct(alone, 50), pct(alone, 99), pct(page_load, 50), pct(page_load, 99)
print(f"browse page alone p50 {a50:.2f} ms p99 {a99:.2f} ms; under load p50 {l50:.2f} ms p99 {l99:.2f} ms")
ratio = (l99 / a99) if a99 else float('inf')
print(f"p99 under load / p99 alone: {ratio:.2f} (goal: at most 3)")
print(f"requisitions ordered twice {twice}, orders without lines {bare}, ordered lines in no order {orphan}")
print(f"errors {len(errors)}, clients that failed {failed}")
for r in errors[:10]: print("  ", r[0], r[3])
bad = len(errors) or int(failed) or int(twice) or int(bare) or int(orphan)
sys.exit(1 if bad else 0)
PY
