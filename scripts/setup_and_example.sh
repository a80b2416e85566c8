#!/usr/bin/env bash
# Installs what is needed, builds the programs and runs an example script in
# command-line mode.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZOLK_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
# The program reads ZOLK.config from its own folder; module names are
# relative to MODULE_DIR.
printf 'MODULE_DIR=%s/examples/\n' "$(pwd)" > build/release/ZOLK.config
./build/release/zolkcgi -e 'main()' hello.js
