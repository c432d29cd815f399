#!/usr/bin/env bash
# The scripted page against the tool: for every case, the SHA-256 the page shows for the last of N
# frames of the test pattern must be the SHA-256 of the last frame `fluxgrain render` writes for
# the same effect, size, frame count and settings; and #walk must name the walk asked for.
#   tests/web/page-digests.sh PAGE_DIR FLUXGRAIN_TOOL [WALK...]   (walks: cpu gpu; both by default)
set -euo pipefail
page_dir=$1 tool=$2
shift 2
walks=("${@:-cpu gpu}")
read -r -a walks <<<"${walks[*]}"
source "$(dirname "$0")/serve.sh"
serve_page "$page_dir"
work=$(mktemp -d)

# effect, size, frames, settings (NAME=VALUE, blank-separated; names as the plug-in spells them,
# in any case, or by index)
cases=(
  "pellum 320x240 4"
  "caldor 320x240 3 blend=0.9 Dist+Mul=0.2"
  "fennix 320x240 3 Step+Val=0.95 4=0.1"
  "orvial 320x240 3 SCALE+XY1=0.05 scale+xy4=1"
  "zentrik 320x240 3 Scale+XY3=0.8 Blend=0.33"
  "gralden 320x240 3 Ang+Mul=0.05 Dist+Mul=1"
  "lumbra 320x240 3 Step+Val=0 Blend=1"
  "solvane 320x240 3 Scale+XY2=0.77"
  "pellum 161x97 3 Blend=1.5 Dist+Mul=-0.25"
  "caldor 161x97 2"
  "fennix 161x97 2 Dist+Mul=0.4"
  "orvial 161x97 2 Step+Val=0.3"
  "zentrik 161x97 3"
  "gralden 161x97 2 Blend=0.05"
  "lumbra 161x97 2 Scale+XY3=0.6"
  "solvane 161x97 3 Ang+Mul=1"
)
failures=0
for row in "${cases[@]}"; do
  read -r effect size frames sets <<<"$row"
  query="effect=$effect&size=$size&frames=$frames"
  tool_args=()
  for set in $sets; do
    query+="&set=$set"
    tool_args+=(--set "${set//+/ }")
  done
  width=${size%x*} height=${size#*x}
  "$tool" render "$effect" --size "$size" --frames "$frames" --depth 32 --quiet "${tool_args[@]}" \
    -o - >"$work/frames.rgba" || { echo "fluxgrain render $effect failed" >&2; exit 1; }
  want=$(tail -c $((width * height * 4)) "$work/frames.rgba" | sha256sum | cut -d' ' -f1)
  for walk in "${walks[@]}"; do
    dom=$(page_dom "$PAGE_URL/index.html?$query&walk=$walk")
    got=$(element_text "$dom" digest) ran=$(element_text "$dom" walk)
    if [ "$got" = "$want" ] && [ "$ran" = "$walk" ]; then
      echo "ok   $walk $query"
    else
      echo "FAIL $walk $query: page $got (walk $ran), tool $want" >&2
      sed -n 's/.*<li>\(.*\)<\/li>.*/  page says: \1/p' <<<"$dom" >&2
      failures=$((failures + 1))
    fi
  done
done
[ $failures -eq 0 ] || { echo "$failures of the page's digests differ from the tool's" >&2; exit 1; }
echo "the page's digests equal the tool's: ${#cases[@]} cases, walks ${walks[*]}"
