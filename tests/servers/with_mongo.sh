#!/usr/bin/env bash
# Runs one test beside its own MongoDB test server (tests/mongo-server/) on
# a free 127.0.0.1 port, stopped by its PID when the test ends.
#
# usage: with_mongo.sh COMMAND [ARGS...]
#
# The test sees MONGO_PORT (the server's port), MONGO_LOG (the file the
# server appends each command it receives to) and MONGO_CLIENT (the path of
# client.mjs, which sends the server one command: node "$MONGO_CLIENT"
# "$MONGO_PORT" '{"ping": 1}'). Without node or libmongoc /
# libbson the test is skipped (exit 77), unless CI is set: then it fails.
set -u
here=$(cd "$(dirname "$0")" && pwd)
server_dir=$here/../mongo-server

missing() {
  if [ -n "${CI:-}" ]; then echo "MongoDB test needs $1" >&2; exit 1; fi
  echo "skipped: no $1" >&2
  exit 77
}
command -v node > /dev/null || missing node
for lib in libmongoc-1.0.so.0 libbson-1.0.so.0; do
  ldconfig -p 2> /dev/null | grep -q "$lib" || missing "$lib"
done
[ -d "$server_dir/node_modules" ] || missing "tests/mongo-server/node_modules (npm ci)"

work=$(mktemp -d /tmp/zolkmongo.XXXXXX) || exit 1
pid=
stop() {
  if [ -n "$pid" ]; then kill "$pid" 2> /dev/null; wait "$pid" 2> /dev/null; fi
  rm -rf "$work"
}
trap stop EXIT
node "$server_dir/server.mjs" --port 0 --replset --log "$work/commands.log" > "$work/server.out" 2>&1 &
pid=$!
port=
for _ in $(seq 200); do
  port=$(awk '/^LISTENING / {print $2; exit}' "$work/server.out")
  [ -n "$port" ] && break
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "the MongoDB test server did not start:" >&2
  cat "$work/server.out" >&2
  exit 1
fi
touch "$work/commands.log"
export MONGO_PORT=$port MONGO_LOG=$work/commands.log MONGO_CLIENT=$server_dir/client.mjs
"$@"
