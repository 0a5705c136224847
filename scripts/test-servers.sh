#!/usr/bin/env bash
# Starts or stops the database servers that the test suite talks to:
#   a MariaDB server on 127.0.0.1 with its own data directory and port (and a
#   second one whose auto-increment ids are spaced: increment 3, offset 2), and
#   the Firebird server on 127.0.0.1:3050 with a known SYSDBA password.
# Usage: test-servers.sh start|stop|env|stop-firebird|start-firebird
#   (the last two let a test take the Firebird server away and bring it back)
# State (data directories, sockets, pid files) lives in $ZUB_TEST_STATE
# (default: /tmp/zubvantry-test-servers). "env" prints the variables the tests read.
set -euo pipefail

STATE=${ZUB_TEST_STATE:-/tmp/zubvantry-test-servers}
MARIADB_PORT=${ZUB_TEST_MARIADB_PORT:-3307}
MARIADB_OFFSET_PORT=${ZUB_TEST_MARIADB_OFFSET_PORT:-3309}
FB_PASSWORD=${ZUB_TEST_FB_PASSWORD:-gatelocks}
FB_PORT=3050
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

mkdir -p "$STATE"
case "${1:-}" in
  start) start_mariadb; start_firebird; print_env >"$STATE/env.sh" ;;
  stop) stop_firebird; stop_mariadb ;;
  env) print_env ;;
  stop-firebird) stop_firebird ;;
  start-firebird) start_firebird ;;
  *) echo "usage: $0 start|stop|env|stop-firebird|start-firebird" >&2; exit 2 ;;
esac
