// The typed door every face but FreeFrame's calls: what an instance is made of on the CPU and for
// a GPU walk, the outcomes of bad calls, and that each place a frame can take in its clip gives
// the bytes of FreeFrame's frame calls run as the place says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/effects.h"
#include "engine/motion.h"
#include "pipeline/frameEntry.h"
#include "shell/instance.h"
#include "shell/instanceApi.h"
#include "shell/plugObj.h"
#include "testkit/patternBytes.h"

namespace fluxgrain {
namespace {

constexpr std::uint32_t kW = 23, kH = 17;  // odd: no walk rounds the size to its vectors
constexpr std::size_t kBytes = std::size_t(kW) * kH * 4;

using Frame = std::vector<std::uint8_t>;

Frame input(int k) { return patternBytes(kBytes, std::uint32_t(100 + k)); }

// Frame `k` of FF_PROCESSFRAMECOPY's frames on `obj`, with "Step Val" at `stepVal`.
Frame copyFrame(const PluginDef& def, PlugObj& obj, int k, float stepVal = 0.7f) {
  Frame in = input(k), out(kBytes);
  obj.fParams[kStepVal].fValue = stepVal;
  void* inputs[1] = {in.data()};
  const ProcessFrameCopyStruct copy{1, inputs, out.data()};
  EXPECT_EQ(processFrameCopy(def, obj, &copy), FF_SUCCESS);
  return out;
}

Frame doorFrame(const PluginDef& def, PlugObj& obj, int k, const FramePlace& place = {},
                float stepVal = 0.7f) {
  Frame in = input(k), out(kBytes);
  EXPECT_EQ(setParameter(def, obj, kStepVal, stepVal), Outcome::kDone);
  EXPECT_EQ(runFrame(def, obj, in.data(), out.data(), place), Outcome::kDone);
  return out;
}

PlugObj* make(const PluginDef& def, FrameHome home = FrameHome::kCpu) {
  const MadeInstance made = makeInstance(def, {.fWidth = kW, .fHeight = kH}, home);
  EXPECT_EQ(made.fOutcome, Outcome::kDone);
  return made.fObj;
}

TEST(InstanceApi, RefusesWhatCannotBeMadeWithItsReason) {
  struct Case {
    FrameFormat fFormat;
    Outcome fWant;
  };
  const Case cases[] = {
      {{.fWidth = 4, .fHeight = 4, .fBitDepth = FF_DEPTH_16}, Outcome::kBadArgument},
      {{.fWidth = 4, .fHeight = 4, .fBitDepth = 7}, Outcome::kBadArgument},
      {{.fWidth = 70000, .fHeight = 70000}, Outcome::kTooLarge},
      {{.fWidth = 0xFFFFFFFFu, .fHeight = 1}, Outcome::kTooLarge},
      {{.fWidth = 4, .fHeight = 4, .fBitDepth = FF_DEPTH_24}, Outcome::kDone},
  };
  for (const Case& c : cases) {
    const MadeInstance made = makeInstance(kPellum, c.fFormat);
    EXPECT_EQ(made.fOutcome, c.fWant) << c.fFormat.fWidth << "x" << c.fFormat.fHeight;
    EXPECT_EQ(made.fObj != nullptr, c.fWant == Outcome::kDone);
    releaseInstance(made.fObj);
  }
}

TEST(InstanceApi, GpuInstanceHoldsTablesButNoFrames) {
  for (const PluginDef* def : kEffectRecords) {
    PlugObj* obj = make(*def, FrameHome::kGpu);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->fFeedback, nullptr) << def->fName;
    EXPECT_EQ(obj->fLastOutput, nullptr);
    EXPECT_EQ(obj->fMulti, nullptr);
    EXPECT_EQ(obj->fOwnSlots, nullptr);
    EXPECT_EQ(obj->fOffsetCells, nullptr);
    EXPECT_EQ(obj->fOffsetByteCells, nullptr);
    EXPECT_TRUE(obj->fWaveTable != nullptr || obj->fCompactTable != nullptr ||
                obj->fByteTable != nullptr);
    Frame in = input(0), out(kBytes);
    EXPECT_EQ(runFrame(*def, *obj, in.data(), out.data()), Outcome::kNotReady);
    const FrameFormat format = instanceFormat(*obj);
    EXPECT_EQ(format.fWidth, kW);
    EXPECT_EQ(format.fHeight, kH);
    releaseInstance(obj);
  }
}

TEST(InstanceApi, ParametersAreStoredAsGivenAndCheckedByIndex) {
  PlugObj* obj = make(kGralden);
  float value = 0.0f;
  EXPECT_EQ(setParameter(kGralden, *obj, 7, 3.5f), Outcome::kDone);
  EXPECT_EQ(getParameter(kGralden, *obj, 7, value), Outcome::kDone);
  EXPECT_EQ(value, 3.5f);
  EXPECT_STREQ(parameterDisplay(kGralden, *obj, 7), "3.500000");
  for (int bad : {-1, 8, 1 << 30}) {
    EXPECT_EQ(setParameter(kGralden, *obj, bad, 0.5f), Outcome::kBadArgument) << bad;
    EXPECT_EQ(getParameter(kGralden, *obj, bad, value), Outcome::kBadArgument) << bad;
    EXPECT_EQ(parameterDisplay(kGralden, *obj, bad), nullptr) << bad;
  }
  EXPECT_EQ(setParameter(kPellum, *obj, 7, 0.5f), Outcome::kBadArgument);  // seven parameters
  Frame in = input(0);
  EXPECT_EQ(runFrame(kGralden, *obj, nullptr, in.data()), Outcome::kBadArgument);
  EXPECT_EQ(runFrame(kGralden, *obj, in.data(), nullptr), Outcome::kBadArgument);
  releaseInstance(obj);
  releaseInstance(nullptr);
}

// Each place against FreeFrame's frames run as the place means them.
TEST(InstanceApi, EveryPlaceGivesTheFramesItStandsFor) {
  for (const PluginDef* def : kEffectRecords) {
    SCOPED_TRACE(def->fName);
    PlugObj* ref = make(*def);
    PlugObj* obj = make(*def);
    // Next: frames 0 and 1, the same bytes as FF_PROCESSFRAMECOPY.
    for (int k = 0; k < 2; ++k) ASSERT_EQ(doorFrame(*def, *obj, k), copyFrame(*def, *ref, k));
    // Again: frame 1 once more, with another "Step Val", is frame 1 as it would have been with it.
    PlugObj* again = make(*def);
    copyFrame(*def, *again, 0);
    EXPECT_EQ(doorFrame(*def, *obj, 1, {.fFollows = FrameFollows::kAgain}, 0.3f),
              copyFrame(*def, *again, 1, 0.3f));
    releaseInstance(again);
    // Restart at 0: the bytes of a new instance.
    restartAt(*def, *obj, 0);
    PlugObj* fresh = make(*def);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(doorFrame(*def, *obj, k), copyFrame(*def, *fresh, k));
    releaseInstance(fresh);
    // A few frames on, afresh and rephased: against a FreeFrame instance whose animation was set
    // by hand where the place puts it.
    struct Moved {
      FramePlace fPlace;
      bool fBlackHistory;
      int fExtraSteps;        // advancePhases calls before the frame
      std::int64_t fPhasesOf;  // setPhasesAfterFrames before the frame, if not 0
    };
    const Moved moved[] = {
        {{.fFollows = FrameFollows::kAfter, .fCount = 3}, false, 2, 0},
        {{.fFollows = FrameFollows::kAfresh, .fIndex = 5}, true, 0, 5},
        {{.fFollows = FrameFollows::kRephased, .fIndex = 9}, false, 0, 9},
    };
    for (const Moved& m : moved) {
      PlugObj* a = make(*def);
      PlugObj* b = make(*def);
      doorFrame(*def, *a, 0);
      copyFrame(*def, *b, 0);
      PlugObj* target = b;
      if (m.fBlackHistory) {
        releaseInstance(b);
        target = b = make(*def);
      }
      target->fParams[kStepVal].fValue = 0.7f;
      for (int k = 0; k < m.fExtraSteps; ++k) advancePhases(*target, def->fProfile);
      if (m.fPhasesOf != 0) setPhasesAfterFrames(*target, def->fProfile, m.fPhasesOf);
      EXPECT_EQ(doorFrame(*def, *a, 1, m.fPlace), copyFrame(*def, *b, 1))
          << "place " << int(m.fPlace.fFollows);
      releaseInstance(a);
      releaseInstance(b);
    }
    releaseInstance(ref);
    releaseInstance(obj);
  }
}

}  // namespace
}  // namespace fluxgrain
