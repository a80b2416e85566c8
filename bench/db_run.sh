# Shared by the database benchmarks (sourced): a work folder holding the
# program and a benchmark's scripts, and the time of one run.

# bench_folder PROGRAM SCRIPT_DIR: sets work to a new folder (removed when
# the shell exits) with the program as zolkcgi and SCRIPT_DIR's scripts; the
# caller writes its ZOLK.config.
bench_folder() {
  work=$(mktemp -d /tmp/zolkdbbench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  cp "$1" "$work/zolkcgi"
  cp "$2"/*.js "$work/"
}

seconds() { # command... -> elapsed seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
