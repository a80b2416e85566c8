#!/usr/bin/env bash
# Finds per second of mongo_find of one document by key through zolkcgi,
# beside a plain libmongoc C loop doing the same finds on the same server
# (its own MongoDB test server on a free port, stopped by its PID); one run
# each (compare the ratio, not the times of different runs).
#
# usage: bash bench/db.sh [PROGRAM]     (default build/release/zolkcgi)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/zolkcgi}")
exec bash tests/servers/with_mongo.sh bash -c '
  set -euo pipefail
  program=$1
  finds=5000
  work=$(mktemp -d /tmp/zolkmongobench.XXXXXX)
  trap "rm -rf \"$work\"" EXIT
  cp "$program" "$work/zolkcgi"
  cp bench/mongo/mongo_find_one.js "$work/"
  cat > "$work/ZOLK.config" <<CONFIG
MODULE_DIR=$work
VAR='"'"'mongo_library'"'"':'"'"'libmongoc-1.0.so.0;libbson-1.0.so.0'"'"'
VAR='"'"'mongo_uri'"'"':'"'"'mongodb://127.0.0.1:$MONGO_PORT/bench?directConnection=true'"'"'
VAR='"'"'find_count'"'"':$finds
CONFIG
  docs=$(seq 0 999 | awk "{printf \"%s{\\\"_id\\\": %d, \\\"code\\\": %d}\", (NR > 1 ? \",\" : \"\"), \$1, \$1}")
  node "$MONGO_CLIENT" "$MONGO_PORT" "{\"insert\": \"items\", \"\$db\": \"bench\", \"documents\": [$docs]}" > /dev/null
  cc -O2 -o "$work/find_one" bench/mongo/find_one.c $(pkg-config --cflags --libs libmongoc-1.0)
  seconds() { local start end; start=$(date +%s.%N); "$@" > "$work/out"; end=$(date +%s.%N); echo "$end - $start" | bc -l; }
  rate() { printf "%.0f" "$(echo "$finds / $1" | bc -l)"; }
  host=$(seconds bash -c "cd \"$work\" && ./zolkcgi -e \"main()\" mongo_find_one.js")
  host_total=$(tr -dc 0-9 < "$work/out")
  plain=$(seconds "$work/find_one" "$MONGO_PORT" "$finds")
  [ "$host_total" = "$(cat "$work/out")" ] || { echo "results differ: $host_total, $(cat "$work/out")" >&2; exit 1; }
  echo "| workload ($finds finds) | zolkcgi finds/s | libmongoc C loop finds/s | C time / zolkcgi time |"
  echo "|---|---|---|---|"
  printf "| mongo_find, one document by key | %s | %s | %.2f |\n" "$(rate "$host")" "$(rate "$plain")" \
    "$(echo "$plain / $host" | bc -l)"
' bench "$program"
