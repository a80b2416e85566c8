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
# case runs beside (tests/servers/with_mongo.sh; cases named db_mongo_*). A
# case that names "@PG_PORT@", "@PG_DB@" or "@PG_PASSWORD@"
# gets a database of its own on the PostgreSQL test server that
# scripts/pg_test_server.sh started (ZOLK_PG_PORT, ZOLK_PG_PASSWORD,
# ZOLK_PG_SOCKET); without that server such a case fails. Files of a case:
#   shared            a folder (relative to the case folder) whose files are
#                     copied into the fresh folder first: modules that several
#                     cases run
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
#   with_redis        the case runs beside its own Redis server (read by CMake,
#                     see servers/with_redis.sh); "@REDIS_PORT@" in the files
#                     above becomes the server's port
#   redis_setup       commands sent with redis-cli before the program runs
#   expected_monitor  the server's MONITOR lines while the program ran, each
#                     cut to its words ("SET" "k" "v")
#   oci.sql           SQL run by the sqlite3 CLI (in the folder) into oci.db, made first with
#                     standin_users (app/tiger, nopw with an empty password)
#                     and nls_database_parameters holding the character set
#                     named by oci_charset (else UTF8; "none": no such table)
# "@OCI_STANDIN@" and "@OCI_STANDIN_NO_ERROR_GET@" become the stand-in OCI
# client libraries built in the tests folder beside the program's folder.
set -u
program=$1
case_dir=$2
variant=$3

work=$(mktemp -d /tmp/zolkcase.XXXXXX) || exit 1
pg_db=""
monitor_pid=
cleanup() {
  if [ -n "$monitor_pid" ]; then kill "$monitor_pid" 2>/dev/null; wait "$monitor_pid" 2>/dev/null; fi
  if [ -n "$pg_db" ]; then
    dropdb --force -h "$ZOLK_PG_SOCKET" -p "$ZOLK_PG_PORT" -U postgres "$pg_db" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -f "$case_dir/shared" ]; then cp -R "$case_dir/$(cat "$case_dir/shared")"/. "$work"/; fi
cp -R "$case_dir"/. "$work"/
cp "$program" "$work/zolkcgi"

if grep -rqE '@PG_(PORT|DB|PASSWORD)@' "$case_dir"; then
  if [ -z "${ZOLK_PG_PORT:-}" ] || [ -z "${ZOLK_PG_PASSWORD:-}" ] || [ -z "${ZOLK_PG_SOCKET:-}" ]; then
    echo "no PostgreSQL test server: run the suite through scripts/pg_test_server.sh"; exit 1
  fi
  name=${work##*/}
  if ! createdb -h "$ZOLK_PG_SOCKET" -p "$ZOLK_PG_PORT" -U postgres "${name/./_}"; then
    echo "createdb failed"; exit 1
  fi
  pg_db=${name/./_}
fi

standin_dir=$(cd "$(dirname "$program")" && pwd)/tests
redis_port=${REDIS_PORT:-}
fill() {
  sed -e "s|@DIR@|$work|g" -e "s|@MONGO_PORT@|${MONGO_PORT:-}|g" -e "s|@PG_PORT@|${ZOLK_PG_PORT:-}|g" \
    -e "s|@PG_DB@|$pg_db|g" \
    -e "s|@PG_PASSWORD@|${ZOLK_PG_PASSWORD:-}|g" \
    -e "s|@OCI_STANDIN@|$standin_dir/liboci_standin.so|g" \
    -e "s|@OCI_STANDIN_NO_ERROR_GET@|$standin_dir/liboci_standin_no_error_get.so|g" \
    -e "s|@REDIS_PORT@|$redis_port|g" "$1"
}
if [ -f "$case_dir/oci.sql" ]; then
  charset=UTF8
  [ -f "$case_dir/oci_charset" ] && charset=$(cat "$case_dir/oci_charset")
  {
    echo "create table standin_users (name text, password text);"
    echo "insert into standin_users values ('app', 'tiger'), ('nopw', '');"
    if [ "$charset" != none ]; then
      echo "create table nls_database_parameters (parameter text, value text);"
      echo "insert into nls_database_parameters values ('NLS_CHARACTERSET', '$charset');"
    fi
    cat "$case_dir/oci.sql"
  } | (cd "$work" && sqlite3 oci.db) || exit 1
fi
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

# Waits (at most 5 s) until the file holds a line matching the pattern.
wait_for_line() {
  for _ in $(seq 1 100); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "timed out waiting for $2 in $1"; return 1
}

if [ -f "$case_dir/redis_setup" ]; then
  fill "$case_dir/redis_setup" | redis-cli -p "$redis_port" > "$work/.redis_setup" 2>&1
fi
if [ -f "$case_dir/expected_monitor" ]; then
  redis-cli -p "$redis_port" monitor > "$work/.monitor" 2>&1 &
  monitor_pid=$!
  wait_for_line "$work/.monitor" '^OK$' || exit 1
fi

(
  unset HTTP_X_FORWARDED_FOR REMOTE_ADDR CONTENT_LENGTH GATEWAY_INTERFACE REQUEST_METHOD
  if [ -f "$case_dir/env" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
      line=$(fill <(printf '%s\n' "$line"))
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

expected=$(expectation expected_monitor)
if [ -f "$expected" ]; then
  # A command sent after the run marks the end of what the program sent.
  redis-cli -p "$redis_port" echo zolk-monitor-end > /dev/null
  wait_for_line "$work/.monitor" '"echo" "zolk-monitor-end"' || failed=1
  kill "$monitor_pid" 2>/dev/null; wait "$monitor_pid" 2>/dev/null; monitor_pid=
  sed -n 's/^[0-9.]* \[[^]]*\] //p' "$work/.monitor" | grep -v '^"echo" "zolk-monitor-end"$' > "$work/.monitor_words"
  fill "$expected" > "$work/.expected_monitor"
  compare "monitor" "$work/.expected_monitor" "$work/.monitor_words"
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
