#!/usr/bin/env bash
# Runs the TLS connection test against a private PostgreSQL cluster of its own that takes only
# certificate-checked encrypted connections from NORVA's role over the loopback address.
#
# The test makes a certificate authority and a server certificate for localhost and 127.0.0.1
# (subjectAltName), plus a second authority that signed nothing the server has; the server runs
# with ssl=on and a hostssl line with a password. The cluster and every file go away whatever
# the outcome.
#
# Usage: scripts/pg_tls_test.sh TEST_PROGRAM [arguments for it]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[[ $# -ge 1 ]] || { echo "usage: $0 TEST_PROGRAM [arguments]" >&2; exit 2; }
program=$1
shift

source "$root/scripts/pg_cluster.sh"
client=
cleanup() {
    pg_cluster_stop
    [[ -z $client ]] || rm -rf -- "$client"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

pg_cluster_start
data=$PG_CLUSTER_DIR/data
client=$(mktemp -d "${TMPDIR:-/tmp}/norva-tls.XXXXXX")

# A short-lived authority and the server's certificate, signed by it.
make_ca() {  # folder name
    openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
        -keyout "$1/$2.key" -out "$1/$2.crt" -days 2 -subj "/CN=NORVA $2" \
        -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
make_ca "$client" ca
make_ca "$client" otra-ca
openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
    -keyout "$client/server.key" -out "$client/server.csr" -subj "/CN=localhost" 2>/dev/null
printf '%s\n' 'subjectAltName=DNS:localhost,IP:127.0.0.1' 'basicConstraints=CA:FALSE' \
    'keyUsage=critical,digitalSignature,keyEncipherment' 'extendedKeyUsage=serverAuth' \
    >"$client/server.ext"
openssl x509 -req -in "$client/server.csr" -CA "$client/ca.crt" -CAkey "$client/ca.key" \
    -CAcreateserial -out "$client/server.crt" -days 2 -extfile "$client/server.ext" 2>/dev/null
# The server keeps its certificate and key in its data folder, the key readable by it alone.
install -m 0644 "$client/server.crt" "$data/server.crt"
install -m 0600 "$client/server.key" "$data/server.key"
rm -f -- "$client/server.key" "$client/ca.key" "$client/otra-ca.key" "$client/server.csr"
if ((EUID == 0)); then
    chown postgres: "$data/server.crt" "$data/server.key"
fi

# NORVA's role gets a password; from the network it may connect only encrypted.
password=$(openssl rand -hex 16)
"$PG_CLUSTER_BIN/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_CLUSTER_PORT" -U postgres \
    -d postgres -v pw="$password" -v role="$PG_CLUSTER_ROLE" >/dev/null <<'SQL'
ALTER ROLE :"role" PASSWORD :'pw';
SQL
hba=$(cat "$data/pg_hba.conf")
{
    echo "hostssl all $PG_CLUSTER_ROLE 127.0.0.1/32 scram-sha-256"
    echo "host all $PG_CLUSTER_ROLE all reject"
    printf '%s\n' "$hba"
} >"$data/pg_hba.conf"
cat >>"$data/postgresql.conf" <<'CONF'
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
ssl_min_protocol_version = 'TLSv1.2'
CONF
pg_cluster_as_owner "$PG_CLUSTER_BIN/pg_ctl" -D "$data" -w reload >/dev/null
# The reload takes effect at once for new connections, but give the postmaster a moment to read it.
for ((i = 0; i < 50; i++)); do
    on=$("$PG_CLUSTER_BIN/psql" -X -At -h 127.0.0.1 -p "$PG_CLUSTER_PORT" -U postgres -d postgres \
        -c 'SHOW ssl' 2>/dev/null || true)
    [[ $on == on ]] && break
    sleep 0.1
done
[[ $on == on ]] || { echo "pg_tls_test: the server did not turn ssl on" >&2; exit 1; }

export NORVA_TEST_TLS_PORT=$PG_CLUSTER_PORT
export NORVA_TEST_TLS_DB=$PG_CLUSTER_DB
export NORVA_TEST_TLS_USER=$PG_CLUSTER_ROLE
export NORVA_TEST_TLS_PASSWORD=$password
export NORVA_TEST_TLS_DIR=$client
# The program runs in the background, so that an interrupt ends it and the servers at once.
"$program" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; exit 130' INT
trap 'kill -TERM "$child" 2>/dev/null; exit 143' TERM
status=0
wait "$child" || status=$?
exit "$status"
