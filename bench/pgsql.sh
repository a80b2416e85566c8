#!/usr/bin/env bash
# Rows per second of select and of execute with bind rows on PostgreSQL,
# beside the same query and inserts through psql on the same server (the
# test server of scripts/pg_test_server.sh, started when none is given);
# one run each (compare the ratio, not the times of different runs).
#
# usage: bash bench/pgsql.sh [PROGRAM]     (default build/release/zolkcgi)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZOLK_PG_PORT:-}" ]; then exec bash scripts/pg_test_server.sh bash "$PWD/bench/pgsql.sh" "$@"; fi
program=$(realpath "${1:-build/release/zolkcgi}")
rows=100000
work=$(mktemp -d /tmp/zolkpgbench.XXXXXX)
trap 'rm -rf "$work"; dropdb --force -h "$ZOLK_PG_SOCKET" -p "$ZOLK_PG_PORT" -U postgres zolkbench 2>/dev/null || true' EXIT
cp "$program" "$work/zolkcgi"
cp bench/pgsql/*.js "$work/"
cat > "$work/ZOLK.config" <<CONFIG
MODULE_DIR=$work
VAR='pgsql_library':'libpq.so.5'
VAR='bench_server':'host=127.0.0.1;port=$ZOLK_PG_PORT;db=zolkbench;user=postgres;pwd=$ZOLK_PG_PASSWORD'
CONFIG
createdb -h "$ZOLK_PG_SOCKET" -p "$ZOLK_PG_PORT" -U postgres zolkbench
export PGPASSWORD=$ZOLK_PG_PASSWORD
pg() { psql -X -q -h 127.0.0.1 -p "$ZOLK_PG_PORT" -U postgres -d zolkbench "$@"; }
pg -c "create table r (i int4, t text); create table w (i int4, t text);
  insert into r select i, 'row text ' || i from generate_series(0, $rows - 1) i;"
# psql's inserts: one transaction of single-row statements.
{ echo "begin;"; for ((i = 0; i < rows; i++)); do echo "insert into w values ($i, 'row text $i');"; done
  echo "commit;"; } > "$work/inserts.sql"

source bench/tools/rows_rate.sh

host_select=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' pgsql_select.js")
psql_select=$(seconds pg -A -t -c "select i, t from r")
host_insert=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' pgsql_insert.js")
pg -c "delete from w"
psql_insert=$(seconds pg -f "$work/inserts.sql")

echo "| workload ($rows rows) | zolkcgi rows/s | psql rows/s | psql time / zolkcgi time |"
echo "|---|---|---|---|"
printf '| select (int4, text) | %s | %s | %.2f |\n' "$(rate "$host_select")" "$(rate "$psql_select")" \
  "$(echo "$psql_select / $host_select" | bc -l)"
printf '| execute, bind rows, one transaction | %s | %s | %.2f |\n' "$(rate "$host_insert")" \
  "$(rate "$psql_insert")" "$(echo "$psql_insert / $host_insert" | bc -l)"
