#!/usr/bin/env bash
# Runs the end-to-end cases once more with the side form (engine/side_form.h)
# switched off (ZOLK_TREE_ONLY=1, honoured by test builds), so that
# everything runs on the stored tree. CTest runs the same cases with the side form on; both runs
# compare the program's reply and journal with the same expectations, byte
# for byte, so together they show that both forms give the same bytes.
# Cases that need a server of their own (Redis, MongoDB, PostgreSQL) and
# disabled ones are left out.
#
# usage: tree_form_cases.sh PROGRAM CASES_DIR VARIANT     (VARIANT: plain or debug)
set -u
program=$(realpath "$1")
cases=$(cd "$2" && pwd)
variant=$3
here=$(cd "$(dirname "$0")/.." && pwd)
export ZOLK_TREE_ONLY=1

ran=0
failed=()
for case_dir in "$cases"/*/; do
  case_dir=${case_dir%/}
  name=$(basename "$case_dir")
  [ -e "$case_dir/disabled" ] || [ -e "$case_dir/with_redis" ] && continue
  case $name in db_mongo_*) continue ;; esac
  grep -rqs '@PG_' "$case_dir" && continue
  ran=$((ran + 1))
  if ! bash "$here/tests/run_case.sh" "$program" "$case_dir" "$variant" > /tmp/tree_form_case.$$ 2>&1; then
    failed+=("$name")
    echo "== $name (stored tree) failed:"
    head -n 40 /tmp/tree_form_case.$$
  fi
done
rm -f /tmp/tree_form_case.$$
echo "$ran cases on the stored tree, ${#failed[@]} failed"
[ "$ran" -gt 0 ] && [ ${#failed[@]} -eq 0 ]
