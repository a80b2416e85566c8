#!/usr/bin/env bash
# Rows per second of select and of execute with bind rows on an SQLite file,
# beside the same query and inserts through the sqlite3 CLI on the same
# file; one run each (compare the ratio, not the times of different runs).
# Last, select through the OCI driver on the tests' stand-in client library
# (itself on SQLite) beside the SQLite driver: the OCI driver's own cost.
#
# usage: bash bench/sqlite.sh [PROGRAM]     (default build/release/zolkcgi)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/zolkcgi}
standin=$(cd "$(dirname "$program")" && pwd)/tests/liboci_standin.so
rows=100000
work=$(mktemp -d /tmp/zolksqlite.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/zolkcgi"
cp bench/sqlite/*.js "$work/"
cat > "$work/ZOLK.config" <<CONFIG
MODULE_DIR=$work
VAR='sqlite_library':'libsqlite3.so.0'
VAR='bench_file':'$work/bench.db'
VAR='oci_library':'$standin'
VAR='oci_login':'db=$work/bench.db;user=app;pwd=tiger'
CONFIG
sqlite3 "$work/bench.db" "create table r (i integer, t text); create table w (i integer, t text);
  with recursive n(i) as (select 0 union all select i + 1 from n where i < $rows - 1)
  insert into r select i, 'row text ' || i from n;
  create table standin_users (name text, password text);
  insert into standin_users values ('app', 'tiger');
  create table nls_database_parameters (parameter text, value text);
  insert into nls_database_parameters values ('NLS_CHARACTERSET', 'UTF8');"
# The CLI's inserts: one transaction of prepared-statement rows, as the host does.
{ echo "begin;"; for ((i = 0; i < rows; i++)); do echo "insert into w values ($i, 'row text $i');"; done
  echo "commit;"; } > "$work/inserts.sql"

source bench/tools/rows_rate.sh

host_select=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' sqlite_select.js")
cli_select=$(seconds sqlite3 "$work/bench.db" "select i, t from r")
host_insert=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' sqlite_insert.js")
sqlite3 "$work/bench.db" "delete from w"
cli_insert=$(seconds bash -c "sqlite3 '$work/bench.db' < '$work/inserts.sql'")

echo "| workload ($rows rows) | zolkcgi rows/s | sqlite3 CLI rows/s | CLI time / zolkcgi time |"
echo "|---|---|---|---|"
printf '| select (integer, text) | %s | %s | %.2f |\n' "$(rate "$host_select")" "$(rate "$cli_select")" \
  "$(echo "$cli_select / $host_select" | bc -l)"
printf '| execute, bind rows, one transaction | %s | %s | %.2f |\n' "$(rate "$host_insert")" \
  "$(rate "$cli_insert")" "$(echo "$cli_insert / $host_insert" | bc -l)"

# sql_aggregate against select of the rows it folds and the same GROUP BY in
# the CLI; selectToFront against select of the same rows.
host_aggregate=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' sqlite_aggregate.js")
host_aggregate_rows=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' sqlite_aggregate_select.js")
cli_group_by=$(seconds sqlite3 "$work/bench.db" "select i / 100, sum(i), count(*) from r group by i / 100")
host_to_front=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' sqlite_to_front.js")
printf '| sql_aggregate, 1000 keys of sorted rows | %s | %s (GROUP BY) | %.2f |\n' "$(rate "$host_aggregate")" \
  "$(rate "$cli_group_by")" "$(echo "$cli_group_by / $host_aggregate" | bc -l)"
printf '| select of the same rows | %s | | sql_aggregate time / select time: %.2f |\n' \
  "$(rate "$host_aggregate_rows")" "$(echo "$host_aggregate / $host_aggregate_rows" | bc -l)"
printf '| selectToFront (integer, text) | %s | | selectToFront time / select time: %.2f |\n' \
  "$(rate "$host_to_front")" "$(echo "$host_to_front / $host_select" | bc -l)"
host_oci=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' oci_select.js")
printf '| select through OCI on the stand-in | %s | | OCI time / SQLite select time: %.2f |\n' \
  "$(rate "$host_oci")" "$(echo "$host_oci / $host_select" | bc -l)"
