#!/usr/bin/env bash
# Rows per second of select through the OCI driver on the tests' stand-in
# client library (itself on SQLite), beside the native SQLite driver on the
# same file; one run each (compare the ratio, not the times of different
# runs). The difference is the OCI driver's and the stand-in's own cost.
#
# usage: bash bench/oci.sh [PROGRAM]     (default build/release/zolkcgi; the
#        stand-in is PROGRAM's folder/tests/liboci_standin.so)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/zolkcgi}
standin=$(cd "$(dirname "$program")" && pwd)/tests/liboci_standin.so
rows=100000
work=$(mktemp -d /tmp/zolkoci.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/zolkcgi"
cp bench/oci/*.js bench/sqlite/sqlite_select.js "$work/"
cat > "$work/ZOLK.config" <<CONFIG
MODULE_DIR=$work
VAR='sqlite_library':'libsqlite3.so.0'
VAR='bench_file':'$work/bench.db'
VAR='oci_library':'$standin'
VAR='oci_login':'db=$work/bench.db;user=app;pwd=tiger'
CONFIG
sqlite3 "$work/bench.db" "create table standin_users (name text, password text);
  insert into standin_users values ('app', 'tiger');
  create table nls_database_parameters (parameter text, value text);
  insert into nls_database_parameters values ('NLS_CHARACTERSET', 'UTF8');
  create table r (i integer, t varchar2(40));
  with recursive n(i) as (select 0 union all select i + 1 from n where i < $rows - 1)
  insert into r select i, 'row text ' || i from n;"

seconds() { # command... -> elapsed seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
rate() { printf '%.0f' "$(echo "$rows / $1" | bc -l)"; }

sqlite_select=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' sqlite_select.js")
oci_select=$(seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' oci_select.js")

echo "| workload ($rows rows) | OCI stand-in rows/s | SQLite driver rows/s | OCI time / SQLite time |"
echo "|---|---|---|---|"
printf '| select (integer, text) | %s | %s | %.2f |\n' "$(rate "$oci_select")" "$(rate "$sqlite_select")" \
  "$(echo "$oci_select / $sqlite_select" | bc -l)"
