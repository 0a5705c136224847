#!/usr/bin/env bash
# "zubvantryctl clients list --json" over 100,000 clients beside the engine's
# own command-line client printing the same client query ("SELECT * FROM
# users LEFT OUTER JOIN cons ON (users.uid = cons.uid)"): MariaDB (mariadb
# --batch) and the Firebird server (isql-fb). Builds zubvantryctl, starts the
# test servers when they are not running, creates a registry per engine from
# the registry scripts, fills it and prints the best and median wall time of
# each side and its peak resident memory. Prints figures; asserts nothing.
#
# Usage: bench/ctl/run.sh [runs]      (default 5; ZUB_BENCH_CLIENTS=100000;
#        ZUB_BENCH_ENGINES="mariadb firebird" to measure fewer engines;
#        ZUB_BENCH_KEEP=1 keeps the databases and settings for a profiler)
set -euo pipefail

RUNS=${1:-5}
CLIENTS=${ZUB_BENCH_CLIENTS:-100000}
ENGINES=${ZUB_BENCH_ENGINES:-mariadb firebird}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${ZUB_BUILD_DIR:-$ROOT/build}
WORK=${ZUB_BENCH_DIR:-/tmp/zub-bench-ctl}
QUERY='SELECT * FROM users LEFT OUTER JOIN cons ON (users.uid = cons.uid)'
SCRIPTS=$ROOT/console/db/scripts
MEASURE=$ROOT/bench/ctl/measure.py

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  flock /tmp/zub-build.lock cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ -z "${ZUB_BENCH_SKIP_BUILD:-}" ]; then
  flock /tmp/zub-build.lock cmake --build "$BUILD" -j2 --target zubvantryctl >/dev/null
fi
CTL=$BUILD/console/ctl/zubvantryctl

STATE=${ZUB_TEST_STATE:-/tmp/zubvantry-test-servers}
if ! { [ -f "$STATE/env.sh" ] && mariadb-admin --socket="$STATE/mariadb.sock" -uroot ping >/dev/null 2>&1; }; then
  "$ROOT/scripts/test-servers.sh" start >/dev/null
fi
# shellcheck disable=SC1091
source "$STATE/env.sh"

rm -rf "$WORK"; mkdir -p "$WORK"; chmod 777 "$WORK"
echo "$QUERY;" >"$WORK/query.sql"
export ISC_USER=$ZUB_TEST_FB_USER ISC_PASSWORD=$ZUB_TEST_FB_PASSWORD

# The clients, alike on both engines: every second one has a connection row,
# every fourth one is connected.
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
            '10.0.' || MOD(:i / 256, 256) || '.' || MOD(:i, 256), 18000003, -1, IIF(MOD(:i, 2) = 0, -1, 0), 0,
            0, 0, MOD(:i, 3600), MOD(:i, 1000) + 0.25, 0, 1, MOD(:i, 2), 0, 0);
    IF (MOD(:i, 2) = 0) THEN
      INSERT INTO cons (uid, connected, lastcon)
      VALUES (:i, IIF(MOD(:i, 4) = 0, -1, 0), TIMESTAMP '2026-12-01 08:30:00');
    i = i + 1;
  END
END^
SET TERM ; ^
INSERT INTO options (oid, version) VALUES (1, 17000018);
COMMIT;
SQL
}

maria_fill() {
  cat <<SQL
SET SESSION max_recursive_iterations = $((CLIENTS + 10));
INSERT INTO users (uid, domain, comp, \`user\`, ip, ver, canwrite, canconfig, ismaster,
                   privatefolderactive, blocked, statstime, statsmoney, \`local\`, drv, os, extrainfo, prod)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $CLIENTS)
SELECT i, CONCAT('DOMAIN', i % 20), CONCAT('PC-', i), CONCAT('user', i),
       CONCAT('10.0.', (i DIV 256) % 256, '.', i % 256),
       18000003, -1, IF(i % 2 = 0, -1, 0), 0, 0, 0, i % 3600, (i % 1000) + 0.25, 0, 1, i % 2, 0, 0 FROM n;
INSERT INTO cons (uid, connected, lastcon)
WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 2 FROM n WHERE i + 2 <= $CLIENTS)
SELECT i, CASE WHEN i % 4 = 0 THEN -1 ELSE 0 END, '2026-12-01 08:30:00' FROM n;
INSERT INTO options (oid, version) VALUES (1, 17000018);
SQL
}

# zubvantryctl's settings for one registry: a configuration home of its own.
settings() { # name location driver user password
  local home=$WORK/$1
  mkdir -p "$home/config/Wordlark Vantry"
  printf '[Server]\nLocation=%s\nPhrasesLocation=%s\nDriver=%s\nAdminUser=%s\n' "$2" "$2" "$3" "$4" \
    >"$home/config/Wordlark Vantry/config.ini"
  printf '%s\n' "$5" >"$home/password"
  chmod 600 "$home/password"
  printf 'XDG_CONFIG_HOME=%s\nXDG_CONFIG_DIRS=%s\n' "$home/config" "$home/xdg" >"$home/env"
}

wants() { [[ " $ENGINES " == *" $1 "* ]]; }

# --- MariaDB ----------------------------------------------------------------
MYSQL_DB=zub_bench_ctl
mysql_cli=(mariadb --no-defaults --protocol=tcp -h "$ZUB_TEST_MARIADB_HOST" -P "$ZUB_TEST_MARIADB_PORT"
           -u "$ZUB_TEST_MARIADB_USER")
[ -n "$ZUB_TEST_MARIADB_PASSWORD" ] && mysql_cli+=("-p$ZUB_TEST_MARIADB_PASSWORD")
if wants mariadb; then
  "${mysql_cli[@]}" -e "DROP DATABASE IF EXISTS $MYSQL_DB; CREATE DATABASE $MYSQL_DB"
  "${mysql_cli[@]}" "$MYSQL_DB" <"$SCRIPTS/CREATELICDB3.sql"
  maria_fill | "${mysql_cli[@]}" "$MYSQL_DB"
  settings mariadb "$ZUB_TEST_MARIADB_HOST/$ZUB_TEST_MARIADB_PORT:$MYSQL_DB" 3 "$ZUB_TEST_MARIADB_USER" \
    "$ZUB_TEST_MARIADB_PASSWORD"
fi

# --- Firebird server --------------------------------------------------------
FB_FILE=$ZUB_TEST_FB_DATA/zub_bench_ctl.fdb
if wants firebird; then
  rm -f "$FB_FILE"
  text=$(<"$SCRIPTS/CREATELICDB0.sql")
  for arg in "$ZUB_TEST_FB_HOST:$FB_FILE" "$ZUB_TEST_FB_USER" "$ZUB_TEST_FB_PASSWORD"; do text=${text/"'%s'"/"'$arg'"}; done
  printf '%s\n' "$text" >"$WORK/fbcreate.sql"
  isql-fb -q -i "$WORK/fbcreate.sql" >"$WORK/fbcreate.log" 2>&1
  fb_fill | isql-fb -q "$ZUB_TEST_FB_HOST:$FB_FILE" >>"$WORK/fbcreate.log" 2>&1
  rm -f "$WORK/fbcreate.sql"
  settings firebird "$ZUB_TEST_FB_HOST:$FB_FILE" 0 "$ZUB_TEST_FB_USER" "$ZUB_TEST_FB_PASSWORD"
fi

# --- the figures --------------------------------------------------------------
printf "clients list --json over %s clients, %s runs each (taking turns) after one warm-up; times in ms, memory in MiB\n" \
  "$CLIENTS" "$RUNS"
printf "%-34s %9s %9s %9s\n" "" best median peak-rss
for engine in $ENGINES; do
  home=$WORK/$engine
  rows=$(env $(cat "$home/env") "$CTL" clients list --json --password-file "$home/password" | grep -c '"uid"' || true)
  echo "$engine: $rows clients listed"
  if [ "$engine" = mariadb ]; then
    engine_case=(--case "mariadb --batch (same query)" - "${mysql_cli[@]}" --batch "$MYSQL_DB" -e "$QUERY")
  else
    engine_case=(--case "isql-fb (same query)" - isql-fb -q -i "$WORK/query.sql" "$ZUB_TEST_FB_HOST:$FB_FILE")
  fi
  python3 "$MEASURE" "$RUNS" \
    --case "zubvantryctl clients list --json" "$home/env" "$CTL" clients list --json --password-file "$home/password" \
    --case "zubvantryctl clients list --csv" "$home/env" "$CTL" clients list --csv --password-file "$home/password" \
    "${engine_case[@]}"
done

[ -n "${ZUB_BENCH_KEEP:-}" ] && exit 0
if wants mariadb; then "${mysql_cli[@]}" -e "DROP DATABASE IF EXISTS $MYSQL_DB"; fi
if wants firebird; then rm -f "$FB_FILE"; fi
