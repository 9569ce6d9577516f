#!/usr/bin/env bash
# Runs the read replica test against a private primary and a hot standby of its own: the
# primary is the test cluster of scripts/pg_cluster.sh, the standby a pg_basebackup -R copy of
# it streaming from it, each on a loopback port of its own, both in one temporary folder that
# goes away whatever the outcome.
#
# The standby cancels a read that conflicts with replay at once (max_standby_streaming_delay=0,
# hot_standby_feedback off), so that the test can provoke a conflict; the test delays replay
# on purpose with recovery_min_apply_delay where it needs a standby that lags.
#
# Usage: scripts/pg_replica_test.sh TEST_PROGRAM [arguments for it]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[[ $# -ge 1 ]] || { echo "usage: $0 TEST_PROGRAM [arguments]" >&2; exit 2; }
program=$1
shift

source "$root/scripts/pg_cluster.sh"
standby=
cleanup() {
    if [[ -n $standby && -f $standby/postmaster.pid ]]; then
        pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_ctl" -D "$standby" -m immediate -w -t 30 stop \
            >/dev/null 2>&1 || true
    fi
    pg_cluster_stop
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

pg_cluster_start
standby=$PG_CLUSTER_DIR/standby
if ! pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_basebackup" -h 127.0.0.1 -p "$PG_CLUSTER_PORT" \
        -U postgres -D "$standby" -R -X stream -c fast >"$PG_CLUSTER_DIR/basebackup.log" 2>&1; then
    echo "pg_replica_test: pg_basebackup failed:" >&2
    cat "$PG_CLUSTER_DIR/basebackup.log" >&2
    exit 1
fi
cat >>"$standby/postgresql.conf" <<'CONF'
hot_standby = on
hot_standby_feedback = off
max_standby_streaming_delay = 0
wal_receiver_status_interval = 1s
CONF

log=$PG_CLUSTER_DIR/standby.log
port=
for ((p = PG_CLUSTER_PORT + 1; p < PG_CLUSTER_PORT + 100; p++)); do
    pg_cluster_port_free "$p" || continue
    rm -f -- "$log"
    if pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_ctl" -D "$standby" -l "$log" -w -t 60 \
            -o "-p $p" start >/dev/null 2>&1; then
        port=$p
        break
    fi
    grep -q -i -E 'could not (bind|create listen)|address already in use' "$log" 2>/dev/null || break
done
if [[ -z $port ]]; then
    echo "pg_replica_test: the standby did not start; its log:" >&2
    cat "$log" >&2 2>/dev/null
    exit 1
fi
# Streaming: the primary sees its standby.
for ((i = 0; i < 100; i++)); do
    n=$("$PG_CLUSTER_BIN/psql" -X -At -h 127.0.0.1 -p "$PG_CLUSTER_PORT" -U postgres -d postgres \
        -c "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" 2>/dev/null || true)
    [[ $n == 1 ]] && break
    sleep 0.1
done
[[ $n == 1 ]] || { echo "pg_replica_test: the standby does not stream" >&2; exit 1; }

export NORVA_TEST_REPLICA_PG="host=127.0.0.1 port=$port dbname=$PG_CLUSTER_DB user=$PG_CLUSTER_ROLE"
export NORVA_TEST_REPLICA_ADMIN="host=127.0.0.1 port=$port dbname=postgres user=postgres"
# The program runs in the background, so that an interrupt ends it and the servers at once.
"$program" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; exit 130' INT
trap 'kill -TERM "$child" 2>/dev/null; exit 143' TERM
status=0
wait "$child" || status=$?
exit "$status"
