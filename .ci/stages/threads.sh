#!/usr/bin/env bash
# Many threads under ThreadSanitizer (clang, libomp with its Archer tool): the plug-ins' instances,
# and the frei0r filters' shared stream.
cmake -S . -B build-tsan -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DFLUXGRAIN_BENCHMARKS=OFF
cmake --build build-tsan -j"$(nproc)" --target fluxgrain_concurrency_tests \
  fluxgrain_frei0r_stream_tests
llvm_lib=$(dirname "$(readlink -f "$(command -v clang++-14)")")/../lib
export OMP_TOOL_LIBRARIES=$llvm_lib/libarcher.so
export TSAN_OPTIONS="halt_on_error=1 suppressions=$(pwd)/tests/robust/tsan.supp"
build-tsan/tests/robust/fluxgrain_concurrency_tests
build-tsan/tests/frei0r/fluxgrain_frei0r_stream_tests
