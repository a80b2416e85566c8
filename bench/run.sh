#!/usr/bin/env bash
# Builds a Release binary and the image builder, then times every workload on it and on the
# peer engines installed from Debian (node, node --jitless, duk, mujs) with tools/bench_timer,
# checks that all print the same result, and writes results/table.md (median times with the
# ratio to the fastest interpreter peer, peak RSS, and the spread of the start-up-sized rows;
# the CGI request also from the module's compressed image) and results/scale.md (each compute
# workload at 1x, 2x and 4x its size). The two files hold the README's Performance tables.
#
# usage: bash bench/run.sh [outdir]        (default bench/results; JOBS=n build jobs, default 4)
set -eu
cd "$(dirname "$0")"
HERE=$(pwd)
OUT=${1:-$HERE/results}
mkdir -p "$OUT"

missing=()
for p in duktape mujs time; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# the image builder is a test program: the tests are configured (GoogleTest), only the two
# programs are built
cmake -S .. -B ../build/bench -DCMAKE_BUILD_TYPE=Release -DZOLK_TESTS=ON >/dev/null
cmake --build ../build/bench -j"${JOBS:-4}" --target zolkcgi zolk_image_builder >/dev/null
BIN=$(realpath ../build/bench/zolkcgi)
BUILDER=$(realpath ../build/bench/tests/zolk_image_builder)

bash check.sh "$BIN"
SKIP=${SKIP:-"duk:strcat mujs:strcat"} ZOLKCGI=$BIN BUILDER=$BUILDER bash run-peers.sh "$OUT"
bash scale.sh "$BIN" > "$OUT/scale.md"
echo; cat "$OUT/scale.md"
