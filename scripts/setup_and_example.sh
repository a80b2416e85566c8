#!/usr/bin/env bash
# Installs what is needed, builds the programs (without the tests, in a
# folder of its own: build/example) and runs an example script in
# command-line mode.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
cmake -S . -B build/example -DCMAKE_BUILD_TYPE=Release -DZOLK_TESTS=OFF -DZOLK_SANITIZE=OFF >/dev/null
cmake --build build/example -j"${JOBS:-$(nproc)}"
# The program reads ZOLK.config from its own folder; module names are
# relative to MODULE_DIR.
printf 'MODULE_DIR=%s/examples/\n' "$(pwd)" > build/example/ZOLK.config
./build/example/zolkcgi -e 'main()' hello.js
