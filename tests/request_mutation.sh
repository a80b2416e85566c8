#!/usr/bin/env bash
# Bounded mutation run of request bodies through a real program (meant for the
# sanitizer build): the request bodies of the end-to-end cases, mutated with a
# fixed seed, must each end with exit status 0 and no sanitizer report; the
# replies themselves are not judged. A failing body is kept and named.
#
# usage: request_mutation.sh PROGRAM [COUNT]
set -u
export LC_ALL=C
program=$1
count=${2:-300}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d /tmp/zolkmutation.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
unset HTTP_X_FORWARDED_FOR REMOTE_ADDR CONTENT_LENGTH GATEWAY_INTERFACE REQUEST_METHOD

# Two program folders: without and with a request token.
for variant in plain token; do
  dir="$work/$variant"
  mkdir -p "$dir/lib"
  cp "$program" "$dir/zolkcgi"
  printf 'MODULE_DIR=.\nLOGFILE=journal.log\nINCLUDE=c.js\n' > "$dir/ZOLK.config"
  [ "$variant" = token ] && printf 'TOKEN_KEY=secret\nTIME_INTERVAL=600\n' >> "$dir/ZOLK.config"
  cat > "$dir/app.js" <<'EOF'
var a = 42;
function main() {
  sendToFront('a');
  sendToFront("t", "日本");
  sendToFront("arr", [1, [2, {k: 'v'}], 'x']);
  if (typeof h != "undefined") sendToFront("h", h);
  if (typeof arr != "undefined") sendToFront("arr2", arr);
  alertToFront(undefined);
}
function f(n, s, x) { sendToFront("n", n); sendToFront("s", s); return x; }
function other() { throw "abc"; }
EOF
  printf 'console.log("c");\n' > "$dir/c.js"
  printf 'console.log("a");\n' > "$dir/a.js"
  printf 'console.log("b");\n' > "$dir/lib/b.js"
done

seeds=()
for f in "$here"/cases/cgi_*/stdin; do
  [ -f "$f" ] && [ "$(wc -c < "$f")" -lt 4096 ] && seeds+=("$f")
done
[ ${#seeds[@]} -gt 0 ] || { echo "no seed bodies"; exit 1; }

# Bytes the mutator inserts: indicators, digits, record types, escapes.
pieces=('0' '1' '2' '9' '=' '>' 'A' 'B' 'M' 'N' 'O' '`' 'a' 'b' 'o' 'p' 'P' 'M' 'I' 'D' 'S' 'A' 'Q' 'l' 'L' 'T'
        'E' 'H' 'h' 'i' 'x' '%' '%4' '%00' '%E6' '^A000001' '^H000002' '^A000000' '+' '-' '.' '..' '/' '\'
        '99999999' '19' 'J9999999999' '=9999999999999')

RANDOM=20240611
pick() { echo $((RANDOM % $1)); }

mutate() { # in out
  local in=$1 out=$2 size pos len kind piece byte
  cp "$in" "$out"
  for _ in $(seq 0 $(pick 2)); do
    size=$(wc -c < "$out")
    pos=$(pick $((size + 1)))
    kind=$(pick 6)
    case $kind in
      0) # one byte changed to any value
        byte=$(printf '\\x%02x' $(pick 256))
        { head -c "$pos" "$out"; printf "$byte"; tail -c +$((pos + 2)) "$out"; } > "$out.next" ;;
      1) # a few bytes removed
        len=$(( $(pick 8) + 1 ))
        { head -c "$pos" "$out"; tail -c +$((pos + len + 1)) "$out"; } > "$out.next" ;;
      2|3) # a piece inserted
        piece=${pieces[$(pick ${#pieces[@]})]}
        { head -c "$pos" "$out"; printf '%s' "$piece"; tail -c +$((pos + 1)) "$out"; } > "$out.next" ;;
      4) # a stretch repeated
        len=$(( $(pick 16) + 1 ))
        { head -c "$pos" "$out"; tail -c +$((pos + 1)) "$out" | head -c "$len"; tail -c +$((pos + 1)) "$out"; } > "$out.next" ;;
      5) # cut short
        head -c "$pos" "$out" > "$out.next" ;;
    esac
    mv "$out.next" "$out"
  done
}

failures=0
for i in $(seq 1 "$count"); do
  seed=${seeds[$(pick ${#seeds[@]})]}
  variant=plain
  [ $((i % 3)) -eq 0 ] && variant=token
  dir="$work/$variant"
  mutate "$seed" "$dir/body"
  length=$(wc -c < "$dir/body")
  case $(pick 10) in
    0) length=$((length + 1)) ;;
    1) length=$((length > 0 ? length - 1 : 0)) ;;
  esac
  (cd "$dir" && REQUEST_METHOD=POST REMOTE_ADDR=10.0.0.$(pick 256) CONTENT_LENGTH=$length \
     timeout 30 ./zolkcgi < body > reply 2> errors)
  status=$?
  if [ "$status" -ne 0 ] || grep -q 'Sanitizer\|runtime error' "$dir/errors"; then
    failures=$((failures + 1))
    cp "$dir/body" "/tmp/zolk_mutation_failure_$i.body"
    echo "FAILED run $i (seed $(basename "$(dirname "$seed")"), status $status): body kept in /tmp/zolk_mutation_failure_$i.body"
    head -c 3000 "$dir/errors"
  fi
  rm -f "$dir/journal.log"
done

echo "$((count - failures)) passed, $failures failed"
exit $((failures > 0))
