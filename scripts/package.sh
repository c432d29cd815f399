#!/usr/bin/env bash
# Builds what people install and writes it into dist/ (emptied first):
#   fluxgrain_VERSION_ARCH.deb             Debian packages (amd64 with the tool; i386, arm64 and
#                                          armhf with the plug-ins and filters)
#   fluxgrain[vVERSION](PLATFORM).dek       Pd packages for deken, each with .dek.txt and .dek.sha256
#   fluxgrain-VERSION-windows-BITS.zip      the Windows DLLs with a note on where they go
#   fluxgrain-VERSION-ffgl-windows-64bit.zip  the 64-bit FFGL DLLs with a note on where hosts look
#   fluxgrain-VERSION-web.zip               the web page, a folder any static host serves (the
#                                          Debian packages carry it in /usr/share/fluxgrain/web)
# Each target is built in build-pkg/TARGET and installed with `cmake --install` (so whatever the
# build installs is packaged). A target whose cross compiler is missing is left out with a
# warning; a target that fails to build fails the script.
# usage: scripts/package.sh [TARGET...]   (default: every target: web linux-amd64 linux-i386
#        linux-arm64 linux-armhf windows-i386 windows-amd64)
# Environment: FLUXGRAIN_MAINTAINER ("Name <address>") for the Debian packages.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
dist=$src/dist
work=$src/build-pkg
maintainer=${FLUXGRAIN_MAINTAINER:-Fluxgrain developers <fluxgrain@users.noreply.example.org>}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(web linux-amd64 linux-i386 linux-arm64 linux-armhf windows-i386 windows-amd64)
# The plug-ins' names, from the effects' table (effects/effects.txt).
source scripts/effectTable.sh
mapfile -t plugins < <(effect_column name)
[ ${#plugins[@]} -gt 0 ] || { echo "package: no effects in effects/effects.txt" >&2; exit 1; }
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
command -v ccache >/dev/null || unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
say() { echo "package: $*"; }

# target -> toolchain file, compiler that must exist, Debian architecture, deken platform
declare -A toolchain=([linux-amd64]="" [linux-i386]=cmake/linux-i686.cmake
  [linux-arm64]=cmake/linux-aarch64.cmake [linux-armhf]=cmake/linux-armhf.cmake
  [windows-i386]=cmake/mingw-i686.cmake [windows-amd64]=cmake/mingw-x86_64.cmake
  [web]=cmake/emscripten.cmake)
declare -A compiler=([linux-amd64]=g++ [linux-i386]=i686-linux-gnu-g++ [linux-arm64]=aarch64-linux-gnu-g++
  [linux-armhf]=arm-linux-gnueabihf-g++ [windows-i386]=i686-w64-mingw32-g++-posix
  [windows-amd64]=x86_64-w64-mingw32-g++-posix [web]=em++)
declare -A debarch=([linux-amd64]=amd64 [linux-i386]=i386 [linux-arm64]=arm64 [linux-armhf]=armhf)
declare -A dekplatform=([linux-amd64]=Linux-amd64-32 [linux-i386]=Linux-i386-32
  [linux-arm64]=Linux-arm64-32 [linux-armhf]=Linux-armv7-32 [windows-i386]=Windows-i386-32
  [windows-amd64]=Windows-amd64-32)
declare -A zipname=([windows-i386]=windows-32bit [windows-amd64]=windows-64bit)

# Builds one target and installs it into $work/TARGET/stage (Linux: prefix /usr, the plug-ins in
# Pd's extra folder, as the Debian package holds them; Windows: the stage is the prefix).
build_target() {
  local target=$1 tree=$work/$1 args=() harden="" relro=""
  [ -z "${toolchain[$target]}" ] || args+=("-DCMAKE_TOOLCHAIN_FILE=$src/${toolchain[$target]}")
  case $target in
    linux-*)
      # Debian's hardening (stack protector, fortified calls, read-only relocations, immediate
      # binding) touches no arithmetic, so the output stays bit-exact. It comes in through the
      # environment, which CMake adds to the toolchain's own flags (-msse2 ...) instead of
      # replacing them.
      harden="-fstack-protector-strong -D_FORTIFY_SOURCE=2"
      [ "$target" != linux-amd64 ] && [ "$target" != linux-i386 ] || harden+=" -fcf-protection"
      relro="-Wl,-z,relro -Wl,-z,now"
      args+=(-DCMAKE_INSTALL_PREFIX=/usr -DFLUXGRAIN_PLUGIN_INSTALL_DIR=lib/pd/extra/fluxgrain) ;;
    web) args+=(-DCMAKE_INSTALL_PREFIX=/usr) ;;
  esac
  # The tool needs FFmpeg's libraries of the target architecture, which only the native build has.
  case $target in linux-amd64|web) ;; *) args+=(-DFLUXGRAIN_TOOL=OFF) ;; esac
  # The FFGL plug-ins run in our FFGL host on amd64 only, so of the Linux packages only that one
  # carries them; the 64-bit Windows build makes them for the FFGL zip.
  case $target in linux-amd64|windows-*) ;; *) args+=(-DFLUXGRAIN_FFGL=OFF) ;; esac
  CXXFLAGS=$harden CFLAGS=$harden LDFLAGS=$relro \
  cmake -S "$src" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DFLUXGRAIN_BENCHMARKS=OFF "${args[@]}" >"$tree/configure.log" \
    || { cat "$tree/configure.log" >&2; return 1; }
  cmake --build "$tree/build" -j"$(nproc)" >"$tree/build.log" 2>&1 \
    || { tail -n 40 "$tree/build.log" >&2; return 1; }
  rm -rf "$tree/stage"
  case $target in
    linux-*|web) DESTDIR=$tree/stage cmake --install "$tree/build" --strip >"$tree/install.log" ;;
    *) cmake --install "$tree/build" --strip --prefix "$tree/stage" >"$tree/install.log" ;;
  esac
  # What Debian's own packaging strips on top: the compiler's notes.
  local strip
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$tree/build/CMakeCache.txt")
  find "$tree/stage" -type f \( -name '*.so' -o -name '*.dll' -o -path '*/bin/*' \) \
    -exec "$strip" --remove-section=.comment --remove-section=.note {} +
}

# The Debian dependencies of ELF files. Native files: dpkg-shlibdeps. Cross-built files: the
# libraries they need, named by their Debian packages, with the lowest versions dpkg-shlibdeps
# found for the native plug-ins (the same compiler and C library built both).
native_deps() {
  local scratch
  scratch=$(mktemp -d)
  mkdir "$scratch/debian"
  printf 'Source: fluxgrain\n\nPackage: fluxgrain\nArchitecture: any\n' >"$scratch/debian/control"
  # (It would rather find the files in debian/PACKAGE/; where they lie changes nothing.)
  (cd "$scratch" && dpkg-shlibdeps -O "$@" 2> >(grep -v "should already be installed" >&2)) \
    | sed -n 's/^shlibs:Depends=//p'
  rm -rf "$scratch"
}
declare -A library_package=([libc.so.6]=libc6 [libm.so.6]=libc6 [libstdc++.so.6]=libstdc++6
  [libgcc_s.so.1]=libgcc-s1 [libgomp.so.1]=libgomp1)
cross_deps() {
  local native=$1; shift
  local needed lib pkg deps=() constraint
  needed=$(for f in "$@"; do readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; done | sort -u)
  for lib in $needed; do
    case $lib in ld-linux*.so.*) continue ;; esac
    pkg=${library_package[$lib]:-}
    [ -n "$pkg" ] || { echo "package: no Debian package known for $lib" >&2; return 1; }
    constraint=$(tr ',' '\n' <<<"$native" | sed 's/^ *//' | grep -E "^$pkg( |$)" | head -n 1 || true)
    deps+=("${constraint:-$pkg}")
  done
  printf '%s\n' "${deps[@]}" | sort -u | paste -sd, | sed 's/,/, /g'
}

doc_files() {  # the documents every Debian package carries, into the package root $1
  local doc=$1/usr/share/doc/fluxgrain overrides=$1/usr/share/lintian/overrides
  mkdir -p "$doc" "$overrides"
  gzip -9n <"$src/README.md" >"$doc/README.md.gz"
  gzip -9n <"$src/packaging/debian/changelog" >"$doc/changelog.gz"
  cp "$src/packaging/debian/copyright" "$doc/copyright"
  # The lintian findings that stay, each with the reason it stays.
  cp "$src/packaging/debian/lintian-overrides" "$overrides/fluxgrain"
}

make_deb() {
  local target=$1 arch=${debarch[$1]} tree=$work/$1
  local root=$tree/deb deps
  rm -rf "$root"
  cp -a "$tree/stage" "$root"
  # Shotcut's and Kdenlive's descriptions of the frei0r filters are data, the same for every
  # machine: the native build writes them, and the other packages take its files.
  if [ "$target" != linux-amd64 ] && [ -d "$work/linux-amd64/stage/usr/share/shotcut" ]; then
    mkdir -p "$root/usr/share"
    cp -a "$work/linux-amd64/stage/usr/share/shotcut" "$work/linux-amd64/stage/usr/share/kdenlive" \
      "$root/usr/share/"
  fi
  # The web page is data too, the same for every machine, from the WebAssembly build.
  if [ -d "$work/web/stage/usr/share/fluxgrain" ]; then
    mkdir -p "$root/usr/share"
    cp -a "$work/web/stage/usr/share/fluxgrain" "$root/usr/share/"
  fi
  local pdfolder=$root/usr/lib/pd/extra/fluxgrain
  cp "$src/pd/fluxgrain-demo.pd" "$src/pd/README.txt" "$pdfolder/"
  [ ! -d "$root/usr/share/man" ] || find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +
  doc_files "$root"
  find "$root" -type d -exec chmod 755 {} +
  find "$root" -type f -exec chmod 644 {} +
  [ ! -d "$root/usr/bin" ] || chmod 755 "$root"/usr/bin/*
  # The OBS module links libobs, which only OBS loads it into: OBS is suggested, not depended on.
  mapfile -t elves < <(find "$root/usr" -type f -name '*.so' -not -path '*/obs-plugins/*' \
                         -o -type f -path '*/usr/bin/*' | sort)
  if [ "$target" = linux-amd64 ]; then deps=$(native_deps "${elves[@]}")
  else deps=$(cross_deps "$native_plugin_deps" "${elves[@]}"); fi
  local has_tool="" has_obs=""
  [ -x "$root/usr/bin/fluxgrain" ] && has_tool=1
  compgen -G "$root/usr/lib/*/obs-plugins/fluxgrain-obs.so" >/dev/null && has_obs=1
  mkdir -p "$root/DEBIAN"
  {
    echo "Package: fluxgrain"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    echo "Depends: $deps"
    echo "Recommends: gem"
    echo "Suggests: gem-plugin-v4l2, gem-plugin-gmerlin, frei0r-plugins${has_obs:+, obs-studio}"
    echo "Section: video"
    echo "Priority: optional"
    sed -e "s/@TOOL@/${has_tool:+\\n .\\n The fluxgrain command runs video files through the effects.}/" \
        -e "s/@OBS@/${has_obs:+\\n .\\n In OBS Studio the eight effects are video filters for any source,\\n \"Fluxgrain Pellum\" to \"Fluxgrain Solvane\".}/" \
        "$src/packaging/debian/description"
  } >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$dist/fluxgrain_${version}_$arch.deb" >/dev/null
  say "dist/fluxgrain_${version}_$arch.deb"
}

# The plug-ins of a target as the install put them (Linux .so, Windows .dll).
plugin_files() {
  local stage=$work/$1/stage dir
  case $1 in linux-*) dir=$stage/usr/lib/pd/extra/fluxgrain ;; *) dir=$stage/lib/freeframe ;; esac
  for p in "${plugins[@]}"; do
    case $1 in linux-*) echo "$dir/$p.so" ;; *) echo "$dir/$p.dll" ;; esac
  done
}

make_dek() {
  local target=$1 name="fluxgrain[v$version](${dekplatform[$1]}).dek"
  local folder=$work/$1/dek/fluxgrain
  rm -rf "$work/$1/dek" && mkdir -p "$folder"
  plugin_files "$target" | xargs cp -t "$folder"
  cp "$src/pd/fluxgrain-demo.pd" "$src/pd/README.txt" "$folder/"
  rm -f "$dist/$name"
  (cd "$work/$1/dek" && TZ=UTC zip -qrX "$dist/$name" fluxgrain)
  deken_objects >"$dist/$name.txt"
  sha256sum "$dist/$name" | cut -d' ' -f1 | tr -d '\n' >"$dist/$name.sha256"
  say "dist/$name"
}

make_zip() {
  local target=$1 base="fluxgrain-$version-${zipname[$1]}"
  local folder=$work/$1/zip/$base
  rm -rf "$work/$1/zip" && mkdir -p "$folder"
  plugin_files "$target" | xargs cp -t "$folder"
  # Notepad shows the note with Windows line ends.
  sed -e "s/@VERSION@/$version/; s/@BITS@/${zipname[$1]#windows-}/" "$src/packaging/windows/README.txt" \
    | sed 's/$/\r/' >"$folder/README.txt"
  rm -f "$dist/$base.zip"
  (cd "$work/$1/zip" && TZ=UTC zip -qrX "$dist/$base.zip" "$base")
  say "dist/$base.zip"
}

# The FFGL plug-ins of a 64-bit Windows build, as the install put them, with their note.
make_ffgl_zip() {
  local target=$1 base="fluxgrain-$version-ffgl-${zipname[$1]}"
  local folder=$work/$1/ffgl-zip/$base
  rm -rf "$work/$1/ffgl-zip" && mkdir -p "$folder"
  cp "$work/$1"/stage/ffgl/Fluxgrain*.dll "$folder/"
  sed -e "s/@VERSION@/$version/" "$src/packaging/windows/README-ffgl.txt" | sed 's/$/\r/' \
    >"$folder/README.txt"
  rm -f "$dist/$base.zip"
  (cd "$work/$1/ffgl-zip" && TZ=UTC zip -qrX "$dist/$base.zip" "$base")
  say "dist/$base.zip"
}

# The web page as the WebAssembly build installed it, in a folder of its own.
make_web_zip() {
  local base="fluxgrain-$version-web"
  rm -rf "$work/web/zip" && mkdir -p "$work/web/zip"
  cp -a "$work/web/stage/usr/share/fluxgrain/web" "$work/web/zip/$base"
  rm -f "$dist/$base.zip"
  (cd "$work/web/zip" && TZ=UTC zip -qrX "$dist/$base.zip" "$base")
  say "dist/$base.zip"
}

# Whether the target's compiler exists and links a program.
can_compile() {
  command -v "${compiler[$1]}" >/dev/null || return 1
  echo 'int main() { return 0; }' | "${compiler[$1]}" -x c++ - -o "$work/probe" 2>/dev/null
}

# dist/ holds this run's packages only: a package left from an earlier run would pass for new.
rm -rf "$dist"
mkdir -p "$dist" "$work"
built=()
for target in "${targets[@]}"; do
  [ -n "${compiler[$target]+x}" ] || { echo "package: unknown target $target" >&2; exit 2; }
  if ! can_compile "$target"; then
    echo "package: WARNING: no working ${compiler[$target]}${i386_flag[$target]:+ ${i386_flag[$target]}}:" \
         "$target left out (scripts/install-deps.sh --with-packaging installs it)" >&2
    continue
  fi
  say "building $target"
  mkdir -p "$work/$target"
  build_target "$target"
  built+=("$target")
done
[ ${#built[@]} -gt 0 ] || { echo "package: nothing could be built" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/${built[0]}/build/CMakeCache.txt")

# The cross-built packages take their versioned dependencies from the native plug-ins'.
native_plugin_deps=""
if [ -d "$work/linux-amd64/stage" ]; then
  mapfile -t native_plugins < <(plugin_files linux-amd64)
  native_plugin_deps=$(native_deps "${native_plugins[@]}")
fi
for target in "${built[@]}"; do
  case $target in
    linux-*) make_deb "$target"; make_dek "$target" ;;
    windows-*) make_dek "$target"; make_zip "$target"
               [ "$target" != windows-amd64 ] || make_ffgl_zip "$target" ;;
    web) make_web_zip ;;
  esac
done
# Every finding lintian still has is overridden in the package with its reason; a new one fails.
for target in "${built[@]}"; do
  [ -n "${debarch[$target]+x}" ] || continue
  deb=$dist/fluxgrain_${version}_${debarch[$target]}.deb
  say "lintian $(basename "$deb")"
  lintian --fail-on error,warning --show-overrides "$deb"
done
