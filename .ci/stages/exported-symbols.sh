#!/usr/bin/env bash
# Every plug-in exports plugMain and nothing else.
for so in build/plugins/*.so; do
  syms=$(nm -D --defined-only "$so" | awk '{print $3}')
  [ "$syms" = "plugMain" ] || { echo "$so exports: $syms" >&2; exit 1; }
done
echo "every plug-in exports only plugMain"
