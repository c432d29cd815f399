#!/usr/bin/env bash
# Every FFGL plug-in exports plugMain and SetLogCallback and nothing else, and links no OpenGL
# library (it finds the host's context's functions at run time).
count=0
for so in build/ffgl/Fluxgrain*.so; do
  [ -e "$so" ] || { echo "no FFGL plug-ins in build/ffgl" >&2; exit 1; }
  syms=$(nm -D --defined-only "$so" | awk '{print $3}' | sort | xargs)
  [ "$syms" = "SetLogCallback plugMain" ] || { echo "$so exports: $syms" >&2; exit 1; }
  gl=$(readelf -d "$so" | grep -E 'NEEDED.*lib(GL|OpenGL|EGL|GLX)' || true)
  [ -z "$gl" ] || { echo "$so links an OpenGL library: $gl" >&2; exit 1; }
  count=$((count + 1))
done
[ $count -eq 8 ] || { echo "$count FFGL plug-ins in build/ffgl, expected 8" >&2; exit 1; }
echo "each of the 8 FFGL plug-ins exports only plugMain and SetLogCallback and links no OpenGL library"
