#!/usr/bin/env bash
# The CGI cases again, with every module that an 'M' record names replaced
# by its compiled image (NAME.js -> NAME.jo, the same length, so counted
# fields stay): plain images, then compressed ones. Modules named by INCLUDE
# lines stay source, so those cases load an image after a source module.
# Reply and journal must be those of the source modules, module names aside.
#
# usage: image_cases.sh BUILDER PROGRAM VARIANT CASES_DIR
set -u
export LC_ALL=C
builder=$1
program=$2
variant=$3
cases=$4
here=$(dirname "$0")

work=$(mktemp -d /tmp/zolkimages.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT

failures=0
checked=0
for case_dir in "$cases"/cgi_*; do
  [ -f "$case_dir/stdin" ] && [ ! -f "$case_dir/disabled" ] || continue
  # Modules named in the request body that exist as source files.
  names=()
  while IFS= read -r file; do
    name=${file#"$case_dir"/}
    grep -qF "$name" "$case_dir/stdin" && names+=("$name")
  done < <(find "$case_dir" -name '*.js' -type f | sort)
  [ ${#names[@]} -gt 0 ] || continue
  for form in plain compressed; do
    copy="$work/${case_dir##*/}.$form"
    rm -rf "$copy"
    cp -R "$case_dir" "$copy"
    built=1
    for name in "${names[@]}"; do
      flag=(); [ "$form" = compressed ] && flag=(-z)
      "$builder" "${flag[@]}" "$case_dir/$name" "$copy/${name%.js}.jo" 2> /dev/null || built=0
      rm -f "$copy/$name"
    done
    [ "$built" = 1 ] || continue
    for file in "$copy"/stdin "$copy"/expected_*; do
      [ -f "$file" ] || continue
      for name in "${names[@]}"; do
        sed -i "s|${name//./\\.}|${name%.js}.jo|g" "$file"
      done
    done
    checked=$((checked + 1))
    if ! out=$(bash "$here/run_case.sh" "$program" "$copy" "$variant" 2>&1); then
      echo "FAILED: ${case_dir##*/} ($form)"; echo "$out"
      failures=$((failures + 1))
    fi
  done
done
echo "$checked image runs, $failures failed"
[ "$checked" -gt 20 ] && [ "$failures" -eq 0 ]
