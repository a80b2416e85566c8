#!/usr/bin/env bash
# The module-directory digest through a real program: the sha256sum of the
# listing is accepted in CGI and command-line mode; a wrong, upper-case or
# extended digest ends start-up with the 8555 record alone; touching a file
# fails the next request.
#
# usage: module_dir_digest.sh PROGRAM
set -u
export LC_ALL=C
program=$1

work=$(mktemp -d /tmp/zolkdigest.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/zolkcgi"
mkdir -p "$work/mods/sub"
printf 'function main() { sendToFront("ok", 1); }\n' > "$work/mods/app.js"
printf 'function f() {}\n' > "$work/mods/sub/e.js"
printf 'x' > "$work/mods/c.json"
touch -d '2024-01-05 20:30:15 UTC' "$work/mods/app.js" "$work/mods/sub/e.js" "$work/mods/c.json"
unset HTTP_X_FORWARDED_FOR REMOTE_ADDR CONTENT_LENGTH GATEWAY_INTERFACE REQUEST_METHOD

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

listing() {
  printf '%s\\app.js;2024/01/05 29:30:15;0:%d\n' "$work/mods" "$(wc -c < "$work/mods/app.js")"
  printf '%s\\sub\\e.js;2024/01/05 29:30:15;0:%d\n' "$work/mods" "$(wc -c < "$work/mods/sub/e.js")"
}
digest=$(listing | sha256sum | cut -d' ' -f1)
upper=$(printf '%s' "$digest" | tr a-f A-F)

configure() { printf 'MODULE_DIR=%s>>>%s\n' "$work/mods" "$1" > "$work/ZOLK.config"; }

request='P16main()M111816app.js'
cgi() {
  printf '%s' "$request" > "$work/body"
  reply=$(cd "$work" && REQUEST_METHOD=POST CONTENT_LENGTH=${#request} ./zolkcgi < body 2>/dev/null; printf .)
  reply=${reply%.}
}
cli() {
  reply=$(cd "$work" && ./zolkcgi -e 'main()' app.js 2>/dev/null; printf .)
  reply=${reply%.}
}

served=$'Content-type: text/plane;charset=UTF-8\n\ns12okO1C10101110'
refused='S148555274JSモジュールのディレクトリの内容が変わっています。'

configure "$digest"
cgi; [ "$reply" = "$served" ] || fail "matching digest, CGI: '$reply'"
cli; [ "$reply" = '' ] || fail "matching digest, command line: '$reply'"
other_first=0; [ "${digest:0:1}" = 0 ] && other_first=1
for wrong in "$upper" "${digest}0" "${digest:1}" "$other_first${digest:1}"; do
  configure "$wrong"
  cgi; [ "$reply" = "$refused" ] || fail "digest $wrong, CGI: '$reply'"
  cli; [ "$reply" = "$refused" ] || fail "digest $wrong, command line: '$reply'"
done
configure "$digest"
touch "$work/mods/sub/e.js"
cgi; [ "$reply" = "$refused" ] || fail "touched file: '$reply'"

# A libcrypto that cannot be loaded is never taken for a match.
mkdir "$work/nocrypto" && : > "$work/nocrypto/libcrypto.so.3"
configure "$digest"
reply=$(cd "$work" && LD_LIBRARY_PATH=$work/nocrypto ./zolkcgi -e 'main()' app.js 2> "$work/err"; printf .)
reply=${reply%.}
[ "$reply" = "$refused" ] || fail "libcrypto missing: '$reply'"
grep -q 'module directory digest: cannot use libcrypto.so.3' "$work/err" || fail "libcrypto missing: no cause told"

# A directory that does not exist hashes the empty listing.
printf 'MODULE_DIR=%s>>>%s\n' "$work/none" e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 \
  > "$work/ZOLK.config"
cli; [ "$reply" != "$refused" ] || fail "missing directory refused as changed"

[ "$failures" -eq 0 ] && echo "all module-directory digest checks passed"
exit $((failures > 0))
