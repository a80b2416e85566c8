#!/usr/bin/env bash
# Runs every workload once on our program and compares its output with the
# expected result (no timing): a workload that breaks fails.
#
# usage: bash bench/check.sh /path/to/zolkcgi [workload ...]
set -u
program=$(realpath "${1:?usage: check.sh /path/to/zolkcgi [workload ...]}") || exit 1
shift
cd "$(dirname "$0")"
HERE=$(pwd)
workloads=${*:-"empty request loop loop_global loop_int strcat array hash regex request_cgi empty_cgi"}
export TZ=UTC  # the request handler prints calendar dates

work=$(mktemp -d /tmp/zolkcheck.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/zolkcgi"
printf 'MODULE_DIR=%s/js\n' "$HERE" > "$work/ZOLK.config"

failed=0
for w in $workloads; do
  if [ -f "cgi/$w.body" ]; then
    expected=expected/$w.out
    CONTENT_LENGTH=$(wc -c < "cgi/$w.body") "$work/zolkcgi" < "cgi/$w.body" > "$work/out" 2> "$work/err"
  else
    expected=expected/$w.host
    (cd "$work" && ./zolkcgi -e 'main()' "$w.js" > "$work/out" 2> "$work/err")
  fi
  status=$?
  if [ "$status" -eq 0 ] && cmp -s "$work/out" "$expected"; then
    echo "ok   $w"
  else
    echo "FAIL $w (exit status $status)"; head -c 400 "$work/out"; echo; head -c 400 "$work/err"
    failed=$((failed + 1))
  fi
done
exit $((failed > 0))
