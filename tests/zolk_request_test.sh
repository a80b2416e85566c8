#!/usr/bin/env bash
# scripts/zolk_request.py against a real program: the bodies it builds are
# the ones the README builds by hand, the program accepts them (typed and
# nested globals, the request token of an earlier reply), and the replies
# decode to the expected lines.
#
# usage: zolk_request_test.sh PROGRAM
set -u
export LC_ALL=C.UTF-8
program=$1
tool="$(cd "$(dirname "$0")/.." && pwd)/scripts/zolk_request.py"
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

work=$(mktemp -d /tmp/zolkreq.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/zolkcgi"
cat > "$work/app.js" <<'EOF'
function main() {
  sendToFront("greeting", "hello, " + who);
  sendToFront("next", n + 1);
  sendToFront("list", [n, who, [true]]);
}
function types() {
  sendToFront("x", x);
  sendToFront("nested", nested);
  sendToFront("h", h);
  sendToFront("neg", neg);
  sendToFront("odd", "a^b %41");
  alertToFront("注意");
  alertToFront(undefined);
}
function fails() { throw "no"; }
function fails_eval() { var q = 1; q(); }
EOF
unset HTTP_X_FORWARDED_FOR REMOTE_ADDR CONTENT_LENGTH GATEWAY_INTERFACE REQUEST_METHOD

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A CGI request of the body in $work/body; the reply in $work/reply.
cgi() {
  (cd "$work" && REQUEST_METHOD=POST REMOTE_ADDR=10.0.0.7 CONTENT_LENGTH=$(wc -c < body) \
     ./zolkcgi < body > reply)
}

expect_decoded() { # label expected-lines
  local got
  got=$(python3 "$tool" reply "$work/reply") || fail "$1: the reply did not decode"
  [ "$got" = "$2" ] || { fail "$1"; echo "expected:"; echo "$2"; echo "got:"; echo "$got"; }
}

printf 'MODULE_DIR=.\nLOGFILE=journal.log\n' > "$work/ZOLK.config"

# The README's body, built by hand there.
python3 "$tool" body -m app.js -i n=3 -s who=world 'main()' > "$work/body"
[ "$(cat "$work/body")" = 'P16main()M111816app.jsI111511n13S1121213who15world' ] ||
  fail "README body: got '$(cat "$work/body")'"
cgi
expect_decoded "README reply" 's "greeting" "hello, world"
s "next" 4
A "^A000001" ["true"]
A "list" [3, "world", ^A000001]
C arrays=2 hashes=0 variables=2 rows=0'

# Every kind of global; a text of the reference form stays a text.
python3 "$tool" body -m app.js -f x=2.5 -i neg=-7 \
  -j 'nested=[1, [2, "a b"], -3, 0.5, "^A000001"]' -j 'h={"k": {"z": [7]}, "s": "日本"}' \
  'types()' > "$work/body"
cgi
expect_decoded "typed globals" 's "x" 2.5
A "^A000001" [2, "a b"]
A "nested" [1, ^A000001, -3, 0.5, "^A000001"]
A "^A000003" [7]
H "^H000002" {"z": ^A000003}
H "h" {"k": ^H000002, "s": "日本"}
s "neg" -7
s "odd" "a^b %41"
alert "注意"
alert ""
C arrays=3 hashes=2 variables=5 rows=0'

# Error records: a thrown text, an error value.
python3 "$tool" body -m app.js 'fails()' > "$work/body"
cgi
expect_decoded "thrown text" 'S code="" message="no"'
python3 "$tool" body -m app.js 'fails_eval()' > "$work/body"
cgi
expect_decoded "error value" 'S code="2155" message="EVAL ERROR 2155 (app.js:16:37) : 関数不正(q), 2"'

# The request token: the first from test mode, the next from each reply.
printf 'MODULE_DIR=.\nLOGFILE=journal.log\nTOKEN_KEY=secret\n' > "$work/ZOLK.config"
python3 "$tool" body -m app.js -i n=3 -s who=world 'main()' > "$work/body"
(cd "$work" && REMOTE_ADDR=10.0.0.7 ./zolkcgi "$(cat body)" '' > first)
first=$(python3 "$tool" reply "$work/first" | tail -n 1)
case $first in
  'X seed="'*'" check="'*'"') ;;
  *) fail "test mode gave no token: '$first'" ;;
esac
for round in 1 2; do
  python3 "$tool" body -m app.js -i n=3 -s who=world -t "$work/first" 'main()' > "$work/body"
  cgi
  summary=$(python3 "$tool" reply "$work/reply" | tail -n 2)
  case $summary in
    'C arrays=2 hashes=0 variables=2 rows=0'$'\n''X seed="'*) ;;
    *) fail "token round $round refused: '$summary'" ;;
  esac
  cp "$work/reply" "$work/first"
done

# The rest of a body, and what the tool refuses.
[ "$(python3 "$tool" body -q S C -l other.log 'f()')" = 'P13f()Q11S11Cl19other.log' ] ||
  fail "token and journal records"
python3 "$tool" body -i n=3000000000 'f()' > /dev/null 2>&1 && fail "an Integer beyond 32 bits was accepted"
python3 "$tool" body -j 'a=[true]' 'f()' > /dev/null 2>&1 && fail "true inside an Array was accepted"
# Rows records, which only the database statements print.
[ "$(printf 'Z121214rowsO111a10d2.5Y121111t12id14nameO111a' | python3 "$tool" reply)" = \
  'Z "rows" rows=2: 1, "a"; "", 2.5
Y "t" ["id", "name"] rows=1: 1, "a"' ] || fail "rows records"
printf 'A1514list' | python3 "$tool" reply > /dev/null 2>&1 && fail "a cut reply decoded"

if [ "$failures" -eq 0 ]; then echo "zolk_request.py: all passed"; fi
exit $((failures > 0))
