#!/usr/bin/env bash
# Installs what building and testing Fluxgrain needs on a Debian machine (run as root): the
# compilers, CMake, GoogleTest, and for the fluxgrain tool libpng, FFmpeg's libraries, SDL2, liblo
# (OSC), RtMidi and JACK (MIDI: JACK 2's development files, which RtMidi's accept, since the MIDI
# test's server needs its own library), and for its tests Xvfb, Xorg's dummy driver
# with xrandr (two displays side by side), the X utilities and jackd2 (a JACK server).
# --with-32bit adds the i686 cross compiler and the 32-bit runtimes for the 32-bit build (not
# gcc-multilib: Debian's multilib compilers conflict with the ARM cross compilers); --with-host
# adds Pd, Gem and Xvfb for the end-to-end test in a real host; --with-robustness adds clang with
# libFuzzer, the sanitizer runtimes and libomp (with its ThreadSanitizer tool), and valgrind;
# --with-windows adds the mingw-w64 cross compilers for the 32-bit and 64-bit Windows DLLs and
# Wine (32-bit and 64-bit) to run them (Wine is optional: if it cannot be installed, a warning says
# so and the Wine check skips); --with-arm adds the cross compilers for the aarch64 and armhf
# builds and qemu-user to run their tests and, under it, Debian's arm64 Pd + Gem (which
# scripts/make-arm64-sysroot.sh unpacks); --with-frei0r-hosts adds FFmpeg, GStreamer (with its
# frei0r plug-in) and MLT's melt for the tests of the frei0r filters in those hosts;
# --with-editors adds Shotcut and Kdenlive (whose own files the descriptions of the filters are
# checked against, and which CI runs under Xvfb), Qt's QML tools and PyQt5's QtQuick for Debian's
# python3, melt and Xvfb; --with-packaging adds what scripts/package.sh and its checks need: the cross compilers of every
# packaged platform, emscripten (the web page) and chromium (its check), dpkg-dev, lintian, zip, and Pd + Gem (with its camera and video file plug-ins,
# which the demo patch uses) under Xvfb. FFmpeg's libavcodec brings libx264, the H.264 encoder of
# render's .mp4 files. --with-obs adds OBS Studio and libobs-dev for the OBS module and its tests.
# --with-gl adds EGL, the GL headers and Mesa's drivers (llvmpipe, a GL 4.5 core renderer on the
# CPU) for the GPU walk's tests without a display or GPU, and for the FFGL plug-ins (built where
# the GL headers are) and their test host. --with-all takes every option (what CI needs).
set -euo pipefail
all_options=(--with-32bit --with-host --with-robustness --with-windows --with-arm --with-frei0r-hosts
             --with-editors --with-packaging --with-obs --with-gl)
args=()
for arg in "$@"; do
  if [ "$arg" = --with-all ]; then args+=("${all_options[@]}"); else args+=("$arg"); fi
done
set -- ${args[@]+"${args[@]}"}
packages=(cmake make g++ ccache googletest libgtest-dev libbenchmark-dev python3 frei0r-plugins
          frei0r-plugins-dev pkg-config libpng-dev libavformat-dev libavcodec-dev libswscale-dev
          libswresample-dev libavutil-dev libavdevice-dev libsdl2-dev liblo-dev librtmidi-dev
          libjack-jackd2-dev jackd2 ffmpeg xvfb xauth x11-utils xserver-xorg-video-dummy
          x11-xserver-utils)
optional=()
# Package sets that more than one option needs. Only the posix-threads variant of the mingw-w64
# cross compilers: the metapackages add both.
i686_compiler=(g++-i686-linux-gnu lib32stdc++6 lib32gomp1 libc6-i386)
arm_compilers=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf)
windows_compilers=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix
                   binutils-mingw-w64-x86-64)
pd_gem=(puredata-core gem gem-plugin-tiff xvfb xauth libgl1-mesa-dri)
for arg in "$@"; do
  case "$arg" in
    --with-32bit) packages+=("${i686_compiler[@]}") ;;
    --with-host) packages+=("${pd_gem[@]}") ;;
    --with-robustness) packages+=(clang-14 libclang-rt-14-dev libomp-14-dev valgrind) ;;
    --with-windows) packages+=("${windows_compilers[@]}")
                    optional+=(wine wine32:i386 wine64) ;;
    # The arm64 real host is unpacked from Debian's arm64 packages by make-arm64-sysroot.sh,
    # which needs the host's own tools (Xvfb and the rest of --with-host) besides qemu.
    --with-arm) packages+=("${arm_compilers[@]}" qemu-user xvfb xauth) ;;
    --with-frei0r-hosts) packages+=(ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base
                                    gstreamer1.0-plugins-bad melt) ;;
    --with-editors) packages+=(shotcut kdenlive qtdeclarative5-dev-tools python3-pyqt5.qtquick
                               dbus-daemon melt ffmpeg xvfb xauth) ;;
    # Every packaged platform's compiler (emscripten for the web page), Pd + Gem with the camera
    # and video file plug-ins that the demo patch uses, and chromium, which runs the web page.
    --with-packaging) packages+=(dpkg-dev lintian zip unzip man-db "${i686_compiler[@]}"
                                 "${arm_compilers[@]}" "${windows_compilers[@]}" "${pd_gem[@]}"
                                 gem-plugin-v4l2 gem-plugin-gmerlin emscripten chromium) ;;
    # OBS Studio and its library: the module is built against libobs-dev and tested in libobs
    # and in OBS itself under Xvfb (Mesa's software OpenGL), which records with FFmpeg; gdb reads
    # the stacks of a crashed OBS.
    --with-obs) packages+=(libobs-dev obs-studio xvfb xauth libgl1-mesa-dri libegl1 ffmpeg gdb) ;;
    --with-gl) packages+=(libegl1 libegl-dev libgl-dev libopengl0 libgl1-mesa-dri) ;;
    *) echo "usage: $0 [--with-all] [--with-32bit] [--with-host] [--with-robustness]" \
            "[--with-windows] [--with-arm] [--with-frei0r-hosts] [--with-editors]" \
            "[--with-packaging] [--with-obs] [--with-gl]" >&2
       exit 2 ;;
  esac
done
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_optional=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${optional[@]}"; do installed "$p" || missing_optional+=("$p"); done
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing ${missing[*]} ${missing_optional[*]}; run this script as root" \
       "to install them" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt_install() { apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "$@"; }
# wine32 is an i386 package: the architecture has to be known before the package lists are read.
if [ ${#missing_optional[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
[ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"
if [ ${#missing_optional[@]} -gt 0 ] && ! apt_install "${missing_optional[@]}"; then
  echo "install-deps: WARNING: ${missing_optional[*]} could not be installed; the Windows DLLs" \
       "will be built and inspected but not run under Wine" >&2
fi
