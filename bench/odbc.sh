#!/usr/bin/env bash
# Rows per second of select through the ODBC driver (SQLite ODBC and
# psqlODBC on unixODBC) beside the native SQLite and PostgreSQL drivers on
# the same data (a file of its own, the test server of
# scripts/pg_test_server.sh, started when none is given); one run each
# (compare the ratio, not the times of different runs).
#
# usage: bash bench/odbc.sh [PROGRAM]     (default build/release/zolkcgi)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZOLK_PG_PORT:-}" ]; then exec bash scripts/pg_test_server.sh bash "$PWD/bench/odbc.sh" "$@"; fi
program=$(realpath "${1:-build/release/zolkcgi}")
rows=100000
work=$(mktemp -d /tmp/zolkodbcbench.XXXXXX)
trap 'rm -rf "$work"; dropdb --force -h "$ZOLK_PG_SOCKET" -p "$ZOLK_PG_PORT" -U postgres zolkbench 2>/dev/null || true' EXIT
export ODBCSYSINI=$PWD/tests/odbc
cp "$program" "$work/zolkcgi"
cp bench/odbc/*.js "$work/"
cat > "$work/ZOLK.config" <<CONFIG
MODULE_DIR=$work
VAR='pgsql':'host=127.0.0.1;port=$ZOLK_PG_PORT;db=zolkbench;user=postgres;pwd=$ZOLK_PG_PASSWORD'
VAR='psqlodbc':'Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$ZOLK_PG_PORT;Database=zolkbench;Uid=postgres;Pwd=$ZOLK_PG_PASSWORD;'
VAR='sqlite':'$work/r.db'
VAR='sqliteodbc':'Driver=SQLite3;Database=$work/r.db;'
CONFIG
createdb -h "$ZOLK_PG_SOCKET" -p "$ZOLK_PG_PORT" -U postgres zolkbench
PGPASSWORD=$ZOLK_PG_PASSWORD psql -X -q -h 127.0.0.1 -p "$ZOLK_PG_PORT" -U postgres -d zolkbench -c \
  "create table r (i int4, t varchar(40)); insert into r select i, 'row text ' || i from generate_series(0, $rows - 1) i;"
sqlite3 "$work/r.db" "create table r (i integer, t varchar(40));
  with recursive n(i) as (select 0 union all select i + 1 from n where i < $rows - 1)
  insert into r select i, 'row text ' || i from n;"

source bench/tools/rows_rate.sh
run() { seconds bash -c "cd '$work' && ./zolkcgi -e \"run('$1', '$2', $3)\" odbc_select.js"; }
# One run of each first: the row count it prints must be the whole table.
for check in "sqlserver libodbc.so.2 sqliteodbc" "sqlserver libodbc.so.2 psqlodbc"; do
  set -- $check
  out=$(cd "$work" && ./zolkcgi -e "run('$1', '$2', $3)" odbc_select.js)
  [ "$out" = "(L) $rows" ] || { echo "unexpected output: $out"; exit 1; }
done

sqlite_native=$(run sqlite libsqlite3.so.0 sqlite)
sqlite_odbc=$(run sqlserver libodbc.so.2 sqliteodbc)
pgsql_native=$(run pgsql libpq.so.5 pgsql)
pgsql_odbc=$(run sqlserver libodbc.so.2 psqlodbc)

echo "| select of $rows rows (integer, varchar) | native rows/s | ODBC rows/s | ODBC time / native time |"
echo "|---|---|---|---|"
printf '| SQLite / SQLite ODBC | %s | %s | %.2f |\n' "$(rate "$sqlite_native")" "$(rate "$sqlite_odbc")" \
  "$(echo "$sqlite_odbc / $sqlite_native" | bc -l)"
printf '| PostgreSQL / psqlODBC | %s | %s | %.2f |\n' "$(rate "$pgsql_native")" "$(rate "$pgsql_odbc")" \
  "$(echo "$pgsql_odbc / $pgsql_native" | bc -l)"
