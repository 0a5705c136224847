#!/usr/bin/env bash
# Starts or stops the database servers that the test suite talks to:
#   a MariaDB server on 127.0.0.1 with its own data directory and port (and a
#   second one whose auto-increment ids are spaced: increment 3, offset 2), and
#   the Firebird server on 127.0.0.1:3050 with a known SYSDBA password.
# Usage: test-servers.sh start|stop|env|stop-firebird|start-firebird
#                        |start-galera|stop-galera|galera-env|kill-galera-node N
#   (stop-/start-firebird let a test take the Firebird server away and bring it
#   back; the galera commands run a three-node MariaDB Galera cluster on
#   loopback for the suites labelled "galera", see start_galera below)
# State (data directories, sockets, pid files) lives in $ZUB_TEST_STATE
# (default: /tmp/zubvantry-test-servers). "env" prints the variables the tests read.
set -euo pipefail

STATE=${ZUB_TEST_STATE:-/tmp/zubvantry-test-servers}
MARIADB_PORT=${ZUB_TEST_MARIADB_PORT:-3307}
MARIADB_OFFSET_PORT=${ZUB_TEST_MARIADB_OFFSET_PORT:-3317}
FB_PASSWORD=${ZUB_TEST_FB_PASSWORD:-gatelocks}
FB_PORT=3050
# The Galera cluster: node N (1..3) serves SQL on GALERA_PORT+N-1 and talks
# to its peers on GALERA_GCOMM+10*(N-1) (group communication), +1 (incremental
# state transfer) and +2 (full state transfer).
GALERA_PORT=${ZUB_TEST_GALERA_PORT:-3321}
GALERA_GCOMM=${ZUB_TEST_GALERA_GCOMM:-4667}
GALERA_PROVIDER=${ZUB_TEST_GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}
# The test servers skip fsync (eatmydata) when it is installed: the suites
# create many throw-away databases, and Firebird's forced writes make each
# schema script take seconds. Durability of test data does not matter.
NOSYNC=()
if command -v eatmydata >/dev/null; then NOSYNC=(eatmydata); fi
SELF=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

print_env() {
  cat <<EOT
export ZUB_TEST_MARIADB_HOST=127.0.0.1
export ZUB_TEST_MARIADB_PORT=$MARIADB_PORT
export ZUB_TEST_MARIADB_SOCKET=$STATE/mariadb.sock
export ZUB_TEST_MARIADB_USER=root
export ZUB_TEST_MARIADB_PASSWORD=
export ZUB_TEST_MARIADB_OFFSET_PORT=$MARIADB_OFFSET_PORT
export ZUB_TEST_FB_HOST=127.0.0.1
export ZUB_TEST_FB_USER=SYSDBA
export ZUB_TEST_FB_PASSWORD=$FB_PASSWORD
export ZUB_TEST_FB_DATA=$STATE/fbdata
export ZUB_TEST_SERVERS_SCRIPT=$SELF
EOT
}

wait_for() { # seconds, command...
  local secs=$1; shift
  for ((i = 0; i < secs * 10; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# start_mariadb_instance <name> <port> [server options...]: a MariaDB server
# with its own data directory, socket and pid file under $STATE/<name>.
start_mariadb_instance() {
  local name=$1 port=$2; shift 2
  local dir=$STATE/$name
  if [ -f "$STATE/$name.pid" ] && kill -0 "$(cat "$STATE/$name.pid")" 2>/dev/null; then
    return 0
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  mariadb-install-db --user=root --datadir="$dir" --auth-root-authentication-method=normal \
    --skip-test-db >"$STATE/$name-install.log" 2>&1
  "${NOSYNC[@]}" mariadbd --no-defaults --user=root --datadir="$dir" --socket="$STATE/$name.sock" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$STATE/$name.pid" \
    --log-error="$STATE/$name.err" --skip-name-resolve=0 "$@" >/dev/null 2>&1 &
  if ! wait_for 60 mariadb-admin --socket="$STATE/$name.sock" -uroot ping; then
    echo "MariaDB ($name) did not start; see $STATE/$name.err" >&2
    tail -20 "$STATE/$name.err" >&2 || true
    return 1
  fi
  # root without password from loopback TCP too (the console's set-up account for MySQL)
  mariadb --socket="$STATE/$name.sock" -uroot <<'SQL'
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  echo "MariaDB ($name) listening on 127.0.0.1:$port"
}

start_mariadb() {
  start_mariadb_instance mariadb "$MARIADB_PORT"
  # A second server that spaces auto-increment ids as Galera nodes and
  # master-master pairs do: no statement may assume that the first row
  # of a table gets id 1.
  start_mariadb_instance mariadb-offset "$MARIADB_OFFSET_PORT" \
    --auto-increment-increment=3 --auto-increment-offset=2
}

stop_mariadb_instance() {
  local name=$1
  if [ -f "$STATE/$name.pid" ]; then
    local pid; pid=$(cat "$STATE/$name.pid")
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$STATE/$name.pid"
  fi
}

stop_mariadb() {
  stop_mariadb_instance mariadb-offset
  stop_mariadb_instance mariadb
}

fb_listening() { (exec 3<>/dev/tcp/127.0.0.1/$FB_PORT) 2>/dev/null; }

start_firebird() {
  mkdir -p "$STATE/fbdata"; chmod 777 "$STATE/fbdata"
  if [ -f "$STATE/firebird.pid" ] && kill -0 "$(cat "$STATE/firebird.pid")" 2>/dev/null; then
    return 0
  fi
  if fb_listening; then
    echo "Another Firebird server already listens on port $FB_PORT; stop it first" >&2
    return 1
  fi
  # Set the known SYSDBA password through the embedded engine, then serve on loopback.
  local secdb=/var/lib/firebird/3.0/system/security3.fdb
  echo "CREATE OR ALTER USER SYSDBA PASSWORD '$FB_PASSWORD'; COMMIT;" \
    | isql-fb -q -user SYSDBA "$secdb" >"$STATE/firebird-setup.log" 2>&1
  "${NOSYNC[@]}" /usr/sbin/firebird >"$STATE/firebird.log" 2>&1 &
  echo $! >"$STATE/firebird.pid"
  if ! wait_for 30 fb_listening; then
    echo "Firebird did not start; see $STATE/firebird.log" >&2
    return 1
  fi
  echo "Firebird listening on 127.0.0.1:$FB_PORT"
}

stop_firebird() {
  if [ -f "$STATE/firebird.pid" ]; then
    local pid; pid=$(cat "$STATE/firebird.pid")
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$STATE/firebird.pid"
  fi
}

# --- Galera cluster -------------------------------------------------------
# Three MariaDB nodes on loopback, each with its own data folder, socket and
# ports under $STATE/galera. Node 1 bootstraps the cluster; nodes 2 and 3
# join it and receive its data by rsync. The cluster requires a primary key
# on every table (wsrep_mode=REQUIRED_PRIMARY_KEY), as careful sites run it.
GSTATE=$STATE/galera

galera_sql_port() { echo $((GALERA_PORT + $1 - 1)); }
galera_gcomm_port() { echo $((GALERA_GCOMM + 10 * ($1 - 1))); }
galera_socket() { echo "$GSTATE/node$1.sock"; }

galera_node_running() {
  [ -f "$GSTATE/node$1.pid" ] && kill -0 "$(cat "$GSTATE/node$1.pid")" 2>/dev/null
}

# The cluster's size as node N sees it (empty when it does not answer).
galera_cluster_size() {
  mariadb --socket="$(galera_socket "$1")" -uroot -N -B \
    -e "SHOW STATUS LIKE 'wsrep_cluster_size'" 2>/dev/null | awk '{print $2}'
}

galera_synced() {
  [ "$(mariadb --socket="$(galera_socket "$1")" -uroot -N -B \
    -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | awk '{print $2}')" = Synced ]
}

start_galera_node() { # node, extra options...
  local n=$1; shift
  local dir=$GSTATE/node$n g; g=$(galera_gcomm_port "$n")
  local peers=gcomm://127.0.0.1:$(galera_gcomm_port 1),127.0.0.1:$(galera_gcomm_port 2),127.0.0.1:$(galera_gcomm_port 3)
  "${NOSYNC[@]}" mariadbd --no-defaults --user=root --datadir="$dir" --socket="$(galera_socket "$n")" \
    --port="$(galera_sql_port "$n")" --bind-address=127.0.0.1 --pid-file="$GSTATE/node$n.pid" \
    --log-error="$GSTATE/node$n.err" --skip-name-resolve=0 \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --performance-schema=OFF \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$GALERA_PROVIDER" --wsrep-cluster-name=zubvantry-test \
    --wsrep-cluster-address="$peers" --wsrep-node-name="node$n" \
    --wsrep-node-address="127.0.0.1:$g" --wsrep-sst-method=rsync \
    --wsrep-sst-receive-address="127.0.0.1:$((g + 2))" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$g;ist.recv_addr=127.0.0.1:$((g + 1));gcache.size=64M" \
    --wsrep-mode=REQUIRED_PRIMARY_KEY \
    "$@" >/dev/null 2>&1 &
  local pid=$!
  for ((i = 0; i < 1200; i++)); do
    if galera_synced "$n"; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "Galera node $n did not join; see $GSTATE/node$n.err" >&2
  tail -20 "$GSTATE/node$n.err" >&2 || true
  return 1
}

# Node 1 bootstraps the cluster; nodes 2 and 3 join it with empty data
# folders and receive node 1's data by rsync. The rsync daemon of a joiner
# started as root writes as "nobody": their folders belong to that user.
start_galera() {
  if galera_node_running 1 && galera_node_running 2 && galera_node_running 3 \
    && [ "$(galera_cluster_size 2)" = 3 ]; then
    return 0
  fi
  stop_galera
  rm -rf "$GSTATE"; mkdir -p "$GSTATE/node1" "$GSTATE/node2" "$GSTATE/node3"
  chown nobody: "$GSTATE/node2" "$GSTATE/node3"
  mariadb-install-db --user=root --datadir="$GSTATE/node1" --auth-root-authentication-method=normal \
    --skip-test-db >"$GSTATE/install.log" 2>&1
  start_galera_node 1 --wsrep-new-cluster
  # Loopback TCP as root without password, as on the single test server.
  mariadb --socket="$(galera_socket 1)" -uroot <<'SQL'
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  start_galera_node 2
  start_galera_node 3
  if [ "$(galera_cluster_size 2)" != 3 ]; then
    echo "The Galera cluster did not reach three nodes" >&2
    return 1
  fi
  print_galera_env >"$GSTATE/env.sh"
  echo "Galera cluster on 127.0.0.1:$(galera_sql_port 1),$(galera_sql_port 2),$(galera_sql_port 3)"
}

stop_galera_node() {
  local n=$1 sig=${2:-TERM}
  if [ -f "$GSTATE/node$n.pid" ]; then
    local pid; pid=$(cat "$GSTATE/node$n.pid")
    kill -"$sig" "$pid" 2>/dev/null || true
    for ((i = 0; i < 300; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$GSTATE/node$n.pid"
  fi
}

stop_galera() {
  # The joiners leave first, so that the last node does not wait for them.
  for n in 3 2 1; do stop_galera_node "$n"; done
}

print_galera_env() {
  cat <<EOT
export ZUB_TEST_GALERA_HOST=127.0.0.1
export ZUB_TEST_GALERA_PORT1=$(galera_sql_port 1)
export ZUB_TEST_GALERA_PORT2=$(galera_sql_port 2)
export ZUB_TEST_GALERA_PORT3=$(galera_sql_port 3)
export ZUB_TEST_GALERA_SOCKET1=$(galera_socket 1)
export ZUB_TEST_GALERA_SOCKET2=$(galera_socket 2)
export ZUB_TEST_GALERA_SOCKET3=$(galera_socket 3)
export ZUB_TEST_GALERA_USER=root
export ZUB_TEST_SERVERS_SCRIPT=$SELF
EOT
}

mkdir -p "$STATE"
case "${1:-}" in
  start) start_mariadb; start_firebird; print_env >"$STATE/env.sh" ;;
  stop) stop_firebird; stop_mariadb ;;
  env) print_env ;;
  stop-firebird) stop_firebird ;;
  start-firebird) start_firebird ;;
  start-galera) start_galera ;;
  stop-galera) stop_galera ;;
  galera-env) print_galera_env ;;
  # A node that dies without leaving the cluster (fail-over tests).
  kill-galera-node) stop_galera_node "${2:?node}" KILL ;;
  *) echo "usage: $0 start|stop|env|stop-firebird|start-firebird|start-galera|stop-galera|galera-env|kill-galera-node N" >&2
     exit 2 ;;
esac
