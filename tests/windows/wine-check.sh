#!/bin/bash
# Checks the Windows DLLs of a mingw build, 32-bit (i686) or 64-bit (x86-64), as the DLLs say: each
# exports exactly plugMain and imports only system DLLs; then, under Wine of the same word width in
# a prefix of its own and without a display, the Windows reference host loads each DLL with
# LoadLibraryA, runs frames through plugMain and must write the same bytes as the Linux build's
# plug-in with the same input and parameters, and a frame-path error must reach MessageBoxA (caught
# through the DLL's import table) with its caption and text. The Wine part is skipped, with exit
# code 77, only when Wine is not installed.
# usage: wine-check.sh WINDOWS_BUILD LINUX_BUILD WORK_DIR
set -uo pipefail
. "$(dirname "$0")/wine-common.sh"
[ $# -eq 3 ] || { echo "usage: $0 WINDOWS_BUILD LINUX_BUILD WORK_DIR" >&2; exit 2; }
win=$(cd "$1" && pwd) || exit 2
linux=$(cd "$2" && pwd) || exit 2
mkdir -p "$3" && work=$(cd "$3" && pwd) || exit 2
host_exe=$win/tests/host/fluxgrain-drive.exe
linux_drive=$linux/tests/host/fluxgrain-drive
dlls=("$win"/plugins/OxaFG*1.dll)
[ -e "${dlls[0]}" ] || { echo "wine-check: no DLLs in $win/plugins" >&2; exit 1; }
[ ${#dlls[@]} -eq 8 ] || { echo "wine-check: ${#dlls[@]} DLLs in $win/plugins, expected 8" >&2; exit 1; }
# The machine a PE file is built for: the 16-bit field after the "PE\0\0" signature, whose offset
# is at 0x3c.
pe_machine() {
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((at + 4)) -N2 "$1" | tr -d ' '
}
case $(pe_machine "${dlls[0]}") in
  014c) bits=32 objdump=i686-w64-mingw32-objdump wine_arch=win32 ;;
  8664) bits=64 objdump=x86_64-w64-mingw32-objdump wine_arch=win64 ;;
  *) echo "wine-check: ${dlls[0]} is neither an i386 nor an x86-64 DLL" >&2; exit 1 ;;
esac
fail=0

echo "-- export and import tables, calling convention"
for dll in "${dlls[@]}"; do
  name=$(basename "$dll")
  pe_tables "$objdump" "$dll" || { echo "FAIL $name: objdump failed"; fail=1; continue; }
  if [ $bits -eq 32 ]; then
    table=$("$objdump" -p "$dll")
    # __stdcall: plugMain itself pops its three 4-byte arguments on return.
    base=$(awk '/^ImageBase/ {print $2}' <<<"$table")
    rva=$(sed -n 's/.*+base\[ *1\] *\([0-9a-fA-F]*\) Export RVA.*/\1/p' <<<"$table")
    ret=
    if [ -n "$base" ] && [ -n "$rva" ]; then
      start=$((0x$base + 0x$rva))
      ret=$("$objdump" -d --start-address=$start --stop-address=$((start + 256)) "$dll" |
            grep -m1 -E '\sret' | sed 's/.*\(ret.*\)/\1/; s/ \+/ /g')
    fi
    got=$ret want='ret $0xc' note="returning with $ret"
    wrong="plugMain returns with '${ret:-?}', not the __stdcall 'ret \$0xc'"
  else
    # x64 has one calling convention: what matters is that every DLL is built for x86-64.
    got=$(pe_machine "$dll") want=8664 note="x86-64"
    wrong="built for machine $got, not x86-64 (8664)"
  fi
  if [ "$exports" != "plugMain" ]; then
    echo "FAIL $name exports: $exports"; fail=1
  elif [ "$imports" != "kernel32.dll msvcrt.dll user32.dll" ]; then
    echo "FAIL $name imports: $imports (only KERNEL32, msvcrt and USER32 are system DLLs)"; fail=1
  elif [ "$got" != "$want" ]; then
    echo "FAIL $name: $wrong"; fail=1
  else
    echo "ok   $name: exports plugMain only ($note), imports $imports"
  fi
done

if ! wine_installed $bits; then
  echo "SKIP: Wine ($bits-bit) is not installed (scripts/install-deps.sh --with-windows installs" \
       "it); the DLLs were not run"
  [ $fail -eq 0 ] && exit 77 || exit 1
fi

echo "-- the DLLs under Wine"
# No display: a message box that is not caught returns at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work/wine-prefix"' EXIT
wine_prefix $wine_arch "$work/wine-prefix" || exit 1

# The runs both builds make: a fixed picture, parameters changed after the first frame and again
# later (index 7 does not exist in the seven-parameter plug-ins and must be refused on both), in
# 32-bit pixels and, on an odd frame size, in 24-bit ones.
frames=8
changes=(1:0=0.5 1:1=0.9 1:5=0.25 4:6=0.2 4:7=0.8)
for dll in "${dlls[@]}"; do
  name=$(basename "$dll" .dll)
  so=$linux/plugins/$name.so
  for format in 64x48 37x23:24; do
    out=$work/$name-${format/:/-}
    "$linux_drive" "$so" $format $frames pattern:7 "$out.linux" "${changes[@]}" >/dev/null 2>&1 \
      || { echo "FAIL $name: the Linux build's $format run failed"; fail=1; continue 2; }
    if ! log=$(run_wine 60 "$host_exe" "$(winepath -w "$dll")" $format $frames pattern:7 \
                       "$(winepath -w "$out.win")" "${changes[@]}"); then
      echo "FAIL $name: the $format run under Wine failed:"; echo "$log"; fail=1; continue 2
    fi
    if ! cmp -s "$out.linux" "$out.win"; then
      echo "FAIL $name: the DLL's $format frames differ from the Linux build's:" \
           "$(cmp "$out.linux" "$out.win" 2>&1)"
      fail=1; continue 2
    fi
  done
  # A host thread left in another floating-point state: the same frames.
  for state in x87-single downward ftz; do
    out=$work/$name-64x48
    if ! log=$(run_wine 60 "$host_exe" --fp $state "$(winepath -w "$dll")" 64x48 $frames pattern:7 \
                       "$(winepath -w "$out.$state.win")" "${changes[@]}"); then
      echo "FAIL $name: the run under Wine with the state $state failed:"; echo "$log"; fail=1
      continue 2
    fi
    if ! cmp -s "$out.linux" "$out.$state.win"; then
      echo "FAIL $name: with the state $state the DLL's frames differ from the Linux build's"
      fail=1; continue 2
    fi
  done
  if ! msg=$(run_wine 60 "$host_exe" --message "$(winepath -w "$dll")"); then
    echo "FAIL $name: the message box check failed:"; echo "$msg"; fail=1; continue
  fi
  echo "ok   $name ($wine_arch): $frames frames of 64x48 (32-bit) and 37x23 (24-bit) byte-equal" \
       "to the Linux build's, also on a thread left with x87 single precision, rounding down or" \
       "flush-to-zero; $msg"
done
exit $fail
