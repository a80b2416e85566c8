#!/usr/bin/env bash
# The program as a CGI program of a real web server: lighttpd with mod_cgi on
# a free loopback port, started here and stopped at the end; curl POSTs
# request bodies and the reply bytes are compared. Exits 77 (skipped) when
# lighttpd is not installed.
#
# usage: web_server_test.sh PROGRAM
set -u
export LC_ALL=C
program=$1

lighttpd=$(command -v lighttpd || ls /usr/sbin/lighttpd 2>/dev/null) || lighttpd=""
if [ -z "$lighttpd" ]; then echo "lighttpd is not installed: skipped"; exit 77; fi
command -v curl >/dev/null || { echo "curl is not installed"; exit 1; }

work=$(mktemp -d /tmp/zolkweb.XXXXXX) || exit 1
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
  fi
}
trap 'stop_server; rm -rf "$work"' EXIT

mkdir -p "$work/www/cgi-bin"
cp "$program" "$work/www/cgi-bin/zolkcgi"
cat > "$work/www/cgi-bin/ZOLK.config" <<EOF
MODULE_DIR=$work/www/cgi-bin
LOGFILE=$work/journal.log
VAR='sqlite_library':'libsqlite3.so.0'
VAR='guestbook_file':'$work/guestbook.db'
EOF
# The README's example application on an SQLite file.
cp "$(dirname "$0")/../examples/guestbook.js" "$work/www/cgi-bin/"
cat > "$work/www/cgi-bin/app.js" <<'EOF'
var a = 42;
function main() {
  sendToFront('a');
  sendToFront("t", "日本");
  sendToFront("a", [1, [2], 'x']);
  sendToFront("ip", client_ip);
  console.log("main ran");
}
function fails() { throw "abc"; }
function greet() { sendToFront("greeting", "hello, " + who); sendToFront("n", n); }
EOF

# lighttpd on the first free port of a few tried; true once it answers.
start_server() {
  local try port i
  for try in 1 2 3 4 5 6 7 8; do
    port=$((20000 + (RANDOM * 7 + try * 997) % 40000))
    cat > "$work/lighttpd.conf" <<EOF
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_cgi")
server.errorlog = "$work/server_error.log"
\$HTTP["url"] =~ "^/cgi-bin/" { cgi.assign = ("" => "") }
EOF
    "$lighttpd" -D -f "$work/lighttpd.conf" > "$work/server_output.log" 2>&1 &
    server_pid=$!
    for i in $(seq 1 100); do
      if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
      if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/"; then
        url="http://127.0.0.1:$port/cgi-bin/zolkcgi"
        return 0
      fi
      sleep 0.05
    done
    stop_server
  done
  echo "lighttpd did not start:"; cat "$work/server_output.log" "$work/server_error.log" 2>/dev/null
  return 1
}
start_server || exit 1

failures=0
post() { # label body expected-reply
  printf '%s' "$2" > "$work/body"
  curl -s --max-time 20 -D "$work/headers" -o "$work/reply" -H 'Content-Type: application/octet-stream' \
       --data-binary @"$work/body" "$url"
  local reply
  reply=$(cat "$work/reply"; printf .)
  reply=${reply%.}
  if [ "$reply" != "$3" ]; then
    echo "FAILED $1: expected '$3'"; echo "   got '$reply'"; failures=$((failures + 1))
  fi
  if ! grep -qi '^HTTP/1.1 200' "$work/headers" || ! grep -qi '^Content-Type: text/plane;charset=UTF-8' "$work/headers"; then
    echo "FAILED $1: headers"; cat "$work/headers"; failures=$((failures + 1))
  fi
}

# A body built by scripts/zolk_request.py, its reply decoded by it.
tool="$(cd "$(dirname "$0")/.." && pwd)/scripts/zolk_request.py"
post_through_tool() { # label expected-lines tool-body-arguments...
  local label=$1 expected=$2 got
  shift 2
  python3 "$tool" body "$@" > "$work/body" || { echo "FAILED $label: no body"; failures=$((failures + 1)); return; }
  curl -s --max-time 20 -o "$work/reply" -H 'Content-Type: application/octet-stream' \
       --data-binary @"$work/body" "$url"
  got=$(python3 "$tool" reply "$work/reply")
  if [ "$got" != "$expected" ]; then
    echo "FAILED $label: expected:"; echo "$expected"; echo "   got:"; echo "$got"; failures=$((failures + 1))
  fi
}

post "records" 'P16main()M111816app.js' \
  's11aP42s11tC18%E6%97%A5%E6%9C%ACA1118^A000001O2A1311aO118^A00000111xs12ip19127.0.0.1C12101310'
post "guest book" 'P16main()M11215212guestbook.jsS1121314note15hello' \
  'A1218^A000001O115helloA1115notes18^A000001C12101010'
post "guest book again" 'P16main()M11215212guestbook.jsS1121314note15again' \
  'A1218^A000001O115helloA1218^A000002O215againA1215notes18^A00000118^A000002C13101010'
post "thrown string" 'P17fails()M111816app.js' 'S1013abc'
post "decoding error" 'P16main()M111816app.jsZ' \
  'S141750D162EVAL%20ERROR%201750%20(app.js:0:0)%20:%20%E3%83%87%E3%83%BC%E3%82%BF%E3%81%AE%E5%9E%8B%E4%B8%8D%E6%AD%A3(Hash,%20Array,%20Variable%20%E3%81%A7%E3%81%AA%E3%81%84).'
post "no TOP statement" '' \
  'S141800D201EVAL%20ERROR%201800%20(:0:0)%20:%20%E5%AE%9F%E8%A1%8C%E3%81%99%E3%82%8BJavaScript%E3%81%AETOP%E9%96%A2%E6%95%B0%E3%81%8C%E6%8C%87%E5%AE%9A%E3%81%95%E3%82%8C%E3%81%A6%E3%81%84%E3%81%BE%E3%81%9B%E3%82%93'

post_through_tool "tool" 's "greeting" "hello, world"
s "n" 3
C arrays=0 hashes=0 variables=2 rows=0' -m app.js -i n=3 -s who=world 'greet()'

stop_server
starts=$(grep -c '^-----  start : ' "$work/journal.log" 2>/dev/null)
[ "$starts" = 7 ] || { echo "FAILED journal: $starts requests journaled"; failures=$((failures + 1)); }
grep -q '^(L) "main ran"$' "$work/journal.log" 2>/dev/null || { echo "FAILED journal: no console line"; failures=$((failures + 1)); }
notes=$(sqlite3 "$work/guestbook.db" "select group_concat(note, ',') from notes" 2>&1)
[ "$notes" = "hello,again" ] || { echo "FAILED guest book file: '$notes'"; failures=$((failures + 1)); }

if [ "$failures" -eq 0 ]; then echo "web server: all passed"; fi
exit $((failures > 0))
