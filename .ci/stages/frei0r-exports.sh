#!/usr/bin/env bash
# Every frei0r filter exports the nine frei0r entry points and nothing else.
expected="f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value"
expected+=" f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update"
count=0
for so in build/frei0r/fluxgrain_*.so; do
  [ -e "$so" ] || { echo "no frei0r filters in build/frei0r" >&2; exit 1; }
  syms=$(nm -D --defined-only "$so" | awk '{print $3}' | sort | xargs)
  [ "$syms" = "$expected" ] || { echo "$so exports: $syms" >&2; exit 1; }
  count=$((count + 1))
done
[ $count -eq 8 ] || { echo "$count frei0r filters in build/frei0r, expected 8" >&2; exit 1; }
echo "each of the 8 frei0r filters exports only the frei0r entry points"
