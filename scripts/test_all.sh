#!/usr/bin/env bash
# Builds the project twice (plain, and with AddressSanitizer + UBSan) and runs
# the whole test suite on both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh

jobs=${JOBS:-$(nproc)}
build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

# Both builds treat compiler warnings as errors; the plain one is the Release
# build users make, whose optimiser finds warnings the other types miss.
build_and_test build/release -DCMAKE_BUILD_TYPE=Release -DZOLK_WERROR=ON

# The store keeps what it took until the process ends, by design: no leak
# checking; any other sanitizer report fails the run.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DZOLK_SANITIZE=ON -DZOLK_WERROR=ON
