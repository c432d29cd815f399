// libFuzzer target: one feedback pass built from the input (tests/fuzz/passCase.h), every fast
// kernel and the frame walked in bands held to the reference on it.
#include <omp.h>

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/passCase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The plug-in tables' builders need no team for frames this small.
  omp_set_num_threads(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fluxgrain::fuzz::checkPass(data, size);
  return 0;
}
