#!/usr/bin/env bash
# A PostgreSQL cluster that fails over by itself, for trials and the failover test: one etcd
# (Debian's etcd-server 3.4, spoken to through Patroni's etcd3 section, the v2 API being off)
# and two PostgreSQL 15 nodes managed by Patroni (Debian's patroni 3.0), everything on loopback
# ports of its own, in a folder of its own, run as postgres when started as root. The nodes keep
# fsync on and wal_log_hints on, so that a former leader rejoins with pg_rewind.
#
#   scripts/ha-cluster.sh start [--dir DIR] [--sync on|off]
#   scripts/ha-cluster.sh status [--dir DIR]
#   scripts/ha-cluster.sh stop [--dir DIR]
#   scripts/ha-cluster.sh kill-node N|leader [--dir DIR]    # a crash: kill -9 Patroni and PostgreSQL
#   scripts/ha-cluster.sh start-node N [--dir DIR]          # starts a stopped node again
#   scripts/ha-cluster.sh wait-leader [--dir DIR] [--seconds S]
#
# DIR defaults to $NORVA_HA_DIR, else ${TMPDIR:-/tmp}/norva-ha. `start` installs the Debian
# packages when they are missing (the services they bring are kept from starting), makes the
# role norva (no superuser) and its database norva, and writes DIR/cluster.env, which sets
# HA_CONNINFO (the multi-host connection string NORVA connects with), HA_PG_PORTS, HA_API_PORTS,
# HA_ETCD_PORT and HA_SYNC. --sync on turns Patroni's synchronous_mode on: a commit returns once
# the standby has it. `stop` stops everything and removes DIR.
set -euo pipefail

command=${1:-}
[[ -n $command ]] && shift
dir=${NORVA_HA_DIR:-${TMPDIR:-/tmp}/norva-ha}
sync=off
seconds=60
node_arg=
while (($#)); do
    case $1 in
        --dir) dir=$2; shift 2 ;;
        --sync) sync=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        [0-9]* | leader) node_arg=$1; shift ;;
        *) echo "ha-cluster: unknown argument $1" >&2; exit 2 ;;
    esac
done
[[ $sync == on || $sync == off ]] || { echo "ha-cluster: --sync takes on or off" >&2; exit 2; }

pg_bin=/usr/lib/postgresql/15/bin
nodes=(1 2)

say() { echo "ha-cluster: $*" >&2; }

# Runs a command as the owner of the cluster's files: postgres when we are root.
as_owner() {
    if ((EUID == 0)); then
        (cd "$dir" && runuser -u postgres -- "$@")
    else
        (cd "$dir" && "$@")
    fi
}

port_free() {
    [[ -z $(ss -Hltn "sport = :$1" 2>/dev/null) ]]
}

# An HTTP GET on the loopback address; prints the status code (000 when nothing answers).
http_status() {
    python3 - "$1" <<'PY' 2>/dev/null || echo 000
import sys, urllib.request, urllib.error
try:
    with urllib.request.urlopen(sys.argv[1], timeout=2) as r:
        print(r.status)
except urllib.error.HTTPError as e:
    print(e.code)
except Exception:
    print("000")
PY
}

install_packages() {
    local missing=() pkg status
    for pkg in etcd-server patroni postgresql-15 python3; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
        [[ $status == installed ]] || missing+=("$pkg")
    done
    command -v ss >/dev/null 2>&1 || missing+=(iproute2)
    ((${#missing[@]} == 0)) && return 0
    ((EUID == 0)) || { say "missing packages: ${missing[*]} (run as root to install them)"; return 1; }
    say "installing ${missing[*]}"
    # The packages start etcd, Patroni and a PostgreSQL cluster on their default ports when
    # installed: a policy that refuses every service start keeps them stopped.
    local policy=/usr/sbin/policy-rc.d placed=
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\nexit 101\n' >"$policy"
        chmod 755 "$policy"
        placed=1
    fi
    local rc=0
    DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null || rc=$?
    ((rc == 0)) && { DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null || rc=$?; }
    [[ -n $placed ]] && rm -f -- "$policy"
    # Where systemd runs, the units stay disabled and stopped all the same.
    if [[ -d /run/systemd/system ]]; then
        systemctl disable --now etcd.service patroni.service >/dev/null 2>&1 || true
    fi
    return "$rc"
}

load_env() {
    [[ -f $dir/cluster.env ]] || { say "no cluster in $dir"; return 1; }
    # shellcheck disable=SC1091
    source "$dir/cluster.env"
    read -r -a pg_ports <<<"$HA_PG_PORTS"
    read -r -a api_ports <<<"$HA_API_PORTS"
}

# The name of the node that leads now (1 or 2), from Patroni's REST API; empty when none.
leader_node() {
    local n
    for n in "${nodes[@]}"; do
        if [[ $(http_status "http://127.0.0.1:${api_ports[n - 1]}/primary") == 200 ]]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

wait_leader() {
    local limit=$1 i n
    for ((i = 0; i < limit * 4; i++)); do
        # Patroni names the leader as it promotes it: it takes writes once out of recovery.
        if n=$(leader_node) && [[ $("$pg_bin/psql" -X -At -h 127.0.0.1 -p "${pg_ports[n - 1]}" \
            -U postgres -d postgres -c "SELECT NOT pg_is_in_recovery()" 2>/dev/null) == t ]]; then
            echo "$n"
            return 0
        fi
        sleep 0.25
    done
    return 1
}

node_config() {
    local n=$1
    cat <<YAML
scope: norva-ha
namespace: /norva-ha/
name: node$n
log:
  dir: $dir/node$n/log
  file_num: 2
restapi:
  listen: 127.0.0.1:${api_ports[n - 1]}
  connect_address: 127.0.0.1:${api_ports[n - 1]}
etcd3:
  hosts: 127.0.0.1:$etcd_port
bootstrap:
  dcs:
    # A failover within about ten seconds of a crash: the leader key lasts ttl seconds.
    ttl: 10
    loop_wait: 1
    retry_timeout: 4
    maximum_lag_on_failover: 67108864
    synchronous_mode: $([[ $sync == on ]] && echo true || echo false)
    postgresql:
      use_pg_rewind: true
      use_slots: true
      parameters:
        wal_level: replica
        wal_log_hints: 'on'
        fsync: 'on'
        synchronous_commit: 'on'
        hot_standby: 'on'
        max_connections: 100
        max_wal_senders: 10
        max_replication_slots: 10
        wal_keep_size: 256MB
  initdb:
    - encoding: UTF8
    - locale: C
    - lc-ctype: C.UTF-8
    - data-checksums
postgresql:
  listen: 127.0.0.1:${pg_ports[n - 1]}
  connect_address: 127.0.0.1:${pg_ports[n - 1]}
  data_dir: $dir/node$n/data
  bin_dir: $pg_bin
  pgpass: $dir/node$n/pgpass
  # A replica is cloned at once, not after a spread checkpoint.
  basebackup:
    - checkpoint: fast
  authentication:
    superuser:
      username: postgres
    replication:
      username: replicator
    rewind:
      username: postgres
  parameters:
    unix_socket_directories: '$dir/node$n'
  pg_hba:
    - local all all trust
    - host all all 127.0.0.1/32 trust
    - host replication replicator 127.0.0.1/32 trust
watchdog:
  mode: off
tags:
  nofailover: false
  noloadbalance: false
  clonefrom: false
  nosync: false
YAML
}

start_node() {
    local n=$1
    mkdir -p "$dir/node$n/log"
    ((EUID == 0)) && chown -R postgres: "$dir/node$n"
    chmod 700 "$dir/node$n"
    if [[ -s $dir/node$n/patroni.pid ]] && kill -0 "$(cat "$dir/node$n/patroni.pid")" 2>/dev/null; then
        return 0
    fi
    if ((EUID == 0)); then
        (cd "$dir" && exec setsid runuser -u postgres -- /usr/bin/patroni "$dir/node$n.yml") \
            >>"$dir/node$n/patroni.out" 2>&1 </dev/null &
    else
        (cd "$dir" && exec setsid /usr/bin/patroni "$dir/node$n.yml") \
            >>"$dir/node$n/patroni.out" 2>&1 </dev/null &
    fi
    echo $! >"$dir/node$n/patroni.pid"
}

postmaster_pid() {
    local n=$1 pid
    pid=$(head -n 1 "$dir/node$n/data/postmaster.pid" 2>/dev/null) || return 1
    [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

# A crash of node N's machine: Patroni, the postmaster and every server process at once.
kill_node() {
    local n=$1 session pids=()
    session=$(cat "$dir/node$n/patroni.pid" 2>/dev/null || true)
    if [[ $session =~ ^[0-9]+$ ]]; then
        mapfile -t pids < <(pgrep -s "$session" 2>/dev/null || true)
    fi
    local pm
    if pm=$(postmaster_pid "$n"); then
        pids+=("$pm")
        mapfile -t -O "${#pids[@]}" pids < <(pgrep -P "$pm" 2>/dev/null || true)
    fi
    if ((${#pids[@]})); then kill -KILL "${pids[@]}" 2>/dev/null || true; fi
    rm -f -- "$dir/node$n/patroni.pid"
}

stop_node() {
    local n=$1 session i pm
    session=$(cat "$dir/node$n/patroni.pid" 2>/dev/null || true)
    if [[ $session =~ ^[0-9]+$ ]]; then
        # Patroni stops its PostgreSQL when told to end.
        pkill -TERM -s "$session" 2>/dev/null || true
        for ((i = 0; i < 100; i++)); do
            pgrep -s "$session" >/dev/null 2>&1 || break
            sleep 0.2
        done
        pkill -KILL -s "$session" 2>/dev/null || true
    fi
    if pm=$(postmaster_pid "$n"); then
        as_owner "$pg_bin/pg_ctl" -D "$dir/node$n/data" -m immediate -w -t 20 stop >/dev/null 2>&1 ||
            kill -KILL "$pm" 2>/dev/null || true
    fi
    rm -f -- "$dir/node$n/patroni.pid"
}

stop_all() {
    [[ -d $dir ]] || return 0
    local n
    for n in "${nodes[@]}"; do stop_node "$n"; done
    if [[ -s $dir/etcd.pid ]]; then
        local pid
        pid=$(cat "$dir/etcd.pid")
        if [[ $pid =~ ^[0-9]+$ ]]; then
            pkill -TERM -s "$pid" 2>/dev/null || true
            sleep 0.5
            pkill -KILL -s "$pid" 2>/dev/null || true
        fi
    fi
    # Only a folder this script made goes: it holds the marker written at start.
    if [[ -f $dir/.norva-ha ]]; then
        rm -rf -- "$dir"
    fi
}

start_all() {
    install_packages
    [[ -x $pg_bin/postgres ]] || { say "no PostgreSQL 15 in $pg_bin"; exit 1; }
    if [[ -e $dir ]]; then
        say "$dir exists already (stop the cluster there first)"
        exit 1
    fi
    if ((EUID == 0)) && ! id postgres >/dev/null 2>&1; then
        say "running as root but there is no postgres user"
        exit 1
    fi
    mkdir -p "$(dirname "$dir")"
    mkdir -m 700 "$dir"
    touch "$dir/.norva-ha"
    ((EUID == 0)) && chown postgres: "$dir"
    # A failed start leaves nothing running.
    trap 'stop_all' EXIT

    # Six free loopback ports: etcd's client and peer ports, then PostgreSQL and the REST API of
    # each node.
    local ports=() p
    for ((p = 57432; p < 57632 && ${#ports[@]} < 6; p++)); do
        port_free "$p" && ports+=("$p")
    done
    ((${#ports[@]} == 6)) || { say "no free ports"; exit 1; }
    etcd_port=${ports[0]}
    local etcd_peer=${ports[1]}
    pg_ports=("${ports[2]}" "${ports[3]}")
    api_ports=("${ports[4]}" "${ports[5]}")

    mkdir -p "$dir/etcd"
    ((EUID == 0)) && chown postgres: "$dir/etcd"
    chmod 700 "$dir/etcd"
    local etcd_args=(--name norva-ha --data-dir "$dir/etcd"
        --listen-client-urls "http://127.0.0.1:$etcd_port" --advertise-client-urls "http://127.0.0.1:$etcd_port"
        --listen-peer-urls "http://127.0.0.1:$etcd_peer" --initial-advertise-peer-urls "http://127.0.0.1:$etcd_peer"
        --initial-cluster "norva-ha=http://127.0.0.1:$etcd_peer" --initial-cluster-state new
        --initial-cluster-token "norva-ha-$$")
    if ((EUID == 0)); then
        (cd "$dir" && exec setsid runuser -u postgres -- /usr/bin/etcd "${etcd_args[@]}") \
            >"$dir/etcd.log" 2>&1 </dev/null &
    else
        (cd "$dir" && exec setsid /usr/bin/etcd "${etcd_args[@]}") >"$dir/etcd.log" 2>&1 </dev/null &
    fi
    echo $! >"$dir/etcd.pid"
    local i
    for ((i = 0; i < 100; i++)); do
        [[ $(http_status "http://127.0.0.1:$etcd_port/health") == 200 ]] && break
        sleep 0.2
    done
    ((i < 100)) || { say "etcd did not start:"; tail -n 20 "$dir/etcd.log" >&2; exit 1; }

    local n
    for n in "${nodes[@]}"; do
        node_config "$n" >"$dir/node$n.yml"
        ((EUID == 0)) && chown postgres: "$dir/node$n.yml"
    done
    # The first node bootstraps the cluster and leads; the second is cloned from it.
    start_node 1
    wait_leader 90 >/dev/null || { say "node 1 did not become the leader:"; tail -n 30 "$dir/node1/patroni.out" >&2; exit 1; }
    local psql=("$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "${pg_ports[0]}" -U postgres -d postgres)
    "${psql[@]}" -c "CREATE ROLE norva LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE" \
        -c "CREATE DATABASE norva OWNER norva LC_COLLATE 'C' LC_CTYPE 'C.UTF-8' TEMPLATE template0" \
        -c "CREATE ROLE norva_lector LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION" >/dev/null
    start_node 2
    for ((i = 0; i < 360; i++)); do
        [[ $(http_status "http://127.0.0.1:${api_ports[1]}/replica") == 200 ]] &&
            [[ $sync == off || $(http_status "http://127.0.0.1:${api_ports[1]}/sync") == 200 ]] && break
        sleep 0.25
    done
    ((i < 360)) || { say "node 2 does not replicate:"; tail -n 30 "$dir/node2/patroni.out" >&2; exit 1; }
    # Running is not streaming yet (the leader makes the standby's replication slot on its next
    # loop): the cluster is ready once the leader sends its WAL to the standby.
    for ((i = 0; i < 600; i++)); do
        [[ $("${psql[@]}" -At -c "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" \
            2>/dev/null) == 1 ]] && break
        sleep 0.1
    done
    ((i < 600)) || { say "node 2 does not stream:"; tail -n 30 "$dir/node2/patroni.out" >&2; exit 1; }

    cat >"$dir/cluster.env" <<ENV
HA_DIR='$dir'
HA_SYNC=$sync
HA_ETCD_PORT=$etcd_port
HA_PG_PORTS='${pg_ports[*]}'
HA_API_PORTS='${api_ports[*]}'
HA_CONNINFO='host=127.0.0.1,127.0.0.1 port=${pg_ports[0]},${pg_ports[1]} dbname=norva user=norva target_session_attrs=read-write'
ENV
    trap - EXIT
    load_env
    echo "$HA_CONNINFO"
}

status_all() {
    load_env
    local n role
    for n in "${nodes[@]}"; do
        role=down
        if [[ $(http_status "http://127.0.0.1:${api_ports[n - 1]}/primary") == 200 ]]; then
            role=leader
        elif [[ $(http_status "http://127.0.0.1:${api_ports[n - 1]}/sync") == 200 ]]; then
            role="replica (synchronous)"
        elif [[ $(http_status "http://127.0.0.1:${api_ports[n - 1]}/replica") == 200 ]]; then
            role=replica
        elif [[ $(http_status "http://127.0.0.1:${api_ports[n - 1]}/health") != 000 ]]; then
            role=starting
        fi
        echo "node$n 127.0.0.1:${pg_ports[n - 1]} $role"
    done
    echo "synchronous_mode $HA_SYNC"
    echo "$HA_CONNINFO"
}

node_number() {
    if [[ $node_arg == leader ]]; then
        leader_node || { say "no leader now"; exit 1; }
    elif [[ $node_arg == 1 || $node_arg == 2 ]]; then
        echo "$node_arg"
    else
        say "name a node: 1, 2 or leader"
        exit 2
    fi
}

case $command in
    start) start_all ;;
    stop) stop_all ;;
    status) status_all ;;
    kill-node) load_env; n=$(node_number); kill_node "$n"; echo "$n" ;;
    start-node) load_env; n=$(node_number); start_node "$n" ;;
    wait-leader) load_env; wait_leader "$seconds" || { say "no leader within $seconds s"; exit 1; } ;;
    *) echo "usage: $0 start|status|stop|kill-node N|start-node N|wait-leader [--dir DIR] [--sync on|off]" >&2; exit 2 ;;
esac
