# Starts and stops a private, throwaway PostgreSQL cluster for the tests; source it, then call
# pg_cluster_start and pg_cluster_stop.
#
# pg_cluster_start sets PG_CLUSTER_DIR (temporary folder: data, log, unix socket),
# PG_CLUSTER_PORT, PG_CLUSTER_BIN and exports NORVA_TEST_PG (database norva_test, owned by the
# role norva, which is no superuser), NORVA_TEST_PG_READER (the same database as the role
# norva_lector, the read-only login role that runs statements handed to `generate`: no
# superuser, no member of norva, connecting over the loopback address only) and
# NORVA_TEST_PG_READER_ROLE (that role's name; a test grants it SELECT on the tables it may
# read) and NORVA_TEST_PG_SPARE_ROLE (a second such role, for the tests that give a reader too
# much and must not disturb the others). Settings favour speed over durability (no fsync): the cluster lives only as long as
# one test run.

# shellcheck shell=bash
PG_CLUSTER_DIR=
PG_CLUSTER_PORT=
PG_CLUSTER_BIN=
PG_CLUSTER_DB=norva_test
PG_CLUSTER_ROLE=norva
PG_CLUSTER_READER=norva_lector
PG_CLUSTER_SPARE=norva_lector_prueba

# Highest PostgreSQL version installed under /usr/lib/postgresql.
pg_cluster_find_bin() {
    local dir best='' best_ver=0 ver
    for dir in /usr/lib/postgresql/*/bin; do
        [[ -x $dir/initdb && -x $dir/pg_ctl ]] || continue
        ver=${dir%/bin}
        ver=${ver##*/}
        ver=${ver%%.*}
        [[ $ver =~ ^[0-9]+$ ]] || continue
        if ((ver > best_ver)); then
            best_ver=$ver
            best=$dir
        fi
    done
    [[ -n $best ]] || return 1
    printf '%s\n' "$best"
}

# Runs a server command as the cluster's owner: postgres when we are root, else ourselves.
# The working folder is the cluster folder, which the owner can always enter.
pg_cluster_as_owner() {
    if ((EUID == 0)); then
        (cd "$PG_CLUSTER_DIR" && runuser -u postgres -- "$@")
    else
        (cd "$PG_CLUSTER_DIR" && "$@")
    fi
}

# True when nothing listens on TCP port $1 of the loopback address.
pg_cluster_port_free() {
    local port=$1
    if command -v ss >/dev/null 2>&1; then
        [[ -z $(ss -Hltn "sport = :$port" 2>/dev/null) ]] || return 1
    fi
    # pg_isready exits 2 when there is no answer at all.
    local rc=0
    "$PG_CLUSTER_BIN/pg_isready" -q -h 127.0.0.1 -p "$port" -t 1 >/dev/null 2>&1 || rc=$?
    ((rc == 2))
}

pg_cluster_start() {
    if [[ -n $PG_CLUSTER_DIR ]]; then
        echo "pg_cluster: already running in $PG_CLUSTER_DIR" >&2
        return 1
    fi
    PG_CLUSTER_BIN=$(pg_cluster_find_bin) || {
        echo "pg_cluster: no PostgreSQL server found under /usr/lib/postgresql (run scripts/setup.sh)" >&2
        return 1
    }
    if ((EUID == 0)) && ! id postgres >/dev/null 2>&1; then
        echo "pg_cluster: running as root but there is no postgres user to own the cluster" >&2
        return 1
    fi

    PG_CLUSTER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/norva-pg.XXXXXX") || return 1
    if ((EUID == 0)); then
        chown postgres: "$PG_CLUSTER_DIR" || return 1
    fi
    local data=$PG_CLUSTER_DIR/data log=$PG_CLUSTER_DIR/server.log

    if ! pg_cluster_as_owner "$PG_CLUSTER_BIN/initdb" -D "$data" --encoding=UTF8 \
            --locale=C --lc-collate=C --lc-ctype=C.UTF-8 -U postgres --auth=trust \
            >"$PG_CLUSTER_DIR/initdb.log" 2>&1; then
        echo "pg_cluster: initdb failed:" >&2
        cat "$PG_CLUSTER_DIR/initdb.log" >&2
        return 1
    fi
    # The reader role may connect over the loopback address only; the other lines stay as
    # initdb wrote them.
    local hba
    hba=$(cat "$data/pg_hba.conf") || return 1
    {
        local reader
        for reader in "$PG_CLUSTER_READER" "$PG_CLUSTER_SPARE"; do
            echo "host all $reader 127.0.0.1/32 trust"
            echo "local all $reader reject"
            echo "host all $reader all reject"
        done
        printf '%s\n' "$hba"
    } >"$data/pg_hba.conf" || return 1
    cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$PG_CLUSTER_DIR'
CONF
    # PG_CLUSTER_DURABLE=1 (benchmarks of commits) keeps the server's durable defaults.
    if [[ ${PG_CLUSTER_DURABLE:-0} != 1 ]]; then
        printf '%s\n' "fsync = off" "synchronous_commit = off" "full_page_writes = off" \
            >>"$data/postgresql.conf"
    fi

    # Probe ports from 55432 on; a port taken between the probe and the start is skipped too.
    local port started=
    for ((port = 55432; port < 55532; port++)); do
        pg_cluster_port_free "$port" || continue
        rm -f -- "$log"
        if pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_ctl" -D "$data" -l "$log" -w -t 30 \
                -o "-p $port" start >/dev/null 2>&1; then
            started=$port
            break
        fi
        if ! grep -q -i -E 'could not (bind|create listen)|address already in use' "$log" 2>/dev/null; then
            break
        fi
    done
    if [[ -z $started ]]; then
        echo "pg_cluster: the server did not start; its log:" >&2
        cat "$log" >&2 2>/dev/null
        return 1
    fi
    PG_CLUSTER_PORT=$started

    local i
    for ((i = 0; i < 30; i++)); do
        "$PG_CLUSTER_BIN/pg_isready" -q -h 127.0.0.1 -p "$PG_CLUSTER_PORT" -t 1 && break
        sleep 1
    done
    if ((i == 30)); then
        echo "pg_cluster: the server on port $PG_CLUSTER_PORT is not ready after 30 s" >&2
        return 1
    fi

    # The tests connect as a role that owns its database and is no superuser, as a real
    # installation's would: a superuser could write server files or read any table.
    if ! "$PG_CLUSTER_BIN/createuser" -h 127.0.0.1 -p "$PG_CLUSTER_PORT" -U postgres \
            --no-superuser --no-createdb --no-createrole "$PG_CLUSTER_ROLE" ||
        ! "$PG_CLUSTER_BIN/createdb" -h 127.0.0.1 -p "$PG_CLUSTER_PORT" -U postgres \
            -O "$PG_CLUSTER_ROLE" "$PG_CLUSTER_DB"; then
        echo "pg_cluster: could not create role $PG_CLUSTER_ROLE and database $PG_CLUSTER_DB" >&2
        return 1
    fi
    local reader
    for reader in "$PG_CLUSTER_READER" "$PG_CLUSTER_SPARE"; do
        if ! "$PG_CLUSTER_BIN/createuser" -h 127.0.0.1 -p "$PG_CLUSTER_PORT" -U postgres --login \
                --no-superuser --no-createdb --no-createrole --no-replication "$reader"; then
            echo "pg_cluster: could not create role $reader" >&2
            return 1
        fi
    done
    export NORVA_TEST_PG="host=127.0.0.1 port=$PG_CLUSTER_PORT dbname=$PG_CLUSTER_DB user=$PG_CLUSTER_ROLE"
    export NORVA_TEST_PG_READER="host=127.0.0.1 port=$PG_CLUSTER_PORT dbname=$PG_CLUSTER_DB user=$PG_CLUSTER_READER"
    export NORVA_TEST_PG_READER_ROLE=$PG_CLUSTER_READER
    export NORVA_TEST_PG_SPARE_ROLE=$PG_CLUSTER_SPARE
}

# Stops the server (if it runs) and removes the temporary folder; safe to call more than once.
pg_cluster_stop() {
    [[ -n $PG_CLUSTER_DIR ]] || return 0
    local data=$PG_CLUSTER_DIR/data pid=
    if [[ -f $data/postmaster.pid ]]; then
        pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null)
        if ! pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_ctl" -D "$data" -m fast -w -t 30 stop \
                >/dev/null 2>&1 &&
            ! pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_ctl" -D "$data" -m immediate -w -t 10 \
                stop >/dev/null 2>&1; then
            # Last resort: the postmaster we started did not stop.
            if [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
                kill -KILL "$pid" 2>/dev/null || true
                sleep 1
            fi
        fi
    fi
    rm -rf -- "$PG_CLUSTER_DIR"
    PG_CLUSTER_DIR=
    PG_CLUSTER_PORT=
    unset NORVA_TEST_PG NORVA_TEST_PG_READER NORVA_TEST_PG_READER_ROLE NORVA_TEST_PG_SPARE_ROLE
}
