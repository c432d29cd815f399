#!/usr/bin/env bash
# Makes a folder in which Debian's arm64 Pd + Gem run on an x86-64 machine under qemu-aarch64, for
# the real-host test of the arm64 build: the arm64 packages of Pd, Gem (with its TIFF writer),
# Mesa's software renderer and the OpenMP runtime, unpacked into DIR/sysroot, and DIR/bin/pd, a
# wrapper that starts the emulated pd with Gem. The package lists and downloads stay in DIR/apt,
# a private apt state for arm64 alone: the machine's own architectures and lists are not touched.
# A second run finds DIR complete and does nothing (delete DIR to make it again).
#   scripts/make-arm64-sysroot.sh DIR      then put DIR/bin first on the PATH
# Needs apt, dpkg and qemu-user (scripts/install-deps.sh --with-arm).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
root=$dir/sysroot
# The packages and, through their dependencies, everything they load. Gem's loader needs the
# OpenMP runtime for our plug-ins; Mesa's DRI drivers give the software OpenGL under Xvfb.
wanted=(puredata-core gem gem-plugin-tiff libgl1-mesa-dri libgomp1)
stamp=$dir/complete
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${wanted[*]}" ] && [ -x "$dir/bin/pd" ]; then
  echo "make-arm64-sysroot: $dir is complete"
  exit 0
fi
command -v qemu-aarch64 >/dev/null \
  || { echo "make-arm64-sysroot: qemu-aarch64 is missing (scripts/install-deps.sh --with-arm)" >&2; exit 1; }

apt_state=$dir/apt
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$dir/debs"
touch "$apt_state/status"
# arm64 as the only architecture, with an empty package status: every dependency is "missing",
# so the recursion lists the whole closure, libc included. The system's sources are reused.
apt_opts=(-o APT::Architecture=arm64 -o APT::Architectures::=arm64
          -o Dir::State="$apt_state" -o Dir::State::Lists="$apt_state/lists"
          -o Dir::State::status="$apt_state/status" -o Dir::Cache="$apt_state/cache"
          -o APT::Sandbox::User=root -o Acquire::Languages=none)
apt-get "${apt_opts[@]}" -q update
packages=$(apt-cache "${apt_opts[@]}" depends --recurse --no-recommends --no-suggests \
             --no-conflicts --no-breaks --no-replaces --no-enhances "${wanted[@]}" \
           | grep -v '^ ' | grep -v '^<' | sed 's/:arm64$//' | sort -u)
# A few names in the closure have no version of their own (provided by another package): apt
# shows only those that exist.
packages=$(apt-cache "${apt_opts[@]}" show --no-all-versions $packages 2>/dev/null \
           | sed -n 's/^Package: //p' | sort -u)
cd "$dir/debs"
rm -f ./*.deb
apt-get "${apt_opts[@]}" -q download $packages
rm -rf "$root"
mkdir -p "$root"
count=0
for deb in *.deb; do dpkg -x "$deb" "$root"; count=$((count + 1)); done
# gem's install script would make this link through the alternatives system; without it Gem's
# window cannot be created.
ln -sf gemdefaultwindow-glx.pd "$root/usr/lib/pd/extra/Gem/gemdefaultwindow.pd"
for need in usr/lib/puredata/bin/pd usr/lib/pd/extra/Gem/Gem.pd_linux; do
  [ -e "$root/$need" ] || { echo "make-arm64-sysroot: $need is missing after unpacking" >&2; exit 1; }
done

mkdir -p "$dir/bin"
cat >"$dir/bin/pd" <<EOF
#!/bin/sh
# Debian's arm64 pd with Gem, emulated (made by scripts/make-arm64-sysroot.sh).
S='$root'
exec qemu-aarch64 -L "\$S" \\
  -E LD_LIBRARY_PATH="\$S/usr/lib/aarch64-linux-gnu:\$S/lib/aarch64-linux-gnu" \\
  -E LIBGL_DRIVERS_PATH="\$S/usr/lib/aarch64-linux-gnu/dri" \\
  "\$S/usr/lib/puredata/bin/pd" -path "\$S/usr/lib/pd/extra" -lib Gem "\$@"
EOF
chmod +x "$dir/bin/pd"
# The downloads and lists are not needed once unpacked.
rm -rf "$dir/debs" "$apt_state"
echo "${wanted[*]}" >"$stamp"
echo "make-arm64-sysroot: $count packages unpacked into $root;" \
     "put $dir/bin first on the PATH"
