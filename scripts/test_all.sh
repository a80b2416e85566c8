#!/usr/bin/env bash
# Builds the project twice (plain, and with AddressSanitizer + UBSan) and runs
# the whole test suite on both builds. Every option is set explicitly, so a
# build folder configured otherwise before (without tests, say) is brought
# back to the full suite; a build that finds no tests fails. The last line
# is the total of both builds: "N passed, M failed" (skipped tests are
# neither, and are counted in the line before it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh

# The PostgreSQL cases need the test server: the suite runs beside one made
# for this run, stopped when the run ends.
if [ -z "${ZOLK_PG_PORT:-}" ]; then
  exec bash scripts/pg_test_server.sh bash "$PWD/scripts/test_all.sh" "$@"
fi

jobs=${JOBS:-$(nproc)}
passed=0
failed=0
skipped=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Adds one ctest run's counts (its log, its exit status) to the totals. A
# run without ctest's summary line (no tests found), or one that failed with
# no failing test to show for it, counts as one failure.
count_results() {
  local status=$1 line failed_here total skipped_here
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  failed_here=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<< "$line")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$line")
  # Skipped tests are in ctest's total but did not pass.
  skipped_here=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log" || true)
  skipped=$((skipped + skipped_here))
  passed=$((passed + total - failed_here - skipped_here))
  failed=$((failed + failed_here))
  if [ "$status" -ne 0 ] && [ "$failed_here" -eq 0 ]; then failed=$((failed + 1)); fi
}

build_and_test() {
  local dir=$1 status=0
  shift
  cmake -S . -B "$dir" -DZOLK_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs") 2>&1 | tee "$log" || status=$?
  count_results "$status"
}

# Both builds treat compiler warnings as errors; the plain one is the Release
# build users make, whose optimiser finds warnings the other types miss.
build_and_test build/release -DCMAKE_BUILD_TYPE=Release -DZOLK_SANITIZE=OFF -DZOLK_WERROR=ON

# The store keeps what it took until the process ends, by design: no leak
# checking; any other sanitizer report fails the run.
# The ODBC cases find their drivers in the ini of tests/odbc.
export ODBCSYSINI="$PWD/tests/odbc"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DZOLK_SANITIZE=ON -DZOLK_WERROR=ON

if [ "$skipped" -gt 0 ]; then echo "$skipped skipped (see above)"; fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
