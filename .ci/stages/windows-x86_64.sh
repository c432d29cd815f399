#!/usr/bin/env bash
# The 64-bit Windows DLLs: cross-built, inspected and run under 64-bit Wine against the Linux build;
# the FFGL DLLs in our FFGL test host against the Windows FreeFrame DLLs.
.ci/cross-build.sh cmake/mingw-x86_64.cmake build-win64
rc=0
tests/windows/wine-check.sh build-win64 build build-win64/wine-check || rc=$?
# 77: Wine could not be installed; the DLLs were still inspected (the script said so).
[ $rc -eq 0 ] || [ $rc -eq 77 ] || exit $rc
# The OBS module as a Win64 DLL (built when the build machine has libobs-dev's headers): it
# exports OBS's module entry points alone and imports obs.dll and system DLLs only. No Windows OBS
# runs here: the DLL is inspected, not loaded.
if [ -e /usr/include/obs/obs-module.h ]; then
  . tests/windows/wine-common.sh
  pe_tables x86_64-w64-mingw32-objdump build-win64/obs/bin/64bit/fluxgrain-obs.dll || exit 1
  [ "$exports" = "obs_module_free_locale obs_module_get_string obs_module_load obs_module_set_locale obs_module_set_pointer obs_module_ver" ] \
    || { echo "fluxgrain-obs.dll exports: $exports" >&2; exit 1; }
  [ "$imports" = "kernel32.dll msvcrt.dll obs.dll user32.dll" ] \
    || { echo "fluxgrain-obs.dll imports: $imports" >&2; exit 1; }
  echo "fluxgrain-obs.dll: exports the six module entry points; imports obs.dll, KERNEL32, msvcrt, USER32"
fi
# The FFGL plug-ins under 64-bit Wine on Xvfb, in our FFGL test host.
rc=0
tests/windows/ffgl-wine-check.sh build-win64 build-win64/ffgl-wine-check || rc=$?
[ $rc -eq 0 ] || [ $rc -eq 77 ] || exit $rc
