# Shell functions the Windows checks share (sourced, not run): reading a DLL's export and import
# tables, finding Wine, making a Wine prefix of our own, and running a host under Wine.

# pe_tables OBJDUMP DLL: sets `exports` and `imports` to the DLL's exported names and imported DLL
# names (lowercase), each sorted and joined by single spaces.
pe_tables() {
  local table
  table=$("$1" -p "$2") || return 1
  exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0}
                 on {print $NF}' <<<"$table" | sort | xargs)
  imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$table" | sort | xargs)
}

# wine_installed BITS: whether Wine can start BITS-bit programs. Debian's wine starts 64-bit
# programs only with its 64-bit loader (package wine64) installed.
wine_installed() {
  command -v wine >/dev/null && command -v wineserver >/dev/null || return 1
  [ "$1" -eq 32 ] || command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]
}

# wine_prefix WINEARCH DIR: a fresh prefix in DIR for the rest of the script, with a persistent
# server and the prefix made up front, so that the helper processes Wine starts hold /dev/null
# rather than the pipes of the runs that follow, which would otherwise wait for them. The caller's
# EXIT trap ends the server (`wineserver -k`) and removes DIR.
wine_prefix() {
  export WINEARCH=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEPREFIX=$2
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX" || return 1
  wineserver -p
  timeout -k 5 300 wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; return 1; }
}

# run_wine SECONDS PROGRAM ARGS...: runs a Windows program of ours under Wine and prints its output
# without the final "done rc=0" line. It fails unless the program exits with 0 and ends with that
# line, since a crash under Wine can still end with exit code 0.
run_wine() {
  local seconds=$1 out rc=0
  shift
  out=$(timeout -k 5 "$seconds" wine "$@" 2>&1) || rc=$?
  grep -v '^done rc=' <<<"$out" || true
  if [ $rc -ne 0 ] || ! grep -q '^done rc=0' <<<"$out"; then
    echo "(exit code $rc)"; return 1
  fi
}
