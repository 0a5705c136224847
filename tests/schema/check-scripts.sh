#!/usr/bin/env bash
# Runs every schema script that is not SQL Server's through its engine's own
# command-line client into a fresh database, then checks the behaviour that the
# clients rely on. Firebird embedded and SQLite always run; the Firebird server
# and MariaDB run when the variables of scripts/test-servers.sh (ZUB_TEST_*) are
# set, otherwise they are skipped. ZUB_SCHEMA_ENGINES picks some of the four
# (fb-embedded fb-server mariadb sqlite; all when unset), so that ctest can run
# the parts that need no server beside the suites that hold one.
set -u
engines=" ${ZUB_SCHEMA_ENGINES:-fb-embedded fb-server mariadb sqlite} "
want() { [[ $engines == *" $1 "* ]]; }

here=$(cd "$(dirname "$0")" && pwd)
scripts=${ZUB_SCRIPTS_DIR:-$here/../../console/db/scripts}
work=$(mktemp -d /tmp/zub-schema.XXXXXX)
chmod 777 "$work"
tag=zubschema$$
passed=0
failed=0
cleanups=()

cleanup() {
  local c
  for c in "${cleanups[@]}"; do eval "$c" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT

pass() { passed=$((passed + 1)); echo "PASS $where: $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $where: $1"; [ -n "${2:-}" ] && echo "$2" | sed 's/^/    /'; }

# The creation step fills the Firebird placeholders (path, user, password) with one
# pass of a printf-style formatter: "%s" in order, "%%" for a percent sign. The
# values stand inside string literals, so their quote characters are doubled.
fill() { # script path user password
  perl -e '
    my ($f, @a) = @ARGV; s/\x27/\x27\x27/g for @a; local $/; open(F, "<", $f) or die "$f: $!\n"; my $t = <F>; my $i = 0;
    $t =~ s/%(.)/$1 eq "%" ? "%" : $1 eq "s" ? $a[$i++] : die "stray %$1 in $f\n"/ge;
    die "$f: $i placeholders filled, 3 expected\n" unless $i == 3; print $t;' "$@"
}

# --- engine adapters: run SQL from stdin on the current database ($db) --------

fb_sql() { # isql-fb prints bare values with SET HEADING OFF; -b stops at the first error
  local f=$work/in.sql
  { echo "SET HEADING OFF;"; cat; } >"$f"
  isql-fb -q -b "${fbauth[@]}" "$db" -i "$f" 2>&1
}
my_sql() { mariadb -N -B "${myauth[@]}" "$db" 2>&1; }
sq_sql() { { [ -n "$key" ] && echo "PRAGMA key = '$key';"; cat; } | sqlcipher -bail "$db" 2>&1; }

lastvalue() { sed '/^[[:space:]]*$/d' | tail -n1 | tr -s ' \t' '  ' | sed 's/^ //; s/ $//'; }

# check NAME EXPECTED SQL: runs SQL, compares the last value printed
check() {
  local out rc
  out=$(printf '%s\n' "$3" | $run)
  rc=$?
  if [ $rc -ne 0 ]; then fail "$1" "$out"; return; fi
  local got; got=$(printf '%s\n' "$out" | lastvalue)
  if [ "$got" = "$2" ]; then pass "$1"; else fail "$1" "expected '$2', got '$got'"; fi
}
# refused NAME SQL: the SQL must fail
refused() {
  local out
  if out=$(printf '%s\n' "$2" | $run); then fail "$1" "accepted: $out"; else pass "$1"; fi
}
# load NAME: runs a script (already filled) from a file through the engine
load() {
  local out
  if out=$($run <"$2"); then pass "$1 runs clean"; return 0; fi
  fail "$1 runs clean" "$out"
  return 1
}

# --- checks per database; $e is fb, my or sq ----------------------------------

q() { if [ "$e" = my ]; then echo "\`$1\`"; else echo "\"$1\""; fi; }

tables_sql() {
  case $e in
    fb) echo 'SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL;' ;;
    my) echo 'SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE();' ;;
    sq) echo "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table';" ;;
  esac
}

registry_checks() {
  local user; user=$(q user)
  check "table count" 4 "$(tables_sql)"
  # the options row as the creation step inserts it
  check "options defaults" "0" "INSERT INTO options (version, defwrite, defconfig) VALUES (17000018, -1, -1);
    SELECT defprivate FROM options;"
  check "client keys come from the database" 1 \
    "INSERT INTO users (domain, comp, $user, prod) VALUES ('dom', 'pc1', 'anna', 1);
     SELECT COUNT(*) FROM users WHERE uid IS NOT NULL AND comp = 'pc1';"
  check "connected -1 sets lastcon" 1 \
    "INSERT INTO cons (uid, connected) SELECT uid, -1 FROM users WHERE comp = 'pc1';
     SELECT COUNT(*) FROM cons WHERE lastcon IS NOT NULL;"
  check "connected 0 keeps lastcon" 1 \
    "UPDATE cons SET connected = 0, lastcon = '2001-02-03 04:05:06';
     UPDATE cons SET connected = 0;
     SELECT COUNT(*) FROM cons WHERE lastcon = '2001-02-03 04:05:06';"
  check "reconnect sets lastcon again" 1 \
    "UPDATE cons SET connected = -1;
     SELECT COUNT(*) FROM cons WHERE lastcon > '2001-02-03 04:05:06';"
  check "deleting a client deletes its cons and clears masteruser" "0 0" \
    "UPDATE options SET masteruser = (SELECT uid FROM users WHERE comp = 'pc1');
     DELETE FROM users WHERE comp = 'pc1';
     SELECT (SELECT COUNT(*) FROM cons), (SELECT COUNT(*) FROM options WHERE masteruser IS NOT NULL)
       $( [ "$e" = fb ] && echo 'FROM RDB$DATABASE');"
  if [ "$e" = fb ]; then
    check "second client with other product accepted" 2 \
      "INSERT INTO users (domain, comp, $user, prod) VALUES ('dom', 'pc2', 'bob', 1);
       INSERT INTO users (domain, comp, $user, prod) VALUES ('dom', 'pc2', 'bob', 2);
       SELECT COUNT(*) FROM users WHERE comp = 'pc2';"
    refused "same domain/computer/user/product refused" \
      "INSERT INTO users (domain, comp, $user, prod) VALUES ('dom', 'pc2', 'bob', 1);"
  fi
  check "installer insert without upid" 1 \
    "INSERT INTO updates (version, filename) VALUES (18000003, 'setup.exe');
     SELECT COUNT(*) FROM updates WHERE upid IS NOT NULL;"
}

phrases_checks() { # $1: table count
  local desc; desc=$(q desc)
  check "table count" "$1" "$(tables_sql)"
  # the first level as the creation step inserts it
  check "one level, empty text, hot key 0" "1|1||0" \
    "INSERT INTO levels ($desc, hk) VALUES ('', 0);
     SELECT $( [ "$e" = my ] && echo "CONCAT(COUNT(*), '|', MIN(lid), '|', MIN($desc), '|', MIN(hk))" \
       || echo "COUNT(*) || '|' || MIN(lid) || '|' || MIN($desc) || '|' || MIN(hk)") FROM levels;"
  check "items and phrase text stored" 1 \
    "INSERT INTO data (id, datatype) VALUES ('f1', 3);
     INSERT INTO data (id, pid, datatype, $desc) VALUES ('p1', 'f1', 4, 'first');
     INSERT INTO phrases (id, lid, plain) VALUES ('p1', 1, 'hello');
     INSERT INTO datalevels (id, lid) VALUES ('f1', 1);
     INSERT INTO datalevels (id, lid) VALUES ('p1', 1);
     SELECT COUNT(*) FROM phrases;"
  if [ "$e" = sq ]; then
    refused "phrases unique per item and level" "INSERT INTO phrases (id, lid) VALUES ('p1', 1);"
    return
  fi
  check "save with cm -1 writes history" "1 1" \
    "UPDATE data SET cm = -1, $desc = 'second' WHERE id = 'p1';
     SELECT (SELECT COUNT(*) FROM datahistory WHERE id = 'p1' AND $desc = 'first'),
            (SELECT COUNT(*) FROM phraseshistory) $( [ "$e" = fb ] && echo 'FROM RDB$DATABASE');"
  check "save with cm 0 writes no history" 1 \
    "UPDATE data SET cm = 0, $desc = 'third' WHERE id = 'p1';
     SELECT COUNT(*) FROM datahistory;"
  local call=EXECUTE\ PROCEDURE; [ "$e" = my ] && call=CALL
  check "STARTEDIT twice leaves one row" 1 \
    "INSERT INTO users ($(q value)) VALUES ('anna');
     $call STARTEDIT('p1', 1, 1, 'session-1');
     $call STARTEDIT('p1', 1, 1, 'session-1');
     SELECT COUNT(*) FROM editusers WHERE uid = 1 AND uguid = 'session-1';"
  # history limit: largest files.doudp on Firebird, options.historynum elsewhere
  local limit="INSERT INTO options (version, historynum) VALUES (18000003, 2);"
  [ "$e" = fb ] && limit="INSERT INTO files (id, doudp) VALUES ('f1', 2);"
  check "history keeps the newest entries within the limit" 2 \
    "$limit
     UPDATE data SET cm = -1, $desc = 's4' WHERE id = 'p1';
     UPDATE data SET cm = -1, $desc = 's5' WHERE id = 'p1';
     UPDATE data SET cm = -1, $desc = 's6' WHERE id = 'p1';
     SELECT COUNT(*) FROM datahistory WHERE id = 'p1' AND $desc IN ('s4', 's5');"
  if [ "$e" = fb ]; then
    check "DELETEFOLDERLEVEL removes the level from folder and items" 0 \
      "EXECUTE PROCEDURE DELETEFOLDERLEVEL('f1', 1);
       SELECT (SELECT COUNT(*) FROM datalevels) + (SELECT COUNT(*) FROM phrases) FROM RDB\$DATABASE;"
  fi
  check "deleting a folder deletes its items" 0 \
    "DELETE FROM data WHERE id = 'f1'; SELECT COUNT(*) FROM data;"
}

stats_checks() {
  check "table count" 6 "$(tables_sql)"
  check "keys and action date from the database" 1 \
    "INSERT INTO domains (name) VALUES ('dom');
     INSERT INTO users (did, name) SELECT did, 'anna' FROM domains;
     INSERT INTO files (guid) VALUES ('g1');
     INSERT INTO actions (uid, fid, action) SELECT u.uid, f.fid, 1 FROM users u, files f;
     SELECT COUNT(*) FROM actions WHERE aid IS NOT NULL AND $(q date) IS NOT NULL;"
  check "description stored" 1 \
    "INSERT INTO descriptions (fid, dataid, name) SELECT fid, 'd1', 'x' FROM files;
     SELECT COUNT(*) FROM descriptions;"
  refused "description unique per file and item" \
    "INSERT INTO descriptions (fid, dataid, name) SELECT fid, 'd1', 'y' FROM files;"
}

# --- Firebird -------------------------------------------------------------------

firebird_db() { # where location-prefix auth...
  local where=$1 prefix=$2; shift 2
  fbauth=("$@")
  e=fb; run=fb_sql
  local name count
  for name in CREATELICDB0 CREATEDB0 CREATESTATSDB0; do
    local file=$dir/$tag-$name.fdb
    rm -f "$file"
    cleanups+=("rm -f '$file'")
    db=$prefix$file
    local filled=$work/$name.sql
    if ! fill "$scripts/$name.sql" "$db" "${fbuser}" "${fbpass}" >"$filled"; then
      fail "$name placeholders"; continue
    fi
    # CREATE DATABASE in the script makes the file and attaches to it
    local out
    if ! out=$(isql-fb -q -b -i "$filled" 2>&1); then fail "$name runs clean" "$out"; continue; fi
    pass "$name runs clean"
    case $name in
      CREATELICDB0) registry_checks ;;
      CREATEDB0) phrases_checks 27 ;;
      CREATESTATSDB0) stats_checks ;;
    esac
  done
}

if ! command -v isql-fb >/dev/null; then
  echo "SKIP Firebird: isql-fb not installed"
else
  if want fb-embedded; then
    where="Firebird embedded"; dir=$work; fbuser=SYSDBA; fbpass=masterkey
    firebird_db "$where" "" -user SYSDBA
  fi
  if ! want fb-server; then
    :
  elif [ -n "${ZUB_TEST_FB_HOST:-}" ] && [ -n "${ZUB_TEST_FB_DATA:-}" ]; then
    where="Firebird server"; dir=$ZUB_TEST_FB_DATA
    fbuser=${ZUB_TEST_FB_USER:-SYSDBA}; fbpass=${ZUB_TEST_FB_PASSWORD:-}
    firebird_db "$where" "$ZUB_TEST_FB_HOST:" -user "$fbuser" -password "$fbpass"
    # A client login with rights on the tables only (as the statistics creation
    # grants them) can still add rows: the key triggers may use their generators.
    client=ZUBSCHEMA$$
    db=$ZUB_TEST_FB_HOST:$dir/$tag-CREATESTATSDB0.fdb
    setup="CREATE USER $client PASSWORD 'pw$$'; COMMIT;"
    for t in DOMAINS USERS FILES DESCRIPTIONS ACTIONS OPTIONS; do setup+=" GRANT ALL ON $t TO $client;"; done
    if out=$(printf '%s COMMIT;\n' "$setup" | fb_sql); then
      cleanups+=("printf 'DROP USER $client; COMMIT;\n' | isql-fb -q -user '$fbuser' -password '$fbpass' '$db'")
      fbauth=(-user "$client" -password "pw$$")
      check "statistics: client login inserts rows with generated keys" 2 \
        "INSERT INTO domains (name) VALUES ('other'); COMMIT; SELECT COUNT(*) FROM domains;"
    else
      fail "statistics: client login set-up" "$out"
    fi
  else
    echo "SKIP Firebird server: ZUB_TEST_FB_HOST / ZUB_TEST_FB_DATA not set"
  fi
fi

# --- MariaDB --------------------------------------------------------------------

if ! want mariadb; then
  :
elif [ -n "${ZUB_TEST_MARIADB_HOST:-}" ]; then
  where="MariaDB"; e=my; run=my_sql
  myauth=(-h"$ZUB_TEST_MARIADB_HOST" -P"${ZUB_TEST_MARIADB_PORT:-3306}" -u"${ZUB_TEST_MARIADB_USER:-root}")
  [ -n "${ZUB_TEST_MARIADB_PASSWORD:-}" ] && myauth+=(-p"$ZUB_TEST_MARIADB_PASSWORD")
  for name in CREATELICDB3 CREATEDB3; do
    db=${tag}_$(echo "$name" | tr 'A-Z' 'a-z')
    # what the creation step sends before the script: the database, then a
    # connection to it
    if ! out=$(mariadb "${myauth[@]}" -e "CREATE DATABASE IF NOT EXISTS \`$db\`;" 2>&1); then
      fail "$name database" "$out"; continue
    fi
    cleanups+=("mariadb ${myauth[*]} -e 'DROP DATABASE IF EXISTS \`$db\`;'")
    load "$name" "$scripts/$name.sql" || continue
    case $name in
      CREATELICDB3) registry_checks ;;
      CREATEDB3) phrases_checks 28 ;;
    esac
  done
else
  echo "SKIP MariaDB: ZUB_TEST_MARIADB_HOST not set"
fi

# --- SQLite (SQLCipher) ---------------------------------------------------------

if ! want sqlite; then
  :
elif command -v sqlcipher >/dev/null; then
  where="SQLite"; e=sq; run=sq_sql
  db=$work/phrases.db; key=schema-test-key
  if load CREATEDB2 "$scripts/CREATEDB2.sql"; then
    phrases_checks 28
    key=""
    refused "keyed phrases file unreadable without the key" "SELECT COUNT(*) FROM data;"
  fi
  db=$work/stats.db; key=""
  load CREATESTATSDB2 "$scripts/CREATESTATSDB2.sql" && stats_checks
else
  echo "SKIP SQLite: sqlcipher not installed"
fi

echo "schema scripts: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
