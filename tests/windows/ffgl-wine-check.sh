#!/bin/bash
# Checks the 64-bit Windows FFGL plug-ins of a mingw build: each DLL exports exactly plugMain and
# SetLogCallback and imports only KERNEL32 and msvcrt (OpenGL is found at run time, and the face
# shows no message box: USER32 is not needed); then, under 64-bit
# Wine on a private Xvfb display (WGL needs an X server), the Windows build of our FFGL test host
# drives each one in a GL 4.1 core context against the Windows FreeFrame plug-in of the same
# effect, every frame byte for byte and the GL state after every call (the first effect at
# 320x240 over 60 frames, the others in the host's short run), and once in a context without
# GLSL 4.10. The Wine part is skipped, with exit code 77, only when Wine or Xvfb is missing.
# usage: ffgl-wine-check.sh WINDOWS_BUILD WORK_DIR
set -uo pipefail
. "$(dirname "$0")/wine-common.sh"
[ $# -eq 2 ] || { echo "usage: $0 WINDOWS_BUILD WORK_DIR" >&2; exit 2; }
win=$(cd "$1" && pwd) || exit 2
mkdir -p "$2" && work=$(cd "$2" && pwd) || exit 2
host_exe=$win/tests/ffgl/fluxgrain-ffgl-host.exe
. "$(dirname "$0")/../../scripts/effectTable.sh"
mapfile -t effects < <(effect_column ffgl_file)
mapfile -t plugins < <(effect_column name)
fail=0

echo "-- FFGL DLLs: export and import tables"
for effect in "${effects[@]}"; do
  dll=$win/ffgl/$effect.dll
  [ -f "$dll" ] || { echo "FAIL no $dll"; fail=1; continue; }
  pe_tables x86_64-w64-mingw32-objdump "$dll" || { echo "FAIL $effect: objdump failed"; fail=1; continue; }
  if [ "$exports" != "SetLogCallback plugMain" ]; then
    echo "FAIL $effect.dll exports: $exports"; fail=1
  elif [ "$imports" != "kernel32.dll msvcrt.dll" ]; then
    echo "FAIL $effect.dll imports: $imports"; fail=1
  else
    echo "ok   $effect.dll: exports plugMain and SetLogCallback only, imports $imports"
  fi
done
[ -f "$host_exe" ] || { echo "FAIL no $host_exe"; exit 1; }

if ! wine_installed 64; then
  echo "SKIP: 64-bit Wine is not installed (scripts/install-deps.sh --with-windows installs it);" \
       "the FFGL DLLs were not run"
  [ $fail -eq 0 ] && exit 77 || exit 1
fi
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/install-deps.sh installs it); the FFGL DLLs were not run"
  [ $fail -eq 0 ] && exit 77 || exit 1
fi

echo "-- the FFGL DLLs under Wine"
# A display of our own: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k >/dev/null 2>&1; kill $xvfb 2>/dev/null; rm -rf "$work/wine-prefix"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
wine_prefix win64 "$work/wine-prefix" || { echo "FAIL no Wine prefix"; exit 1; }

run_host() { run_wine 240 "$host_exe" "$@"; }
first=1
for k in "${!effects[@]}"; do
  mode=(--quick)
  [ "$k" -ne 0 ] || mode=()
  run_host "${mode[@]}" "$(winepath -w "$win/ffgl/${effects[k]}.dll")" \
           "$(winepath -w "$win/plugins/${plugins[k]}.dll")" || { echo "FAIL ${effects[k]}.dll under Wine"; fail=1; }
done
MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=330 run_host --no-shaders "$(winepath -w "$win/ffgl/${effects[0]}.dll")" \
  || { echo "FAIL the shader failure under Wine"; fail=1; }
exit $fail
