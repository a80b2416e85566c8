# Timing helpers of the database benchmarks (sourced): `rows` is the row
# count of the workloads.
seconds() { # command... -> elapsed seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
rate() { printf '%.0f' "$(echo "$rows / $1" | bc -l)"; }
