#!/usr/bin/env bash
# Runs one end-to-end case through a real program and compares its standard
# output and journal with the case's expectations.
#
# usage: run_case.sh PROGRAM CASE_DIR VARIANT        (VARIANT: plain or debug)
#
# The case folder is copied into a fresh folder /tmp/zolkcase.XXXXXX (always
# 20 bytes, so counted lengths in expectations stay fixed), the program is
# copied beside it (it finds its configuration file in its own folder), and
# every "@DIR@" in ZOLK.config, multiZOLK.config, env and the expectations becomes
# that folder, and "@MONGO_PORT@" the port of the MongoDB test server the
# case runs beside (tests/servers/with_mongo.sh; cases named db_mongo_*).
# Files of a case:
#   args              the program's arguments, one a line (none: CGI mode)
#   env               NAME=VALUE lines exported for the run; "@LENGTH@" in them
#                     becomes the byte count of stdin (for CONTENT_LENGTH)
#   stdin             standard input (else empty)
#   expected_stdout   standard output, byte for byte
#   expected_journal  the journal body between its start and end lines
#   setup             bash commands run in the folder before the program (to
#                     seed a test server); a failing setup fails the case
#   check             bash commands run in the folder after the program (to
#                     inspect the files it wrote); their output is compared
#                     with expected_check
#   *.debug           the expectation of the debugging build, when it differs
#   disabled          the reason the case is skipped (read by CMake)
set -u
program=$1
case_dir=$2
variant=$3

work=$(mktemp -d /tmp/zolkcase.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
cp "$program" "$work/zolkcgi"

fill() { sed -e "s|@DIR@|$work|g" -e "s|@MONGO_PORT@|${MONGO_PORT:-}|g" "$1"; }
for config in ZOLK.config multiZOLK.config; do
  if [ -f "$work/$config" ]; then fill "$case_dir/$config" > "$work/$config"; fi
done

expectation() { # name -> the file for this variant
  if [ "$variant" = debug ] && [ -f "$case_dir/$1.debug" ]; then echo "$case_dir/$1.debug"; else echo "$case_dir/$1"; fi
}

if [ -f "$case_dir/setup" ] && ! (cd "$work" && bash "$case_dir/setup") > "$work/.setup" 2>&1; then
  echo "setup failed:"; cat "$work/.setup"; exit 1
fi

args=()
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
fi
input=/dev/null
[ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
input_length=$(wc -c < "$input")

(
  unset HTTP_X_FORWARDED_FOR REMOTE_ADDR CONTENT_LENGTH GATEWAY_INTERFACE REQUEST_METHOD
  if [ -f "$case_dir/env" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
      line=${line//@DIR@/$work}
      line=${line//@MONGO_PORT@/${MONGO_PORT:-}}
      [ -n "$line" ] && export "${line//@LENGTH@/$input_length}"
    done < "$case_dir/env"
  fi
  cd "$work" && exec ./zolkcgi "${args[@]}" < "$input" > "$work/.stdout" 2> "$work/.stderr"
)
status=$?
failed=0
if [ "$status" -ne 0 ]; then
  echo "exit status $status (expected 0)"; failed=1
fi

compare() { # label expected actual
  if ! cmp -s "$2" "$3"; then
    echo "--- $1 differs. expected:"; od -c "$2" | head -40
    echo "--- actual:"; od -c "$3" | head -40
    failed=1
  fi
}

expected=$(expectation expected_stdout)
if [ -f "$expected" ]; then
  fill "$expected" > "$work/.expected_stdout"
  compare "standard output" "$work/.expected_stdout" "$work/.stdout"
fi

expected=$(expectation expected_journal)
if [ -f "$expected" ]; then
  journal="$work/journal.log"
  if [ ! -f "$journal" ]; then
    echo "no journal file written"; failed=1
  else
    # Drop the start line, then the end line and the line feed before it.
    tail -n +2 "$journal" > "$work/.journal_rest"
    end_bytes=$(tail -n 1 "$work/.journal_rest" | wc -c)
    total=$(wc -c < "$work/.journal_rest")
    head -c $((total - end_bytes - 1)) "$work/.journal_rest" > "$work/.journal_body"
    fill "$expected" > "$work/.expected_journal"
    compare "journal" "$work/.expected_journal" "$work/.journal_body"
    if ! head -n 1 "$journal" | grep -q '^-----  start : .*  -----$' ||
       ! tail -n 1 "$journal" | grep -q '^=====  end : .*  ===== $'; then
      echo "journal start or end line malformed"; failed=1
    fi
  fi
fi

if [ -f "$case_dir/check" ]; then
  (cd "$work" && bash "$case_dir/check") > "$work/.check" 2>&1
  fill "$case_dir/expected_check" > "$work/.expected_check"
  compare "check output" "$work/.expected_check" "$work/.check"
fi

if [ -s "$work/.stderr" ]; then echo "--- standard error:"; cat "$work/.stderr"; fi
exit $failed
