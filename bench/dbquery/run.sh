#!/usr/bin/env bash
# The client list query ("SELECT * FROM users LEFT OUTER JOIN cons ...") over
# 10,000 clients through our access layer beside each engine's own
# command-line client. Builds bench_dbquery, starts the test servers, creates
# the registry databases from the registry scripts (SQLite has none: the same
# two tables are created here), fills them with the same clients and prints
# the figures. Times in milliseconds; nothing is asserted.
#
# Usage: bench/dbquery/run.sh [runs]      (default 5; ZUB_BENCH_CLIENTS=10000)
set -euo pipefail

RUNS=${1:-5}
CLIENTS=${ZUB_BENCH_CLIENTS:-10000}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${ZUB_BUILD_DIR:-$ROOT/build}
WORK=${ZUB_BENCH_DIR:-/tmp/zub-bench-dbquery}
QUERY='SELECT * FROM users LEFT OUTER JOIN cons ON (users.uid = cons.uid)'
SCRIPTS=$ROOT/console/db/scripts

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  flock /tmp/zub-build.lock cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ -z "${ZUB_BENCH_SKIP_BUILD:-}" ]; then
  flock /tmp/zub-build.lock cmake --build "$BUILD" -j2 --target bench_dbquery >/dev/null
fi
BENCH=$(find "$BUILD/bench" -name bench_dbquery -type f -perm -u+x | head -1)

# Servers that already run (and their env.sh) are used as they are.
STATE=${ZUB_TEST_STATE:-/tmp/zubvantry-test-servers}
if ! { [ -f "$STATE/env.sh" ] && mariadb-admin --socket="$STATE/mariadb.sock" -uroot ping >/dev/null 2>&1; }; then
  "$ROOT/scripts/test-servers.sh" start >/dev/null
fi
# shellcheck disable=SC1091
source "$STATE/env.sh"

rm -rf "$WORK"; mkdir -p "$WORK"; chmod 777 "$WORK"
echo "$QUERY;" >"$WORK/query.sql"
# isql-fb reads the credentials from the environment, not from its command line.
export ISC_USER=$ZUB_TEST_FB_USER ISC_PASSWORD=$ZUB_TEST_FB_PASSWORD

# The clients, alike on every engine: every second one has a connection row,
# every fourth one is connected (its lastcon set by the registry trigger).
fb_fill() {
  cat <<SQL
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= $CLIENTS) DO
  BEGIN
    INSERT INTO users (uid, domain, comp, "user", ip, ver, canwrite, canconfig, ismaster,
                       privatefolderactive, blocked, statstime, statsmoney, local, drv, os, extrainfo, prod)
    VALUES (:i, 'DOMAIN' || MOD(:i, 20), 'PC-' || :i, 'user' || :i,
            '10.0.' || MOD(:i / 256, 256) || '.' || MOD(:i, 256), 18000003, 1, MOD(:i, 2), 0,
            0, 0, MOD(:i, 3600), MOD(:i, 1000) + 0.25, 0, 1, MOD(:i, 4), 0, 0);
    IF (MOD(:i, 2) = 0) THEN
      INSERT INTO cons (uid, connected, lastcon)
      VALUES (:i, IIF(MOD(:i, 4) = 0, -1, 0), TIMESTAMP '2026-12-01 08:30:00');
    i = i + 1;
  END
END^
SET TERM ; ^
COMMIT;
SQL
}

# Standard SQL for MariaDB and SQLite (recursive CTE over 1..CLIENTS).
sql_fill() { # concat-format integer-division-operator
  local cat=$1 div=$2
  cat <<SQL
INSERT INTO users (uid, domain, comp, user, ip, ver, canwrite, canconfig, ismaster,
                   privatefolderactive, blocked, statstime, statsmoney, local, drv, os, extrainfo, prod)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $CLIENTS)
SELECT i, $(printf "$cat" "'DOMAIN'" "i % 20"), $(printf "$cat" "'PC-'" i), $(printf "$cat" "'user'" i),
       $(printf "$cat" "'10.0.'" "$(printf "$cat" "(i $div 256) % 256" "$(printf "$cat" "'.'" "i % 256")")"),
       18000003, 1, i % 2, 0, 0, 0, i % 3600, (i % 1000) + 0.25, 0, 1, i % 4, 0, 0 FROM n;
INSERT INTO cons (uid, connected, lastcon)
WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 2 FROM n WHERE i + 2 <= $CLIENTS)
SELECT i, CASE WHEN i % 4 = 0 THEN -1 ELSE 0 END, '2026-12-01 08:30:00' FROM n;
SQL
}

# --- Firebird: the registry script, server and embedded files -------------
fb_create() { # location user password
  local text; text=$(<"$SCRIPTS/CREATELICDB0.sql")
  local arg
  for arg in "$1" "$2" "$3"; do text=${text/"'%s'"/"'$arg'"}; done
  printf '%s\n' "$text" >"$WORK/fbcreate.sql"
  isql-fb -q -i "$WORK/fbcreate.sql" >"$WORK/fbcreate.log" 2>&1
  fb_fill | isql-fb -q "$1" >>"$WORK/fbcreate.log" 2>&1
  rm -f "$WORK/fbcreate.sql"
}
FB_SERVER_FILE=$ZUB_TEST_FB_DATA/zub_bench_registry.fdb
rm -f "$FB_SERVER_FILE"
fb_create "$ZUB_TEST_FB_HOST:$FB_SERVER_FILE" "$ZUB_TEST_FB_USER" "$ZUB_TEST_FB_PASSWORD"
FB_EMBEDDED_FILE=$WORK/registry-embedded.fdb
fb_create "$FB_EMBEDDED_FILE" "$ZUB_TEST_FB_USER" ""

# --- MariaDB: the registry script -----------------------------------------
MYSQL_DB=zub_bench_registry
mysql_cli=(mariadb --no-defaults --protocol=tcp -h "$ZUB_TEST_MARIADB_HOST" -P "$ZUB_TEST_MARIADB_PORT"
           -u "$ZUB_TEST_MARIADB_USER")
"${mysql_cli[@]}" -e "DROP DATABASE IF EXISTS $MYSQL_DB; CREATE DATABASE $MYSQL_DB"
"${mysql_cli[@]}" "$MYSQL_DB" <"$SCRIPTS/CREATELICDB3.sql"
{ echo "SET SESSION max_recursive_iterations = $((CLIENTS + 10));"; sql_fill "CONCAT(%s, %s)" DIV; } | sed 's/\buser,/`user`,/; s/\blocal,/`local`,/' | "${mysql_cli[@]}" "$MYSQL_DB"

# --- SQLite: the two tables of the registry -------------------------------
SQLITE_FILE=$WORK/registry.sqlite
{
  cat <<'SQL'
CREATE TABLE users (
  uid INTEGER PRIMARY KEY, domain NVARCHAR(64), comp NVARCHAR(64), "user" NVARCHAR(64),
  ip NVARCHAR(15), ver INTEGER DEFAULT 0, canwrite SMALLINT, canconfig SMALLINT,
  ismaster SMALLINT NOT NULL DEFAULT 0, privatefolderactive SMALLINT NOT NULL DEFAULT 0,
  blocked SMALLINT, statstime INTEGER DEFAULT 0, statsmoney DECIMAL(9,2), local SMALLINT DEFAULT 0,
  drv INTEGER DEFAULT 0, os SMALLINT NOT NULL DEFAULT 0, extrainfo INTEGER NOT NULL DEFAULT 0,
  prod SMALLINT NOT NULL DEFAULT 0,
  CONSTRAINT UNI_USERS UNIQUE (domain, comp, "user", prod));
CREATE TABLE cons (
  uid INTEGER NOT NULL UNIQUE REFERENCES users (uid) ON DELETE CASCADE ON UPDATE CASCADE,
  connected SMALLINT DEFAULT -1, lastcon DATETIME);
BEGIN;
SQL
  sql_fill "((%s) || (%s))" / | sed 's/\buser,/"user",/'
  echo "COMMIT;"
} | sqlcipher "$SQLITE_FILE" >/dev/null

# --- the figures ------------------------------------------------------------
header() {
  printf "%-20s %7s %9s %9s %9s %9s %7s %7s\n" engine rows ours-best ours-med cli-best cli-med r-best r-med
}
figures() { # query firebird-query-file
  local q=$1 qfile=$2
  "$BENCH" --label "Firebird server" --runs "$RUNS" --sql "$q" \
    -p DriverID=FB -p "Server=$ZUB_TEST_FB_HOST" -p "Database=$FB_SERVER_FILE" \
    -p "User_Name=$ZUB_TEST_FB_USER" -p "Password=$ZUB_TEST_FB_PASSWORD" -p LoginTimeout=3 \
    -- isql-fb -q -i "$qfile" "$ZUB_TEST_FB_HOST:$FB_SERVER_FILE" || true
  "$BENCH" --label "Firebird embedded" --runs "$RUNS" --sql "$q" \
    -p DriverID=FB -p "Database=$FB_EMBEDDED_FILE" -p OSAuthent=Yes \
    -- isql-fb -q -i "$qfile" "$FB_EMBEDDED_FILE" || true
  "$BENCH" --label "MariaDB" --runs "$RUNS" --sql "$q" \
    -p DriverID=MySQL -p "Server=$ZUB_TEST_MARIADB_HOST" -p "Port=$ZUB_TEST_MARIADB_PORT" \
    -p "Database=$MYSQL_DB" -p "User_Name=$ZUB_TEST_MARIADB_USER" -p "Password=$ZUB_TEST_MARIADB_PASSWORD" \
    -p LoginTimeout=3 \
    -- "${mysql_cli[@]}" "$MYSQL_DB" -e "$q" || true
  "$BENCH" --label "SQLite (SQLCipher)" --runs "$RUNS" --sql "$q" \
    -p DriverID=SQLite -p "Database=$SQLITE_FILE" -p LoginPrompt=False \
    -- sqlcipher "$SQLITE_FILE" "$q;" || true
}

printf "Client list query, %s clients, %s runs each (after one warm-up), times in ms; ratio = ours / theirs\n" \
  "$CLIENTS" "$RUNS"
header
full=$(figures "$QUERY" "$WORK/query.sql")
echo "$full"

# The fixed costs of each side (connect/attach, and for the client its process
# start) with a one-row query; Firebird and SQLite both read it from a table of theirs.
echo
printf "Fixed costs: a one-row query (users row 1), same runs\n"
TRIVIAL='SELECT uid FROM users WHERE uid = 1'
echo "$TRIVIAL;" >"$WORK/trivial.sql"
header
fixed=$(figures "$TRIVIAL" "$WORK/trivial.sql")
echo "$fixed"

# Reading the rows alone: the best time of the client list less the best time of the one-row query.
echo
printf "Rows alone (best of the client list less best of the one-row query)\n"
printf "%-20s %9s %9s %7s\n" engine ours cli ratio
awk -v fixed="$fixed" '
  function key(line) { return substr(line, 1, 20) }
  BEGIN { n = split(fixed, lines, "\n"); for (i = 1; i <= n; ++i) { f[key(lines[i])] = lines[i] } }
  {
    k = key($0); if (!(k in f)) next
    split(substr($0, 21), a, " "); split(substr(f[k], 21), b, " ")
    ours = a[2] - b[2]; cli = a[4] - b[4]
    printf "%-20s %9.1f %9.1f %7.2f\n", k, ours, cli, (cli > 0 ? ours / cli : 0)
  }' <<<"$full"
