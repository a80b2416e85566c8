#!/usr/bin/env bash
# Fails when a source file includes a project header of a layer above its own.
# The layers, lowest first, and what each may include:
#   platform/           platform/
#   engine/             engine/, platform/
#   wire/               wire/, engine/, platform/
#   builtins/           builtins/, engine's face (engine/api.h), the
#                       value-layout headers (engine/value_cells.h,
#                       engine/regexp_layout.h), the hook table
#                       (engine/builtin_hooks.h), wire/, platform/
#   database/           database/, engine/, wire/, platform/
#   database/<driver>/  database/ (its own folder and the shared files),
#                       engine/api.h, wire/, platform/
#   debugger/           debugger/, engine/, wire/, platform/
#   host/               everything; database/<driver>/ and debugger/ only from
#                       the assembly file host/opcode_table.cpp and host/main.cpp
#
# usage: bash scripts/layer_check.sh [source root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

status=0

allowed() {
  local file=$1 target=$2
  local layer=${file%%/*}
  case $layer in
    platform) [[ $target == platform/* ]] ;;
    engine) [[ $target == engine/* || $target == platform/* ]] ;;
    wire) [[ $target == wire/* || $target == engine/* || $target == platform/* ]] ;;
    builtins) [[ $target == builtins/* || $target == engine/api.h || $target == engine/value_cells.h ||
                 $target == engine/regexp_layout.h || $target == engine/builtin_hooks.h ||
                 $target == wire/* || $target == platform/* ]] ;;
    debugger) [[ $target == debugger/* || $target == engine/* || $target == wire/* || $target == platform/* ]] ;;
    database)
      if [[ $file == database/*/* ]]; then
        local driver=${file#database/}
        driver=${driver%%/*}
        [[ $target == database/$driver/* || ( $target == database/* && $target != database/*/* ) ||
           $target == engine/api.h || $target == wire/* || $target == platform/* ]]
      else
        [[ ( $target == database/* && $target != database/*/* ) || $target == engine/* ||
           $target == wire/* || $target == platform/* ]]
      fi
      ;;
    host)
      if [[ $target == debugger/* || $target == database/*/* ]]; then
        [[ $file == host/opcode_table.cpp || $file == host/main.cpp ]]
      else
        true
      fi
      ;;
    *) true ;;
  esac
}

while IFS= read -r file; do
  while IFS= read -r target; do
    if ! allowed "$file" "$target"; then
      echo "$file includes $target" >&2
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find platform engine wire builtins database debugger host -type f \
           \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

exit $status
