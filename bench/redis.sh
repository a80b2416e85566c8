#!/usr/bin/env bash
# Commands per second of redis_command (SET, GET: one round trip each)
# beside redis-benchmark -c 1 -t set,get on the same server, values per
# second of redis_execute pushing 100,000 values, keys per second of
# redis_get over a 10,000-key pattern (10 times; one GET a key, beside the
# same GET figure) and of redis_delete of 100,000 keys of a pattern; one run
# each (compare the ratio, not the times of different runs). The server is
# the test server of tests/servers/with_redis.sh.
#
# usage: bash bench/redis.sh [PROGRAM]     (default build/release/zolkcgi)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${REDIS_PORT:-}" ]; then exec bash tests/servers/with_redis.sh bash "$0" "$@"; fi
program=${1:-build/release/zolkcgi}
rows=100000
work=$(mktemp -d /tmp/zolkredisbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/zolkcgi"
cp bench/redis/*.js "$work/"
cat > "$work/ZOLK.config" <<CONFIG
MODULE_DIR=$work
VAR='redis_library':'libhiredis.so.0.14'
VAR='redis_url':'redis://127.0.0.1/$REDIS_PORT'
CONFIG

source bench/tools/rows_rate.sh
host() { seconds bash -c "cd '$work' && ./zolkcgi -e 'main()' $1"; }

host_set=$(host redis_set.js)
host_get=$(host redis_get.js)
host_rpush=$(host redis_rpush.js)
host redis_keys_seed.js > /dev/null
host_get_pattern=$(host redis_get_pattern.js)
host_delete_pattern=$(host redis_delete_pattern.js)
# redis-benchmark -q prints "SET: 12345.67 requests per second, p50=...".
benchmark=$(redis-benchmark -p "$REDIS_PORT" -c 1 -n "$rows" -t set,get -q 2>/dev/null | tr '\r' '\n')
tool_rate() { echo "$benchmark" | sed -n "s/^$1: \([0-9.]*\) requests per second.*/\1/p" | tail -n 1; }
tool_set=$(tool_rate SET)
tool_get=$(tool_rate GET)

echo "| workload ($rows) | zolkcgi per s | redis-benchmark -c 1 per s | zolkcgi / redis-benchmark |"
echo "|---|---|---|---|"
compare_row() { # label, zolkcgi seconds, redis-benchmark rate
  local host_rate
  host_rate=$(rate "$2")
  printf '| %s | %s | %.0f | %.2f |\n' "$1" "$host_rate" "$3" "$(echo "$host_rate / $3" | bc -l)"
}
compare_row "redis_command SET" "$host_set" "$tool_set"
compare_row "redis_command GET" "$host_get" "$tool_get"
compare_row "redis_get pattern, keys (beside GET)" "$host_get_pattern" "$tool_get"
printf '| redis_execute RPUSH, values | %s | | |\n' "$(rate "$host_rpush")"
printf '| redis_delete pattern, keys | %s | | |\n' "$(rate "$host_delete_pattern")"
