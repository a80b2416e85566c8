#!/usr/bin/env bash
# Runs one command beside its own Redis server: redis-server on a free
# 127.0.0.1 port, in a folder of its own, no persistence; REDIS_PORT names
# the port to the command. The server is stopped by its PID afterwards.
#
# usage: with_redis.sh COMMAND [ARGUMENT...]
#
# Without redis-server the test is skipped (77), unless CI is set: then it
# fails.
set -u

if ! command -v redis-server >/dev/null || ! command -v redis-cli >/dev/null; then
  echo "redis-server or redis-cli not installed"
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 77
fi

dir=$(mktemp -d /tmp/zolkredis.XXXXXX) || exit 1
pid=
stop() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap stop EXIT

# A port is free when the server started on it answers from its own folder
# (a server of another test on the same port answers too); another test may
# take the port first, so a few ports are tried.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + RANDOM % 40000))
  redis-server --bind 127.0.0.1 --port "$port" --save '' --appendonly no --dir "$dir" \
    --daemonize no > "$dir/server.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    if [ "$(redis-cli -p "$port" config get dir 2>/dev/null | sed -n 2p)" = "$dir" ]; then break 2; fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
done
if [ -z "$pid" ]; then
  echo "redis-server did not start"; cat "$dir/server.log"
  exit 1
fi

export REDIS_PORT=$port
"$@"
