// Each allocation of f0r_construct and of the first f0r_update made to fail in turn, through the
// allocation seam of the fault-counting build: f0r_construct answers a null instance (and leaks
// nothing: LeakSanitizer checks the sanitizer build at exit). A frame allocates nothing while no
// caller has handed over a descriptor of its own, so every first frame must then work.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/effects.h"
#include "frei0r/frei0rFace.h"
#include "shell/heap.h"
#include "testkit/patternBytes.h"

namespace fluxgrain {
namespace {

constexpr unsigned kW = 16, kH = 8;

// Makes allocation number `nth` from now fail (0: none).
void failAllocation(long nth) {
  allocFaults::gFailAt = nth > 0 ? allocFaults::gCount.load() + nth : 0;
}

TEST(Frei0rAllocationFailure, ConstructGivesANullInstanceAndFramesAllocateNothing) {
  for (const PluginDef* def : {&kPellum, &kGralden}) {
    const std::vector<std::uint8_t> bytes = patternBytes(kW * kH * 4, 3);
    std::vector<std::uint32_t> in(kW * kH), out(kW * kH);
    std::memcpy(in.data(), bytes.data(), bytes.size());
    int refusedConstructs = 0;
    for (long nth = 1;; ++nth) {
      failAllocation(nth);
      f0r_instance_t inst = frei0rConstruct(*def, kW, kH);
      if (inst == nullptr) {
        ASSERT_GE(allocFaults::gCount, allocFaults::gFailAt) << "refused without a failure";
        ++refusedConstructs;
        continue;
      }
      out.assign(out.size(), 0xEEEEEEEEu);
      frei0rUpdate(*def, inst, 0.0, in.data(), out.data());
      EXPECT_LT(allocFaults::gCount, allocFaults::gFailAt) << def->fName << ": a frame allocated";
      failAllocation(0);
      EXPECT_NE(out, std::vector<std::uint32_t>(out.size(), 0xEEEEEEEEu)) << def->fName;
      frei0rDestruct(*def, inst);
      break;  // every allocation of construct has failed once
    }
    EXPECT_GT(refusedConstructs, 2) << def->fName;
  }
}

}  // namespace
}  // namespace fluxgrain
