#!/usr/bin/env bash
# Times the compute workloads at 1x, 2x and 4x their size on our program and
# prints a Markdown table of median wall times with the growth ratios: a
# ratio near 2 is linear growth, well above 2 a cost that grows faster than
# the work (the array workload sorts, so it may go a little past 2).
#
# The scaled copies are made in a temporary folder by multiplying the size
# constants of each workload (a last index n - 1 becomes f * n - 1). Each size
# is run once and checked, then the three sizes are timed by tools/bench_timer,
# interleaved run by run, after one warm-up run each.
#
# usage: bash bench/scale.sh /path/to/zolkcgi [workload ...]
#        RUNS=5 (runs per size; the median is shown)
set -u
program=$(realpath "${1:?usage: scale.sh /path/to/zolkcgi [workload ...]}") || exit 1
shift
cd "$(dirname "$0")"
HERE=$(pwd)
workloads=${*:-"strcat hash array loop regex"}
runs=${RUNS:-5}

# Size constants per workload: "n" scales to f * n, "n-" (a last index n) to
# f * (n + 1) - 1.
constants() {
  case $1 in
    strcat) echo "100000 500000" ;;
    hash) echo "100000 99999-" ;;
    array) echo "200000 100000 199999-" ;;
    loop | loop_global | loop_int) echo "5000000" ;;
    regex) echo "1000000" ;;
    *) return 1 ;;
  esac
}

TIMER=$(bash tools/build_timer.sh) || exit 1
work=$(mktemp -d /tmp/zolkscale.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
export TZ=UTC

# scaled WORKLOAD FACTOR: writes the scaled copy into its own folder.
scaled() {
  local w=$1 f=$2 dir=$work/x$2
  mkdir -p "$dir"
  [ -f "$dir/zolkcgi" ] || cp "$program" "$dir/zolkcgi"
  printf 'MODULE_DIR=%s\n' "$dir" > "$dir/ZOLK.config"
  FACTOR=$f SIZES="$(constants "$w")" perl -pe '
    BEGIN {
      for my $c (split " ", $ENV{SIZES}) {
        if ($c =~ /^(\d+)-$/) { $map{$1} = $ENV{FACTOR} * ($1 + 1) - 1 }
        else { $map{$c} = $ENV{FACTOR} * $c }
      }
    }
    s/\b(\d+)\b/exists $map{$1} ? $map{$1} : $1/ge;
  ' "$HERE/js/$w.js" > "$dir/$w.js"
}

# seconds WORKLOAD: the median wall times of the 1x, 2x and 4x runs, one line
# each ("fail" for every size when a first run of one does not end well).
seconds() {
  local w=$1 f args=()
  for f in 1 2 4; do
    if ! "$work/x$f/zolkcgi" -e 'main()' "$w.js" > "$work/out" 2> "$work/err" || ! grep -q '^(L)' "$work/out"; then
      printf 'fail\nfail\nfail\n'
      return
    fi
    [ $f = 1 ] || args+=(---)
    args+=(-n "$runs" -w 1 "$work/x$f/zolkcgi" -e 'main()' "$w.js")
  done
  "$TIMER" "${args[@]}" | sed -n 's/.* median_ms=\([0-9.]*\) .*/\1/p' | awk '{ printf "%.3f\n", $1 / 1000 }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b != "fail" && a != "fail") printf "%.2f", b / a; else print "-" }'
}

echo "| workload | 1x (s) | 2x (s) | 4x (s) | 2x / 1x | 4x / 2x |"
echo "|---|---:|---:|---:|---:|---:|"
for w in $workloads; do
  if ! constants "$w" > /dev/null; then
    echo "unknown workload: $w" >&2
    continue
  fi
  for f in 1 2 4; do scaled "$w" "$f"; done
  mapfile -t t < <(seconds "$w")
  while [ ${#t[@]} -lt 3 ]; do t+=(fail); done   # the timer stopped on a failed run
  echo "| $w | ${t[0]} | ${t[1]} | ${t[2]} | $(ratio "${t[0]}" "${t[1]}") | $(ratio "${t[1]}" "${t[2]}") |"
done
