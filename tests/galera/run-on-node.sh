#!/bin/sh
# Runs a MariaDB suite against one node of the Galera test cluster, then
# checks that another node holds the same: it has applied every change the
# suite made through the first (wsrep_last_committed), and every table of
# every database the suite left behind has the same rows there (CHECKSUM
# TABLE), so rows written through one node arrived on the other.
# Usage: run-on-node.sh <node> <check-node> <program> [arguments]
set -u
node=$1 check=$2; shift 2
state=${ZUB_TEST_STATE:-/tmp/zubvantry-test-servers}
env_file=$state/galera/env.sh
if [ ! -f "$env_file" ]; then
  echo "The Galera test cluster is not running ($env_file missing)" >&2
  exit 1
fi
# shellcheck disable=SC1090
. "$env_file"
eval "port=\$ZUB_TEST_GALERA_PORT$node socket=\$ZUB_TEST_GALERA_SOCKET$node"
eval "check_socket=\$ZUB_TEST_GALERA_SOCKET$check"
export ZUB_TEST_MARIADB_HOST=$ZUB_TEST_GALERA_HOST ZUB_TEST_MARIADB_PORT=$port \
  ZUB_TEST_MARIADB_SOCKET=$socket ZUB_TEST_MARIADB_USER=$ZUB_TEST_GALERA_USER ZUB_TEST_MARIADB_PASSWORD=
# The suites' Firebird rows are not the cluster's business.
unset ZUB_TEST_FB_HOST

sql() { # socket, statement
  mariadb --socket="$1" -uroot -N -B -e "$2"
}

status=0
"$@" || status=$?

# Node 3 has applied everything node 2 committed.
target=$(sql "$socket" "SHOW STATUS LIKE 'wsrep_last_committed'" | awk '{print $2}')
i=0
while :; do
  got=$(sql "$check_socket" "SHOW STATUS LIKE 'wsrep_last_committed'" | awk '{print $2}')
  [ -n "$got" ] && [ "$got" -ge "$target" ] && break
  i=$((i + 1))
  if [ $i -gt 300 ]; then
    echo "Node $check did not apply node $node's changes ($got of $target)" >&2
    exit 1
  fi
  sleep 0.1
done
tables=$(sql "$socket" "SELECT CONCAT('\`', TABLE_SCHEMA, '\`.\`', TABLE_NAME, '\`') FROM information_schema.TABLES
  WHERE TABLE_TYPE = 'BASE TABLE' AND TABLE_SCHEMA NOT IN ('mysql', 'information_schema', 'performance_schema', 'sys')
  ORDER BY 1" | paste -sd, -)
if [ -n "$tables" ]; then
  a=$(sql "$socket" "CHECKSUM TABLE $tables")
  b=$(sql "$check_socket" "CHECKSUM TABLE $tables")
  if [ "$a" != "$b" ]; then
    echo "Node $check holds other rows than node $node:" >&2
    echo "$a" | diff - "$(printf '%s' "$b" >"${TMPDIR:-/tmp}/galera-check.$$"; echo "${TMPDIR:-/tmp}/galera-check.$$")" >&2
    rm -f "${TMPDIR:-/tmp}/galera-check.$$"
    exit 1
  fi
fi
echo "Node $check applied node $node's changes up to $target; $(echo "$tables" | tr ',' '\n' | grep -c . ) tables compared"
exit $status
