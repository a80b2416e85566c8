#!/usr/bin/env bash
# The request token through a real program, over several runs: the token of
# one reply is accepted by the next request of the same client (again and
# again: tokens are not single-use); a changed seed or check, another client
# address (also one that names the owner's address in X-Forwarded-For) and a
# token older than TIME_INTERVAL are refused.
#
# usage: token_round_trip.sh PROGRAM
set -u
export LC_ALL=C
program=$1

work=$(mktemp -d /tmp/zolktoken.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/zolkcgi"
printf 'function main() { sendToFront("ok", 1); }\n' > "$work/app.js"
unset HTTP_X_FORWARDED_FOR REMOTE_ADDR CONTENT_LENGTH GATEWAY_INTERFACE REQUEST_METHOD

header=$'Content-type: text/plane;charset=UTF-8\n\n'
reply_ok='s12okO1C10101110'
refused_auth='S141775C86EVAL%20ERROR%201775%20(app.js:0:0)%20:%20%E8%AA%8D%E8%A8%BC%E3%82%A8%E3%83%A9%E3%83%BCX12NG12NG'
refused_time='S141775C95EVAL%20ERROR%201775%20(app.js:0:0)%20:%20%E3%82%BF%E3%82%A4%E3%83%A0%E3%82%A2%E3%82%A6%E3%83%88X12NG12NG'
request='P16main()M111816app.js'

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

configure() { # config lines...
  printf '%s\n' 'MODULE_DIR=.' "$@" > "$work/ZOLK.config"
}

field() { # text -> counted_field of the text as it is
  local n=${#1}
  printf '%s%s%s' "$(( ${#n} ))" "$n" "$1"
}

# A CGI request with REMOTE_ADDR $1, body $2 and, when given, the
# X-Forwarded-For header $3; the reply in $reply.
cgi() {
  printf '%s' "$2" > "$work/body"
  reply=$(cd "$work" && env ${3:+"HTTP_X_FORWARDED_FOR=$3"} REQUEST_METHOD=POST REMOTE_ADDR="$1" \
    CONTENT_LENGTH=${#2} ./zolkcgi < body; printf .)
  reply=${reply%.}
}

# The two fields of the token_record that ends $reply, after the prefix $1:
# $seed and $check. False when the reply does not have that form.
take_token() {
  local rest=${reply#"$1"} d n
  [ "$rest" != "$reply" ] && [ "${rest:0:1}" = X ] || return 1
  rest=${rest:1}
  d=${rest:0:1}; n=${rest:1:d}; seed=${rest:1+d:n}; rest=${rest:1+d+n}
  d=${rest:0:1}; n=${rest:1:d}; check=${rest:1+d:n}; rest=${rest:1+d+n}
  [ -n "$seed" ] && [ -n "$check" ] && [ -z "$rest" ]
}

with_token() { # seed check -> the request with a 'Q' record
  printf '%sQ%s%s' "$request" "$(field "$1")" "$(field "$2")"
}

expect_reply() { # label expected
  [ "$reply" = "$2" ] || fail "$1: got '$reply'"
}

# The first token: test mode (two plain arguments) skips the token test.
configure 'TOKEN_KEY=secret' 'TIME_INTERVAL=600'
reply=$(cd "$work" && REMOTE_ADDR=10.0.0.7 ./zolkcgi "$request" '')
take_token "$reply_ok" || fail "test mode: no token in '$reply'"
seed1=$seed check1=$check

cgi 10.0.0.7 "$(with_token "$seed1" "$check1")"
take_token "$header$reply_ok" || fail "token of the previous reply refused: '$reply'"
seed2=$seed check2=$check
[ "$seed2" != "$seed1" ] || fail "the next reply repeats the seed"

cgi 10.0.0.7 "$(with_token "$seed2" "$check2")"
take_token "$header$reply_ok" || fail "second token refused: '$reply'"
cgi 10.0.0.7 "$(with_token "$seed1" "$check1")"
take_token "$header$reply_ok" || fail "a token used before refused: '$reply'"

flip() { # text position -> the text with that character changed
  local c=${1:$2:1} r=1
  [ "$c" = 1 ] && r=2
  printf '%s%s%s' "${1:0:$2}" "$r" "${1:$2+1}"
}
cgi 10.0.0.7 "$(with_token "$seed1" "$(flip "$check1" 3)")"
expect_reply "changed check" "$header$refused_auth"
cgi 10.0.0.7 "$(with_token "$(flip "$seed1" 2)" "$check1")"
expect_reply "changed seed" "$header$refused_auth"
cgi 10.0.0.8 "$(with_token "$seed1" "$check1")"
expect_reply "another client" "$header$refused_auth"
cgi 10.0.0.8 "$(with_token "$seed1" "$check1")" 10.0.0.7
expect_reply "another client naming the owner in X-Forwarded-For" "$header$refused_auth"
cgi 127.0.0.1 "$(with_token "$seed1" "$check1")" "10.0.0.7, 127.0.0.1"
take_token "$header$reply_ok" || fail "owner through a proxy on this host refused: '$reply'"
cgi 10.0.0.7 "$request"
expect_reply "no token" "$header$refused_auth"

# Only a time window: the seed's time decides.
configure 'TIME_INTERVAL=600'
now=$(date +%s)
cgi 10.0.0.7 "$(with_token "abcdefgh$(printf '%x' $((now - 3600)))" 00000)"
expect_reply "token an hour old" "$header$refused_time"
cgi 10.0.0.7 "$(with_token "abcdefgh$(printf '%x' "$now")" 00000)"
take_token "$header$reply_ok" || fail "token of now refused: '$reply'"

if [ "$failures" -eq 0 ]; then echo "token round trip: all passed"; fi
exit $((failures > 0))
