#!/usr/bin/env bash
# Builds a Release binary, then times every workload on it and on the peer
# engines installed from Debian (node, node --jitless, duk, mujs), checks that
# all print the same result, and writes results/table.md (median times with
# the ratio to the fastest interpreter peer, and peak RSS) and
# results/scale.md (each compute workload at 1x, 2x and 4x its size).
#
# usage: bash bench/run.sh [outdir]        (default bench/results)
set -eu
cd "$(dirname "$0")"
HERE=$(pwd)
OUT=${1:-$HERE/results}
mkdir -p "$OUT"

missing=()
for p in hyperfine duktape mujs time; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S .. -B ../build/bench -DCMAKE_BUILD_TYPE=Release -DZOLK_TESTS=OFF >/dev/null
cmake --build ../build/bench -j"$(nproc)" --target zolkcgi >/dev/null
BIN=$(realpath ../build/bench/zolkcgi)

bash check.sh "$BIN"
SKIP=${SKIP:-"duk:strcat mujs:strcat"} ZOLKCGI=$BIN bash run-peers.sh "$OUT"
bash scale.sh "$BIN" | tee "$OUT/scale.md"
