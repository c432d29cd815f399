# 32-bit x86 Linux build on an x86-64 machine, with Debian's i686 cross compiler
# (g++-i686-linux-gnu). The multilib compilers (-m32) would do too, but Debian's gcc-multilib
# conflicts with every cross compiler, the ARM ones included; the cross compiler does not. The
# programs run natively, with the 32-bit runtimes from lib32stdc++6, lib32gomp1 and libc6-i386.
# SSE2 arithmetic keeps float and double operations at their own precision, as on the 64-bit
# build; the x87 unit's extended precision would change the results.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
