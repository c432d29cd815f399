#!/bin/bash
# Checks the 64-bit Windows FFGL plug-ins of a mingw build: each DLL exports exactly plugMain and
# SetLogCallback and imports only system DLLs (OpenGL is found at run time); then, under 64-bit
# Wine on a private Xvfb display (WGL needs an X server), the Windows build of our FFGL test host
# drives each one in a GL 4.1 core context against the Windows FreeFrame plug-in of the same
# effect, every frame byte for byte and the GL state after every call (the first effect at
# 320x240 over 60 frames, the others in the host's short run), and once in a context without
# GLSL 4.10. The Wine part is skipped, with exit code 77, only when Wine or Xvfb is missing.
# usage: ffgl-wine-check.sh WINDOWS_BUILD WORK_DIR
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 WINDOWS_BUILD WORK_DIR" >&2; exit 2; }
win=$(cd "$1" && pwd) || exit 2
mkdir -p "$2" && work=$(cd "$2" && pwd) || exit 2
host_exe=$win/tests/ffgl/fluxgrain-ffgl-host.exe
effects=(Pellum Caldor Fennix Gralden Orvial Zentrik Lumbra Solvane)
fail=0

echo "-- FFGL DLLs: export and import tables"
for effect in "${effects[@]}"; do
  dll=$win/ffgl/Fluxgrain$effect.dll
  [ -f "$dll" ] || { echo "FAIL no $dll"; fail=1; continue; }
  table=$(x86_64-w64-mingw32-objdump -p "$dll") || { echo "FAIL $effect: objdump failed"; fail=1; continue; }
  exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0}
                 on {print $NF}' <<<"$table" | sort | tr '\n' ' ')
  imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$table" | sort | tr '\n' ' ')
  if [ "$exports" != "SetLogCallback plugMain " ]; then
    echo "FAIL Fluxgrain$effect.dll exports: $exports"; fail=1
  elif [ "$imports" != "kernel32.dll msvcrt.dll user32.dll " ]; then
    echo "FAIL Fluxgrain$effect.dll imports: $imports"; fail=1
  else
    echo "ok   Fluxgrain$effect.dll: exports plugMain and SetLogCallback only, imports $imports"
  fi
done
[ -f "$host_exe" ] || { echo "FAIL no $host_exe"; exit 1; }

if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null ||
   { ! command -v wine64 >/dev/null && [ ! -x /usr/lib/wine/wine64 ]; }; then
  echo "SKIP: 64-bit Wine is not installed (scripts/install-deps.sh --with-windows installs it);" \
       "the FFGL DLLs were not run"
  [ $fail -eq 0 ] && exit 77 || exit 1
fi
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/install-deps.sh installs it); the FFGL DLLs were not run"
  [ $fail -eq 0 ] && exit 77 || exit 1
fi

echo "-- the FFGL DLLs under Wine"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=$work/wine-prefix
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# A display of our own: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k >/dev/null 2>&1; kill $xvfb 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
wineserver -p
timeout -k 5 300 wineboot -i >/dev/null 2>&1 || { echo "FAIL wineboot failed"; exit 1; }

# The host's output must end with its "done rc=0" line: a crash under Wine can end with 0.
run_host() {
  local out rc=0
  out=$(timeout -k 5 240 wine "$host_exe" "$@" 2>&1) || rc=$?
  echo "$out" | grep -v '^done rc='
  [ $rc -eq 0 ] && grep -q '^done rc=0' <<<"$out"
}
first=1
for effect in "${effects[@]}"; do
  mode=(--quick)
  [ $first -eq 1 ] && mode=()
  first=0
  run_host "${mode[@]}" "$(winepath -w "$win/ffgl/Fluxgrain$effect.dll")" \
           "$(winepath -w "$win/plugins/OxaFG${effect}1.dll")" || { echo "FAIL Fluxgrain$effect.dll under Wine"; fail=1; }
done
MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=330 run_host --no-shaders "$(winepath -w "$win/ffgl/FluxgrainPellum.dll")" \
  || { echo "FAIL the shader failure under Wine"; fail=1; }
exit $fail
