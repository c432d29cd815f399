#!/usr/bin/env bash
# Checks what scripts/package.sh wrote into DIST the way people install it:
#  - each .deb unpacked with dpkg-deb -x into a scratch root: its control fields, its files and
#    their architecture; from the amd64 one, `fluxgrain --version` and `fluxgrain list`, the
#    Gem test against [pix_freeframe fluxgrain/...] with the root's Pd extra folder, the frei0r
#    filters found by FFmpeg in the root's frei0r-1 folder (when it has any), and the demo patch;
#  - each deken package named as deken expects, with its .dek.txt and a matching .dek.sha256,
#    holding exactly its files; the Linux amd64 one unpacked into a scratch Pd search path and
#    tested there with Gem and the demo patch;
#  - the amd64 .deb's FFGL plug-ins run in our FFGL test host (an EGL context on llvmpipe)
#    against the package's FreeFrame plug-ins;
#  - each Windows zip holding exactly its DLLs (of the right machine) and the note, the FFGL zip
#    its eight 64-bit DLLs and the note on where FFGL hosts look;
#  - the web zip holding exactly the page, which, served from its folder, shows the digest of the
#    amd64 package's `fluxgrain render` on both walks (each .deb holds the same page).
# usage: check-packages.sh DIST WORK_DIR REFERENCE_HOST
#   REFERENCE_HOST: build/tests/host/fluxgrain-drive, against which Gem's frames are compared.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
[ $# -eq 3 ] || { echo "usage: $0 DIST WORK_DIR REFERENCE_HOST" >&2; exit 2; }
dist=$(cd "$1" && pwd); work=$2; reference=$(realpath "$3")
rm -rf "$work" && mkdir -p "$work" && work=$(cd "$work" && pwd)
version=$(sed -n 's/^project(Fluxgrain VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
# The effects' names, from their table (effects/effects.txt).
source "$src/scripts/effectTable.sh"
mapfile -t plugins < <(effect_column name)
mapfile -t ffgl_plugins < <(effect_column ffgl_file)
mapfile -t filters < <(effect_column filter)
ffgl_host=$(dirname "$reference")/../ffgl/fluxgrain-ffgl-host
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
xvfb() { xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" "$@"; }
# The files of the web page: its sources' folder, the WebAssembly module and the gallery's
# picture of each effect.
web_files=($(cd "$src/web/page" && ls) fluxgrain.js fluxgrain.wasm)
for p in "${plugins[@]}"; do effect=${p#OxaFG} && effect=${effect%1} && web_files+=("gallery/${effect,}.png"); done

# The listing of an archive (deb: data files; zip: entries) against the expected one.
same_list() {  # WHAT GOT_FILE EXPECTED_FILE
  if diff -u "$3" "$2" >"$work/diff"; then ok "$1 holds exactly the expected files"
  else fail "$1 holds other files than expected:"; cat "$work/diff"; fi
}

# The Gem test of gem_check.py on the plug-ins a patch loads as fluxgrain/NAME from EXTRA_DIR.
gem_test() {  # WHAT EXTRA_DIR WORK
  local names=()
  for p in "${plugins[@]}"; do names+=("fluxgrain/$p"); done
  if "$src/tests/gem/gem-smoke.sh" "$2" "$3" "$reference" "${names[@]}" >"$3.log" 2>&1; then
    ok "$1: Gem loads [pix_freeframe fluxgrain/...] and its frames equal the reference host's"
  else fail "$1: the Gem test failed:"; tail -n 20 "$3.log"; fi
}

# The fixed form a patch types, [pix_freeframe fluxgrain/NAME], for all eight in one chain.
fixed_form_test() {  # WHAT EXTRA_DIR WORK
  local w=$3 i=0
  mkdir -p "$w" && rm -f "$w"/frame*.tif
  {
    printf '#N canvas 0 0 400 300 10;\n#X declare -lib Gem;\n'
    printf '#X obj 10 10 r ff-win;\n#X obj 10 30 gemwin;\n#X obj 10 60 r ff-frames;\n'
    printf '#X obj 10 80 until;\n#X obj 10 100 gemhead;\n#X obj 10 120 pix_test;\n'
    printf '#X obj 10 140 pix_buf;\n#X obj 200 140 r ff-buf;\n#X obj 200 180 r ff-wr;\n'
    for p in "${plugins[@]}"; do printf '#X obj 10 %d pix_freeframe fluxgrain/%s;\n' $((160 + 20 * i)) "$p"; i=$((i + 1)); done
    printf '#X obj 10 400 pix_writer;\n'
    printf '#X connect 0 0 1 0;\n#X connect 2 0 3 0;\n#X connect 3 0 4 0;\n#X connect 4 0 5 0;\n'
    printf '#X connect 5 0 6 0;\n#X connect 7 0 6 0;\n#X connect 6 0 9 0;\n#X connect 8 0 17 0;\n'
    for i in 9 10 11 12 13 14 15 16; do printf '#X connect %d 0 %d 0;\n' $i $((i + 1)); done
  } >"$w/fixed.pd"
  xvfb timeout 120 pd -noprefs -nogui -noaudio -nomidi -nrt -stderr -batch -path "$2" -open "$w/fixed.pd" \
    -send "ff-wr file $w/frame 0" -send "ff-wr auto 1" -send "ff-buf auto 1" -send "ff-win dimen 64 64" \
    -send "ff-win create" -send "ff-frames 5" -send "pd-fixed.pd menuclose 1" -send "pd quit" >"$w/pd.log" 2>&1 || true
  local created frames
  created=$(grep -c '^param#1: Scale XY1' "$w/pd.log" || true)
  frames=$(find "$w" -name 'frame*.tif' | wc -l)
  if ! grep -qE "^error: |couldn't create" "$w/pd.log" && [ "$created" -eq 8 ] && [ "$frames" -eq 5 ]; then
    ok "$1: [pix_freeframe fluxgrain/NAME] creates all eight, frames run through them"
  else fail "$1: [pix_freeframe fluxgrain/NAME]: $created of 8 created, $frames of 5 frames (log $w/pd.log):"
    grep -E "^error: |couldn't create" "$w/pd.log" || true; fi
}

demo_test() {  # WHAT PATCH WORK
  if xvfb python3 "$here/demo_check.py" "$2" "$3" --film "$film" >"$3.log" 2>&1; then
    ok "$1: the demo patch runs every effect, each differing from the source, with no error"
  else fail "$1: the demo patch failed:"; cat "$3.log"; fi
}

# A user's video file for the demo patch (Gem reads it through gem-plugin-gmerlin).
film=$work/film.mp4
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=96x64:rate=25:duration=2 -c:v mpeg4 "$film"

# One of tests/editors/'s checks (SCRIPT ARGS...) for WHAT, reported by its last line; one that
# skips (an editor not installed) is a note.
editors_check() {
  local what=$1 script=$2 rc=0; shift 2
  "$(dirname "$0")/../editors/$script" "$@" >"$work/editors.log" 2>&1 || rc=$?
  case $rc in
    0) ok "$what: $(tail -n 1 "$work/editors.log")" ;;
    77) echo "note: $what: $(tail -n 1 "$work/editors.log")" ;;
    *) fail "$what: $script failed:"; cat "$work/editors.log" ;;
  esac
}

declare -A machine=([amd64]="X86-64" [i386]="Intel 80386" [arm64]="AArch64" [armhf]="ARM")
for arch in amd64 i386 arm64 armhf; do
  deb=$dist/fluxgrain_${version}_$arch.deb
  [ -f "$deb" ] || { fail "no $(basename "$deb")"; continue; }
  root=$work/deb-$arch/root
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root"
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)/$(field Version)/$(field Architecture)" = "fluxgrain/$version/$arch" ] \
    && ok "$arch deb: package fluxgrain, version $version" \
    || fail "$arch deb: control says $(field Package)/$(field Version)/$(field Architecture)"
  for dep in libc6 libstdc++6 libgomp1; do
    grep -q "\b$dep\b" <<<"$(field Depends)" || fail "$arch deb: Depends lacks $dep: $(field Depends)"
  done
  {
    for p in "${plugins[@]}"; do echo "usr/lib/pd/extra/fluxgrain/$p.so"; done
    echo usr/lib/pd/extra/fluxgrain/fluxgrain-demo.pd
    echo usr/lib/pd/extra/fluxgrain/README.txt
    (cd "$root" && find usr/lib/frei0r-1 -name '*.so' 2>/dev/null || true)
    for effect in "${filters[@]}"; do
      printf '%s\n' "usr/share/shotcut/qml/filters/$effect/meta.qml" \
        "usr/share/shotcut/qml/filters/$effect/ui.qml" "usr/share/kdenlive/effects/frei0r_$effect.xml"
    done
    [ "$arch" != amd64 ] || for p in "${ffgl_plugins[@]}"; do echo "usr/lib/ffgl/fluxgrain/$p.so"; done
    for f in "${web_files[@]}"; do echo "usr/share/fluxgrain/web/$f"; done
    printf '%s\n' usr/share/doc/fluxgrain/README.md.gz usr/share/doc/fluxgrain/changelog.gz \
      usr/share/doc/fluxgrain/copyright usr/share/lintian/overrides/fluxgrain
    [ "$arch" != amd64 ] || printf '%s\n' usr/bin/fluxgrain usr/share/man/man1/fluxgrain.1.gz \
      usr/lib/x86_64-linux-gnu/obs-plugins/fluxgrain-obs.so \
      usr/share/obs/obs-plugins/fluxgrain-obs/locale/en-US.ini
  } | sort >"$work/deb-$arch/expected"
  (cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$work/deb-$arch/got"
  same_list "$arch deb" "$work/deb-$arch/got" "$work/deb-$arch/expected"
  for so in "$root"/usr/lib/pd/extra/fluxgrain/*.so "$root"/usr/lib/frei0r-1/*.so \
            "$root"/usr/lib/ffgl/fluxgrain/*.so "$root"/usr/bin/*; do
    [ -f "$so" ] || continue
    readelf -h "$so" | grep -q "Machine:.*${machine[$arch]}" \
      || fail "$arch deb: ${so#$root/} is not built for $arch: $(readelf -h "$so" | grep Machine:)"
  done
  [ "$arch" = amd64 ] || continue

  got=$("$root/usr/bin/fluxgrain" --version)
  [ "$got" = "fluxgrain $version" ] && ok "amd64 deb: fluxgrain --version says '$got'" \
    || fail "amd64 deb: fluxgrain --version says '$got', expected 'fluxgrain $version'"
  listed=$("$root/usr/bin/fluxgrain" list | grep -c '^OxaFG' || true)
  [ "$listed" -eq ${#plugins[@]} ] && ok "amd64 deb: the installed fluxgrain finds the ${#plugins[@]} plug-ins by itself" \
    || fail "amd64 deb: the installed fluxgrain lists $listed plug-ins"
  MANWIDTH=200 man -l "$root/usr/share/man/man1/fluxgrain.1.gz" 2>&1 | grep -qE "fluxgrain +- +run video" \
    && ok "amd64 deb: the man page reads" || fail "amd64 deb: the man page does not read"
  gem_test "amd64 deb" "$root/usr/lib/pd/extra" "$work/deb-amd64/gem"
  fixed_form_test "amd64 deb" "$root/usr/lib/pd/extra" "$work/deb-amd64/fixed"
  demo_test "amd64 deb" "$root/usr/lib/pd/extra/fluxgrain/fluxgrain-demo.pd" "$work/deb-amd64/demo"
  # Debian's OBS finds the module in these folders with no setting; the real OBS records one of
  # its filters from the package's files. OBS is suggested: the module alone needs libobs.
  grep -q "\bobs-studio\b" <<<"$(field Suggests)" && ok "amd64 deb: suggests obs-studio" \
    || fail "amd64 deb: Suggests lacks obs-studio: $(field Suggests)"
  ! grep -q "libobs" <<<"$(field Depends)" || fail "amd64 deb: depends on libobs: $(field Depends)"
  if "$src/tests/obs/real-obs.sh" "$root/usr/lib/x86_64-linux-gnu/obs-plugins" \
       "$root/usr/share/obs/obs-plugins" "$work/deb-amd64/obs" >"$work/obs.log" 2>&1
  then ok "amd64 deb: OBS Studio records Fluxgrain Gralden from the package's module"
  else fail "amd64 deb: OBS Studio with the package's module:"; tail -n 20 "$work/obs.log"; fi
  # The FFGL plug-ins as installed, against the FreeFrame plug-ins beside them (the short run).
  for i in "${!ffgl_plugins[@]}"; do
    so=$root/usr/lib/ffgl/fluxgrain/${ffgl_plugins[$i]}.so
    rc=0
    "$ffgl_host" --quick "$so" "$root/usr/lib/pd/extra/fluxgrain/${plugins[$i]}.so" \
      >"$work/ffgl.log" 2>&1 || rc=$?
    if [ $rc -eq 0 ]; then ok "amd64 deb: the FFGL plug-in ${ffgl_plugins[$i]} runs in our FFGL host, frames byte-equal"
    elif [ $rc -eq 77 ]; then echo "note: $(grep -m1 SKIP "$work/ffgl.log")"; break
    else fail "amd64 deb: the FFGL plug-in ${ffgl_plugins[$i]} fails in our FFGL host:"; grep -v '^ok' "$work/ffgl.log"; fi
  done
  # FFmpeg, GStreamer and MLT look in FREI0R_PATH and then in /usr/lib/frei0r-1.
  for filter in "$root"/usr/lib/frei0r-1/*.so; do
    [ -f "$filter" ] || { echo "note: the amd64 deb holds no frei0r filters"; break; }
    name=$(basename "$filter" .so)
    if FREI0R_PATH=$root/usr/lib/frei0r-1 ffmpeg -nostdin -loglevel error -f lavfi \
         -i testsrc=size=64x48:rate=25 -frames:v 3 -vf "frei0r=$name" -f null - >"$work/ffmpeg.log" 2>&1
    then ok "amd64 deb: FFmpeg finds and runs the frei0r filter $name"
    else fail "amd64 deb: FFmpeg cannot run the frei0r filter $name:"; cat "$work/ffmpeg.log"; fi
  done
  # The editors' descriptions as the package installs them, against its filters and the editors.
  editors_check "amd64 deb" check-descriptions.py "$root/usr/share/shotcut/qml/filters" \
    "$root/usr/share/kdenlive/effects" "$root/usr/lib/frei0r-1"
  editors_check "amd64 deb" shotcut-loads.sh "$root/usr/share/shotcut/qml/filters" \
    "$root/usr/lib/frei0r-1" "$work/deb-amd64/shotcut"
done

declare -A dek_ext=([Linux-amd64-32]=so [Linux-i386-32]=so [Linux-arm64-32]=so
  [Linux-armv7-32]=so [Windows-amd64-32]=dll [Windows-i386-32]=dll)
for platform in Linux-amd64-32 Linux-i386-32 Linux-arm64-32 Linux-armv7-32 Windows-amd64-32 Windows-i386-32; do
  dek="$dist/fluxgrain[v$version]($platform).dek"
  [ -f "$dek" ] || { fail "no $(basename "$dek")"; continue; }
  [ "$(cat "$dek.sha256")" = "$(sha256sum "$dek" | cut -d' ' -f1)" ] \
    && ok "$platform dek: .dek.sha256 matches" || fail "$platform dek: .dek.sha256 does not match"
  objects=$(cut -f1 "$dek.txt")
  [ "$objects" = "$(printf 'fluxgrain/%s\n' "${plugins[@]}")" ] \
    && ! grep -qvP '^fluxgrain/\S+\t\S' "$dek.txt" \
    && ok "$platform dek: .dek.txt names the ${#plugins[@]} plug-ins" \
    || fail "$platform dek: .dek.txt names other objects: $objects"
  d=$work/dek-$platform
  mkdir -p "$d"
  {
    echo fluxgrain/
    for p in "${plugins[@]}"; do echo "fluxgrain/$p.${dek_ext[$platform]}"; done
    echo fluxgrain/fluxgrain-demo.pd
    echo fluxgrain/README.txt
  } | sort >"$d/expected"
  unzip -Z1 "$dek" | sort >"$d/got"
  same_list "$platform dek" "$d/got" "$d/expected"
  [ "$platform" = Linux-amd64-32 ] || continue
  # As deken installs it: the package's folder inside a folder on Pd's search path.
  mkdir -p "$d/externals"
  unzip -q "$dek" -d "$d/externals"
  gem_test "$platform dek" "$d/externals" "$d/gem"
  fixed_form_test "$platform dek" "$d/externals" "$d/fixed"
  demo_test "$platform dek" "$d/externals/fluxgrain/fluxgrain-demo.pd" "$d/demo"
done

# A Windows zip: exactly its folder, the DLLs (all of the PE format) and the note, which must
# match each pattern given.
#   check_zip BASE PE_FORMAT "DLL..." PATTERN...
check_zip() {
  local base=$1 format=$2 dlls=($3) zip=$dist/$1.zip p
  shift 3
  [ -f "$zip" ] || { fail "no $(basename "$zip")"; return; }
  {
    echo "$base/"
    for p in "${dlls[@]}"; do echo "$base/$p.dll"; done
    echo "$base/README.txt"
  } | sort >"$work/$base.expected"
  unzip -Z1 "$zip" | sort >"$work/$base.got"
  same_list "$base.zip" "$work/$base.got" "$work/$base.expected"
  mkdir -p "$work/$base" && unzip -q -o "$zip" -d "$work"
  for p in "${dlls[@]}"; do
    objdump -f "$work/$base/$p.dll" 2>/dev/null | grep -q "file format $format" \
      || fail "$base.zip: $p.dll is not a $format DLL"
  done
  for p in "$@"; do
    grep -q "$p" "$work/$base/README.txt" || { fail "$base.zip: the note does not say where the DLLs go ($p)"; return; }
  done
  ok "$base.zip: the note says where the DLLs go"
}
check_zip "fluxgrain-$version-windows-32bit" pei-i386 "${plugins[*]}" "fluxgrain/OxaFGPellum1"
check_zip "fluxgrain-$version-windows-64bit" pei-x86-64 "${plugins[*]}" "fluxgrain/OxaFGPellum1"
# Where Resolume looks: its Extra Effects folder, or the folders of its video preferences.
check_zip "fluxgrain-$version-ffgl-windows-64bit" pei-x86-64 "${ffgl_plugins[*]}" \
  'Resolume Arena\\Extra Effects' 'Preferences > Video'

# The web page from its zip, served as a static host serves it: the scripted page's digest must
# be the installed tool's for the same frames, on both walks.
web_base="fluxgrain-$version-web"
if [ -f "$dist/$web_base.zip" ]; then
  { printf '%s\n' "$web_base/" "$web_base/gallery/"; for f in "${web_files[@]}"; do echo "$web_base/$f"; done; } | sort >"$work/web.expected"
  unzip -Z1 "$dist/$web_base.zip" | sort >"$work/web.got"
  same_list "$web_base.zip" "$work/web.got" "$work/web.expected"
  unzip -q -o "$dist/$web_base.zip" -d "$work"
  tool=$work/deb-amd64/root/usr/bin/fluxgrain
  if [ -x "$tool" ] && command -v chromium >/dev/null; then
    (
      source "$src/tests/web/serve.sh"
      serve_page "$work/$web_base"
      want=$("$tool" render solvane --size 96x64 --frames 3 --depth 32 --set "Blend=0.6" -q -o - |
             tail -c $((96 * 64 * 4)) | sha256sum | cut -d' ' -f1)
      for walk in cpu gpu; do
        dom=$(page_dom "$PAGE_URL/index.html?effect=solvane&size=96x64&frames=3&set=Blend=0.6&walk=$walk")
        [ "$(element_text "$dom" digest)/$(element_text "$dom" walk)" = "$want/$walk" ] \
          || { echo "the page's $walk digest $(element_text "$dom" digest) is not the tool's $want"; exit 1; }
      done
    ) >"$work/web.log" 2>&1 && ok "$web_base.zip: the page, served from its folder, gives the tool's frames on both walks" \
      || { fail "$web_base.zip: the served page:"; cat "$work/web.log"; }
  else
    echo "note: $web_base.zip: the page was not run (no chromium, or no amd64 deb's tool)"
  fi
else
  fail "no $web_base.zip"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
