#!/usr/bin/env bash
# Runs a command beside a PostgreSQL server made for the run:
#
#   pg_test_server.sh COMMAND [ARG...]
#
# The cluster lives in a temp folder (initdb, UTF8): password logins
# (scram-sha-256) over TCP with a password made for this run, trust on the
# Unix socket in the same folder. The server listens on 127.0.0.1 at a free
# port, fsync off. The command sees ZOLK_PG_PORT, ZOLK_PG_PASSWORD and
# ZOLK_PG_SOCKET (the socket folder, for createdb and psql); its exit status
# is the script's. The server is stopped by its postmaster's PID when the
# script exits, also after a failure. Run as root, the server runs as the
# user postgres.
set -euo pipefail

pg_bin=/usr/lib/postgresql/15/bin
[ -x "$pg_bin/initdb" ] || pg_bin=$(dirname "$(command -v initdb || command -v pg_ctl)")

work=$(mktemp -d /tmp/zolkpg.XXXXXX)
postmaster_pid=""
stop_server() {
  # A start that failed part-way may still have left a postmaster.
  if [ -z "$postmaster_pid" ] && [ -f "$work/data/postmaster.pid" ]; then
    postmaster_pid=$(head -n 1 "$work/data/postmaster.pid")
  fi
  if [ -n "$postmaster_pid" ] && kill -0 "$postmaster_pid" 2>/dev/null; then
    kill -INT "$postmaster_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$postmaster_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$work"
}
trap stop_server EXIT

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
[ "$(id -u)" -eq 0 ] && chown postgres "$work"
chmod 700 "$work"

password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" > "$work/pwfile"
[ "$(id -u)" -eq 0 ] && chown postgres "$work/pwfile"
as_server_user "$pg_bin/initdb" -D "$work/data" -U postgres -E UTF8 --locale=C \
  --auth-local=trust --auth-host=scram-sha-256 --pwfile="$work/pwfile" >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log" >&2; exit 1; }
rm -f "$work/pwfile"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
as_server_user "$pg_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 \
  -o "-h 127.0.0.1 -p $port -k $work -c fsync=off -c max_connections=200" start >/dev/null ||
  { cat "$work/server.log" >&2; exit 1; }
postmaster_pid=$(head -n 1 "$work/data/postmaster.pid")

export ZOLK_PG_PORT=$port ZOLK_PG_PASSWORD=$password ZOLK_PG_SOCKET=$work
status=0
"$@" || status=$?
exit "$status"
