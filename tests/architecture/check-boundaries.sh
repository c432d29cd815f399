#!/usr/bin/env bash
# The walls between the rooms: the engine knows no face; every face but the FreeFrame one reaches an
# instance through the typed calls of shell/instanceApi.h, never through the FreeFrame dispatcher,
# the instance record's fields or FreeFrame's words (FFGL's entry point answers its own codes in
# them). Prints each breach and exits 1 if there is one.
#   check-boundaries.sh [SOURCE_DIR]
set -uo pipefail
cd "${1:-$(dirname "$0")/../..}"
faces=(frei0r obs ffgl web editors)
breaches=0
breach() {  # PATTERN WHAT FOLDER...
  local pattern=$1 what=$2; shift 2
  local found
  found=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' "$pattern" "$@" 2>/dev/null)
  [ -z "$found" ] && return
  echo "$what:"
  echo "$found" | sed 's/^/  /'
  breaches=1
}
present() { for d in "$@"; do [ -d "$d" ] && echo "$d"; done; }
mapfile -t face_dirs < <(present "${faces[@]}")
mapfile -t wordless < <(present frei0r obs web editors)
breach '#include "(frei0r|obs|ffgl|web|editors|tools)/' "the engine includes a face" engine
breach '#include "shell/(dispatch|plugObj|instance)\.h"' \
  "a face reaches past the typed calls (the dispatcher, the instance record or its making)" \
  "${face_dirs[@]}" tools
breach '\b(mixedWord|mixedPointer|FFMixed)\b' "a face builds FreeFrame words" "${wordless[@]}"
[ $breaches -eq 0 ] && echo "the engine includes no face, and every face goes through the typed calls"
exit $breaches
