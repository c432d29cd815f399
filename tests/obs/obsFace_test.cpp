// The OBS face without OBS, in the fault-counting build: the refusals a filter reports (a picture
// of no pixels, one too large, an allocation failure), each reported once and not retried every
// frame; and the alpha of the output frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "effects/effects.h"
#include "obs/obsFace.h"
#include "shell/heap.h"
#include "testkit/patternBytes.h"

namespace fluxgrain {
namespace {

constexpr std::uint32_t kW = 16, kH = 8;

// Makes allocation number `nth` from now fail (0: none).
void failAllocation(long nth) {
  allocFaults::gFailAt = nth > 0 ? allocFaults::gCount.load() + nth : 0;
}

TEST(ObsFaceRefusals, EmptyAndOversizePicturesAreReportedOnceAndSkipped) {
  ObsInstance inst = obsNewInstance(kGralden);
  struct Case {
    std::uint32_t fWidth, fHeight;
    ObsRefusal fWant;
  };
  const Case cases[] = {{0, 0, ObsRefusal::kEmpty},      {0, 5, ObsRefusal::kEmpty},
                        {7, 0, ObsRefusal::kEmpty},      {50000, 50000, ObsRefusal::kTooLarge},
                        {kW, kH, ObsRefusal::kNone},     {1u << 31, 2, ObsRefusal::kTooLarge}};
  for (const Case& c : cases) {
    bool fresh = false;
    EXPECT_EQ(obsPrepare(inst, c.fWidth, c.fHeight, false, fresh), c.fWant) << c.fWidth;
    EXPECT_EQ(fresh, c.fWant != ObsRefusal::kNone) << c.fWidth;
    // The next frames of the same size: the same answer, not reported again.
    EXPECT_EQ(obsPrepare(inst, c.fWidth, c.fHeight, false, fresh), c.fWant) << c.fWidth;
    EXPECT_FALSE(fresh) << c.fWidth;
    EXPECT_EQ(inst.fInstance != nullptr, c.fWant == ObsRefusal::kNone);
  }
  obsRelease(inst);
  EXPECT_EQ(inst.fInstance, nullptr);
}

TEST(ObsFaceRefusals, EveryAllocationFailureIsReportedOnceAndRetriedOnRestart) {
  for (const PluginDef* def : {&kPellum, &kSolvane}) {
    int failures = 0;
    for (long nth = 1;; ++nth) {
      ObsInstance inst = obsNewInstance(*def);
      failAllocation(nth);
      bool fresh = false;
      const ObsRefusal first = obsPrepare(inst, kW, kH, false, fresh);
      failAllocation(0);
      if (first == ObsRefusal::kNone) {
        obsRelease(inst);
        break;  // every allocation has failed once
      }
      ++failures;
      EXPECT_EQ(first, ObsRefusal::kNoMemory) << def->fName << " " << nth;
      EXPECT_TRUE(fresh);
      EXPECT_EQ(inst.fInstance, nullptr);
      EXPECT_EQ(inst.fInput, nullptr);
      // The next frame neither allocates nor reports; "Restart" tries again, and succeeds.
      const long before = allocFaults::gCount;
      EXPECT_EQ(obsPrepare(inst, kW, kH, false, fresh), ObsRefusal::kNoMemory);
      EXPECT_FALSE(fresh);
      EXPECT_EQ(allocFaults::gCount, before);
      EXPECT_EQ(obsPrepare(inst, kW, kH, true, fresh), ObsRefusal::kNone);
      obsRelease(inst);
    }
    EXPECT_GT(failures, 3) << def->fName;
  }
}

TEST(ObsFaceStep, AlphaIsTheSourcesByDefaultOrTheEffects) {
  const float params[kMaxParams] = {0.3f, 0.2f, 0.2f, 0.2f, 0.2f, 0.7f, 0.65f, 0.2f};
  ObsInstance keep = obsNewInstance(kFennix), own = obsNewInstance(kFennix);
  bool fresh = false;
  ASSERT_EQ(obsPrepare(keep, kW, kH, false, fresh), ObsRefusal::kNone);
  ASSERT_EQ(obsPrepare(own, kW, kH, false, fresh), ObsRefusal::kNone);
  for (std::uint32_t frame = 0; frame < 3; ++frame) {
    const auto bytes = patternBytes(kW * kH * 4, frame);
    std::memcpy(keep.fInput, bytes.data(), bytes.size());
    std::memcpy(own.fInput, bytes.data(), bytes.size());
    obsStep(keep, params, true);
    obsStep(own, params, false);
    int ownAlphaDiffers = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i % 4 == 3) {
        EXPECT_EQ(keep.fOutput[i], bytes[i]) << i;
        ownAlphaDiffers += own.fOutput[i] != bytes[i];
      } else {
        EXPECT_EQ(keep.fOutput[i], own.fOutput[i]) << i;
      }
    }
    EXPECT_GT(ownAlphaDiffers, int(kW * kH / 2)) << frame;
  }
  obsRelease(keep);
  obsRelease(own);
}

}  // namespace
}  // namespace fluxgrain
