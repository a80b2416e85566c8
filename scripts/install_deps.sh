#!/usr/bin/env bash
# Installs the packages the build and the tests need (Debian 12), only when missing.
set -euo pipefail

# lighttpd, curl and python3: the test that runs the program under a web
# server (python3 also runs scripts/zolk_request.py and the test debugging client).
# libsqlite3-0: the SQLite library scripts load; sqlite3: the CLI the tests
# inspect database files with; libsqlite3-dev: the stand-in OCI client
# library of the tests is built on it. postgresql (server 15, psql,
# createdb): the test server that scripts/pg_test_server.sh starts; libpq5:
# the client library scripts load. redis-server and redis-tools (redis-cli,
# redis-benchmark): the test server of tests/servers/with_redis.sh and its
# client; libhiredis0.14: the Redis client library scripts load;
# libhiredis-dev: its header, which a unit test checks the reply layout
# against. libmongoc and libbson: the MongoDB libraries scripts load (the
# -dev packages give the build libbson's headers and the test server's smoke
# check its client). unixodbc (libodbc.so.2, the driver manager scripts
# load) and unixodbc-dev, with the ODBC drivers of the tests: libsqliteodbc
# (SQLite3) and odbc-postgresql (psqlODBC, PostgreSQL Unicode).
packages=(cmake g++ make libgtest-dev pkg-config libssl-dev lighttpd curl python3 libsqlite3-0 sqlite3
          libsqlite3-dev postgresql libpq5 redis-server redis-tools libhiredis0.14 libhiredis-dev
          libmongoc-1.0-0 libbson-1.0-0 libmongoc-dev libbson-dev unixodbc unixodbc-dev libsqliteodbc
          odbc-postgresql)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The MongoDB test server's two npm packages (pinned by its package-lock.json).
server_dir=$(cd "$(dirname "$0")/../tests/mongo-server" && pwd)
if [ ! -d "$server_dir/node_modules" ] && command -v npm > /dev/null; then
  (cd "$server_dir" && npm ci --no-audit --no-fund)
fi
