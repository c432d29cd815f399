// The cases of the kernel unit tests (tests/unit/passKernels_test.cpp) as inputs of the pass
// check, so that the fuzzer starts from them and the plain driver replays them.
#pragma once

#include <string>

namespace fluxgrain::fuzz {

// Writes one input file per case into `dir`; the number written, 0 on failure.
int writeKernelTestSeeds(const std::string& dir);

}  // namespace fluxgrain::fuzz
