#!/usr/bin/env bash
# Builds tools/bench_timer.c into build/bench-tools/ when it is missing or older than its
# source, and prints its path. A bench tool, not part of the product.
#
# usage: TIMER=$(bash tools/build_timer.sh)
set -eu
cd "$(dirname "$0")"
out=../../build/bench-tools
mkdir -p "$out"
if [ ! -x "$out/bench_timer" ] || [ bench_timer.c -nt "$out/bench_timer" ]; then
  cc -std=c11 -O2 -static -Wall -Wextra -Werror -o "$out/bench_timer" bench_timer.c -lm >&2
fi
realpath "$out/bench_timer"
