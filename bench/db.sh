#!/usr/bin/env bash
# MongoDB through zolkcgi beside plain libmongoc C programs doing the same on
# the same server (its own MongoDB test server on a free port, stopped by
# its PID): finds per second of mongo_find of one document by key, then the
# seconds of mongo_insert of 10,000 documents in one call and of
# mongo_update_many over them, a pure $set (one update on the server) and an
# $inc (each document read and written back by _id). One run each, process
# start-up included (compare the ratio, not the times of different runs).
#
# usage: bash bench/db.sh [PROGRAM]     (default build/release/zolkcgi)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/zolkcgi}")
exec bash tests/servers/with_mongo.sh bash -c '
  set -euo pipefail
  program=$1
  finds=5000
  writes=10000
  work=$(mktemp -d /tmp/zolkmongobench.XXXXXX)
  trap "rm -rf \"$work\"" EXIT
  cp "$program" "$work/zolkcgi"
  cp bench/mongo/mongo_find_one.js bench/mongo/mongo_write_many.js "$work/"
  cat > "$work/ZOLK.config" <<CONFIG
MODULE_DIR=$work
VAR='"'"'mongo_library'"'"':'"'"'libmongoc-1.0.so.0;libbson-1.0.so.0'"'"'
VAR='"'"'mongo_uri'"'"':'"'"'mongodb://127.0.0.1:$MONGO_PORT/bench?directConnection=true'"'"'
VAR='"'"'find_count'"'"':$finds
VAR='"'"'write_count'"'"':$writes
CONFIG
  docs=$(seq 0 999 | awk "{printf \"%s{\\\"_id\\\": %d, \\\"code\\\": %d}\", (NR > 1 ? \",\" : \"\"), \$1, \$1}")
  node "$MONGO_CLIENT" "$MONGO_PORT" "{\"insert\": \"items\", \"\$db\": \"bench\", \"documents\": [$docs]}" > /dev/null
  flags=$(pkg-config --cflags --libs libmongoc-1.0)
  cc -O2 -o "$work/find_one" bench/mongo/find_one.c $flags
  cc -O2 -o "$work/write_many" bench/mongo/write_many.c $flags
  seconds() { local start end; start=$(date +%s.%N); "$@" > "$work/out"; end=$(date +%s.%N); echo "$end - $start" | bc -l; }
  rate() { printf "%.0f" "$(echo "$finds / $1" | bc -l)"; }
  host() { seconds bash -c "cd \"$work\" && ./zolkcgi -e \"$1\" $2"; }
  same() { [ "$1" = "$(cat "$work/out")" ] || { echo "results differ: $1, $(cat "$work/out")" >&2; exit 1; }; }
  found=$(host "main()" mongo_find_one.js)
  found_total=$(tr -dc 0-9 < "$work/out")
  plain=$(seconds "$work/find_one" "$MONGO_PORT" "$finds")
  same "$found_total"
  echo "| workload ($finds finds) | zolkcgi finds/s | libmongoc C loop finds/s | C time / zolkcgi time |"
  echo "|---|---|---|---|"
  printf "| mongo_find, one document by key | %s | %s | %.2f |\n" "$(rate "$found")" "$(rate "$plain")" \
    "$(echo "$plain / $found" | bc -l)"
  echo
  echo "| workload ($writes documents) | zolkcgi s | libmongoc C s | C time / zolkcgi time |"
  echo "|---|---|---|---|"
  row() { # label, zolkcgi top call, C arguments
    local label=$1 zolk count c
    zolk=$(host "$2" mongo_write_many.js)
    count=$(tr -dc 0-9 < "$work/out")
    [ "$count" = "$writes" ] || { echo "$label: $count documents, not $writes" >&2; exit 1; }
    shift 2
    c=$(seconds "$work/write_many" "$MONGO_PORT" "$@")
    same "$count"
    printf "| %s | %.3f | %.3f | %.2f |\n" "$label" "$zolk" "$c" "$(echo "$c / $zolk" | bc -l)"
  }
  row "mongo_insert, one call" "insert_all()" insert "$writes"
  row "mongo_update_many class 1 (\$set, one update)" "set_all()" set
  row "mongo_update_many class 2 (\$inc, read and written back by _id)" "inc_all()" inc
' bench "$program"
