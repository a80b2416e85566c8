#!/usr/bin/env bash
# The debugging build with a debugging client attached and no breakpoint,
# beside the same build with no client and the production build, on the loop
# workloads run as CGI requests: what the stop decision costs at every step
# point while a client listens. The client (below) acknowledges every message
# and answers each module request with "&&&&" (read the file). Prints a
# Markdown table of median wall times.
#
# usage: bash debug-attached.sh path/to/zolkcgi path/to/zolkcgi_debug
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
client_pid=
cleanup() {
  if [ -n "$client_pid" ]; then kill "$client_pid" 2>/dev/null || true; fi
  rm -rf "$ZD"
}
trap cleanup EXIT
cp "$plain" "$ZD/zolkcgi"
cp "$debug" "$ZD/zolkcgi_debug"

cat > "$ZD/client.py" <<'PY'
import socket, sys
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print(listener.getsockname()[1], flush=True)
def exact(c, n):
    data = b""
    while len(data) < n:
        piece = c.recv(n - len(data))
        if not piece:
            raise EOFError
        data += piece
    return data
def frame(p):
    d = str(len(p)).encode()
    return bytes([65 + len(d)]) + d + p
while True:
    conn, _ = listener.accept()
    try:
        while True:
            letter = exact(conn, 1)
            digits = exact(conn, letter[0] - 65)
            payload = exact(conn, int(digits))
            conn.sendall(letter + digits)
            if payload[:1] == b"M":
                conn.sendall(frame(b"&&&&"))
                exact(conn, 2)
    except (EOFError, ConnectionError):
        pass
    conn.close()
PY
python3 "$ZD/client.py" > "$ZD/port" &
client_pid=$!
while [ ! -s "$ZD/port" ]; do sleep 0.05; done
port=$(cat "$ZD/port")

# The request body of a workload: the TOP statement main(), the workload as
# the one module.
echo "| workload | zolkcgi (ms) | zolkcgi_debug, no client (ms) | zolkcgi_debug, client attached (ms) | attached / no client |"
echo "|---|---|---|---|---|"
for w in $W; do
  module="$w.js"
  n=${#module}
  field="${#n}$n$module"
  f=${#field}
  printf 'P16main()M11%s%s' "${#f}$f" "$field" > "$ZD/$w.body"
  length=$(wc -c < "$ZD/$w.body")
  for kind in plain alone attached; do
    mkdir -p "$ZD/$kind"
    {
      printf 'MODULE_DIR=%s\n' "$HERE/js"
      if [ "$kind" = attached ]; then printf 'DEBUG_PORT=%s\nCLIENT=127.0.0.1\n' "$port"; fi
    } > "$ZD/$kind/ZOLK.config"
  done
  cp "$ZD/zolkcgi" "$ZD/plain/"
  cp "$ZD/zolkcgi_debug" "$ZD/alone/"
  cp "$ZD/zolkcgi_debug" "$ZD/attached/"
  json="$ZD/$w.json"
  export REQUEST_METHOD=POST CONTENT_LENGTH=$length REMOTE_ADDR=127.0.0.1
  hyperfine -w 1 -r "$RUNS" --export-json "$json" \
    "cd $ZD/plain && ./zolkcgi < $ZD/$w.body > /dev/null" \
    "cd $ZD/alone && ./zolkcgi_debug < $ZD/$w.body > /dev/null" \
    "cd $ZD/attached && ./zolkcgi_debug < $ZD/$w.body > /dev/null" > /dev/null
  python3 - "$json" "$w" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
p, a, d = (r["median"] * 1000 for r in runs)
print("| %s | %.1f | %.1f | %.1f | %.2f |" % (sys.argv[2], p, a, d, d / a))
PY
done
