# Reads effects/effects.txt, the one table of the effects, for the scripts and checks that list
# them (sourced): `effect_column COLUMN` prints that column, a line per effect in the table's
# order. COLUMN: source, key, id, name, ffgl_id, ffgl_file, filter, word, shown or deken.
effect_table=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/effects/effects.txt
effect_column() {
  local columns=" source key id name ffgl_id ffgl_file filter word shown deken " before
  [[ $columns == *" $1 "* ]] || { echo "effect_column: no column '$1'" >&2; return 2; }
  before=${columns%% "$1" *}
  sed -e '/^#/d' -e '/^[[:space:]]*$/d' -e 's/[[:space:]]*|[[:space:]]*/\t/g' "$effect_table" \
    | cut -f "$(wc -w <<<"$before x")"
}
# deken's object list: what a patch types into [pix_freeframe ...], one a line with a tab.
deken_objects() {
  paste <(effect_column name) <(effect_column word) <(effect_column deken) \
    | awk -F'\t' '{ printf "fluxgrain/%s\tFreeFrame effect for [pix_freeframe]: %s, %s\n", $1, $2, $3 }'
}
