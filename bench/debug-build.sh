#!/usr/bin/env bash
# The debugging build with no client beside the production build, on the
# loop workloads: what the debugger's hooks cost when nobody debugs. Prints a
# Markdown table of median wall times and the ratio debug/plain.
#
# usage: bash debug-build.sh path/to/zolkcgi path/to/zolkcgi_debug
# environment: W="loop loop_global loop_int" (default), RUNS=n (default 10)
# needs: hyperfine, python3
set -eu
cd "$(dirname "$0")"
HERE=$(pwd)
plain=$1
debug=$2
W=${W:-"loop loop_global loop_int"}
RUNS=${RUNS:-10}
ZD=$(mktemp -d /tmp/zolkbench.XXXXXX)
trap 'rm -rf "$ZD"' EXIT
cp "$plain" "$ZD/zolkcgi"
cp "$debug" "$ZD/zolkcgi_debug"
printf 'MODULE_DIR=%s\n' "$HERE/js" > "$ZD/ZOLK.config"

echo "| workload | zolkcgi (ms) | zolkcgi_debug, no client (ms) | debug / plain |"
echo "|---|---|---|---|"
for w in $W; do
  json="$ZD/$w.json"
  (cd "$ZD" && hyperfine -N -w 1 -r "$RUNS" --export-json "$json" \
     "./zolkcgi -e main() $w.js" "./zolkcgi_debug -e main() $w.js" >/dev/null)
  python3 - "$json" "$w" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
p, d = (r["median"] * 1000 for r in runs)
print("| %s | %.1f | %.1f | %.2f |" % (sys.argv[2], p, d, d / p))
PY
done
