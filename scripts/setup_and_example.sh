#!/usr/bin/env bash
# Installs what is needed, builds the programs (without the tests, in a
# folder of its own: build/example), runs an example script in command-line
# mode and the guest-book example as a CGI request on an SQLite file.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
cmake -S . -B build/example -DCMAKE_BUILD_TYPE=Release -DZOLK_TESTS=OFF -DZOLK_SANITIZE=OFF >/dev/null
cmake --build build/example -j"${JOBS:-$(nproc)}"
# The program reads ZOLK.config from its own folder; module names are
# relative to MODULE_DIR. The VAR lines are globals of every run: the SQLite
# library the scripts load and the guest book's database file.
cat > build/example/ZOLK.config <<CONFIG
MODULE_DIR=$(pwd)/examples/
VAR='sqlite_library':'libsqlite3.so.0'
VAR='guestbook_file':'$(pwd)/build/example/guestbook.db'
CONFIG
./build/example/zolkcgi -e 'main()' hello.js

# A CGI request as a web server passes it: the TOP statement main(), the
# module guestbook.js and the string global note = "hello".
rm -f build/example/guestbook.db
body='P16main()M11215212guestbook.jsS1121314note15hello'
printf '%s' "$body" | CONTENT_LENGTH=${#body} REQUEST_METHOD=POST ./build/example/zolkcgi
echo
