#!/usr/bin/env bash
# The cost of loading a module from its compressed image against parsing its
# source: one CGI request of js/request_cgi.js with the TOP statement
# footer() (the module is loaded, one tiny function runs), from the source,
# from its compressed image (made by the test-only image builder; the plain
# image beside it), and with an
# empty module of a name of the same length (start-up, decoding and reply
# alone, subtracted from both). Medians of runs timed by tools/bench_timer and
# the instruction counts of one run under callgrind.
#
# usage: ZOLKCGI=/path/to/zolkcgi BUILDER=/path/to/zolk_image_builder bash run-image.sh [runs]
set -u
cd "$(dirname "$0")"
RUNS=${1:-300}
[ -x "${ZOLKCGI:-}" ] && [ -x "${BUILDER:-}" ] || { echo "set ZOLKCGI and BUILDER" >&2; exit 1; }
TIMER=$(bash tools/build_timer.sh) || exit 1

ZD=$(mktemp -d /tmp/zolkimage.XXXXXX)
trap 'rm -rf "$ZD"' EXIT
cp "$ZOLKCGI" "$ZD/zolkcgi"
cp js/request_cgi.js "$ZD/"
"$BUILDER" -z js/request_cgi.js "$ZD/request_cgi.jo" || exit 1
"$BUILDER" js/request_cgi.js "$ZD/request_raw.jo" || exit 1
: > "$ZD/request_nil.js"
printf 'MODULE_DIR=%s\n' "$ZD" > "$ZD/ZOLK.config"
for m in request_cgi.js request_cgi.jo request_raw.jo request_nil.js; do
  printf 'M11217214%sP18footer()' "$m" > "$ZD/$m.body"
done
export CONTENT_LENGTH=$(wc -c < "$ZD/request_cgi.js.body" | tr -d ' ')
run() { (cd "$ZD" && ./zolkcgi < "$1.body"); }
for m in request_cgi.jo request_raw.jo; do
  if [ "$(run request_cgi.js)" != "$(run $m)" ]; then echo "the reply of $m differs from the source's" >&2; exit 1; fi
done
echo "image: $(wc -c < "$ZD/request_cgi.jo") bytes compressed, $(wc -c < "$ZD/request_raw.jo") plain, for $(wc -c < js/request_cgi.js) bytes of source"

median_us() {  # the median of the timed requests, in µs
  "$TIMER" -n "$RUNS" -w 20 -i "$ZD/$1.body" "$ZD/zolkcgi" | sed -n 's/.* median_ms=\([0-9.]*\) .*/\1/p' |
    awk '{ print $1 * 1000 }'
}
source=$(median_us request_cgi.js); image=$(median_us request_cgi.jo)
plain=$(median_us request_raw.jo); empty=$(median_us request_nil.js)

count() {  # instructions of one request
  (cd "$ZD" && valgrind --tool=callgrind --callgrind-out-file=/dev/null ./zolkcgi < "$1.body" 2>&1 >/dev/null) |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
if command -v valgrind >/dev/null; then
  is=$(count request_cgi.js); ii=$(count request_cgi.jo); ip=$(count request_raw.jo); ie=$(count request_nil.js)
else
  is=0; ii=0; ip=0; ie=0
fi
python3 - "$source" "$image" "$plain" "$empty" "$is" "$ii" "$ip" "$ie" <<'PY'
import sys
s, i, p, e, Is, Ii, Ip, Ie = map(float, sys.argv[1:])
print("| module from | median µs | less empty µs | instructions | less empty |")
print("|---|---|---|---|---|")
print(f"| source (.js) | {s:.0f} | {s - e:.0f} | {Is:.0f} | {Is - Ie:.0f} |")
print(f"| compressed image (.jo) | {i:.0f} | {i - e:.0f} | {Ii:.0f} | {Ii - Ie:.0f} |")
print(f"| plain image (.jo) | {p:.0f} | {p - e:.0f} | {Ip:.0f} | {Ip - Ie:.0f} |")
print(f"| empty module | {e:.0f} | | {Ie:.0f} | |")
if i - e > 0 and Ii - Ie > 0 and p - e > 0 and Ip - Ie > 0:
    print(f"\ncompressed image loads {(s - e) / (i - e):.1f}x faster than the source by time, "
          f"{(Is - Ie) / (Ii - Ie):.1f}x by instructions; plain image {(s - e) / (p - e):.1f}x, {(Is - Ie) / (Ip - Ie):.1f}x")
PY
