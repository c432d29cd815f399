// Phase advance and warp-quad geometry against worked examples.
#include <gtest/gtest.h>

#include <ostream>

#include "effects/effects.h"
#include "engine/motion.h"

namespace fluxgrain {
namespace {

// Builds the state a fresh instance starts in: zeroed phases from value-initialisation, the given
// frame size, each of the plug-in's parameter defaults, and every corner offset at 1.0. No tables
// or buffers are made, so only the motion functions can use it.
PlugObj frameState(const PluginDef& def, std::int32_t w, std::int32_t h) {
  PlugObj obj{};
  obj.fWidth = w;
  obj.fHeight = h;
  for (int i = 0; i < def.fNumParams; ++i) obj.fParams[i].fValue = def.fParamTable[i].fDefault;
  for (double& offset : obj.fCornerOffset) offset = 1.0;
  return obj;
}

// Writes the four corner scales into consecutive parameters from kScaleXY1 on, so it relies on
// Scale XY1 to XY4 sitting at adjacent indices.
void setScales(PlugObj& obj, float s1, float s2, float s3, float s4) {
  const float s[4] = {s1, s2, s3, s4};
  for (int k = 0; k < 4; ++k) obj.fParams[kScaleXY1 + k].fValue = s[k];
}

// Each of top, left and start holds an expected {x, y} pair of the quad's fixed-point values at
// 320x240.
struct QuadCase {
  const char* name;
  const PluginDef* def;
  float scale;  // all four corners; negative keeps the defaults
  bool advance;
  std::int32_t top[2], left[2], start[2];
};

void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }

class QuadExamples : public ::testing::TestWithParam<QuadCase> {};

// Runs at most one phase step before the quad is computed, so each case checks the first frame's
// geometry.
TEST_P(QuadExamples, MatchWorkedValues) {
  const QuadCase& c = GetParam();
  PlugObj obj = frameState(*c.def, 320, 240);
  if (c.scale >= 0) setScales(obj, c.scale, c.scale, c.scale, c.scale);
  if (c.advance) advancePhases(obj, c.def->fProfile);
  const WarpQuad q = computeWarpQuad(obj, c.def->fProfile);
  // Equal corner scales: top and bottom steps agree, as do left and right.
  EXPECT_EQ(q.fTopStepX, c.top[0]);
  EXPECT_EQ(q.fTopStepY, c.top[1]);
  EXPECT_EQ(q.fBottomStepX, c.top[0]);
  EXPECT_EQ(q.fBottomStepY, c.top[1]);
  EXPECT_EQ(q.fLeftStepX, c.left[0]);
  EXPECT_EQ(q.fLeftStepY, c.left[1]);
  EXPECT_EQ(q.fRightStepX, c.left[0]);
  EXPECT_EQ(q.fRightStepY, c.left[1]);
  EXPECT_EQ(q.fStartX, c.start[0]);
  EXPECT_EQ(q.fStartY, c.start[1]);
}

// Gralden and Solvane expect the same quad at their shared defaults. Orvial's unrotated quad has a
// purely horizontal top step and a purely vertical left step.
INSTANTIATE_TEST_SUITE_P(
    At320x240, QuadExamples,
    ::testing::Values(
        QuadCase{"OrvialStill", &kOrvial, 0.4f, true, {207, 0}, {0, 207}, {48742, 36556}},
        QuadCase{"PellumFirstFrame", &kPellum, 0.4f, true, {-51, 200}, {-200, -51}, {114322, 35555}},
        QuadCase{"GraldenFirstFrame", &kGralden, -1, true, {-45, 174}, {-174, -45}, {117701, 39041}},
        QuadCase{"SolvaneFirstFrame", &kSolvane, -1, true, {-45, 174}, {-174, -45}, {117701, 39041}},
        QuadCase{"LumbraFirstFrame", &kLumbra, -1, true, {-26, 101}, {-101, -26}, {184648, 109853}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Orvial's phases stay at zero after a step, so its corners are the plain scaled half-extents of
// the frame.
TEST(Motion, OrvialCornersAreUnrotated) {
  PlugObj obj = frameState(kOrvial, 320, 240);
  setScales(obj, 0.4f, 0.4f, 0.4f, 0.4f);
  advancePhases(obj, kOrvial.fProfile);
  EXPECT_EQ(obj.fPhaseA, 0.0);
  EXPECT_EQ(obj.fPhaseB, 0.0);
  const WarpQuad q = computeWarpQuad(obj, kOrvial.fProfile);
  // Corner 0 is -0.5 * 0.81 * (320, 240) = (-129.6, -97.2), where 0.81 = 1 + (2 * 0.4 - 0.99).
  // Corner 2 is its mirror.
  EXPECT_NEAR(q.fCorner[0][0], -129.6, 1e-5);
  EXPECT_NEAR(q.fCorner[0][1], -97.2, 1e-5);
  EXPECT_NEAR(q.fCorner[2][0], 129.6, 1e-5);
  EXPECT_NEAR(q.fCorner[2][1], 97.2, 1e-5);
}

// At Pellum's default Step Val of 0.65, phase A moves forward slightly and phase B moves back by
// twice as much. That takes B below zero, so it wraps to just under 2π.
TEST(Motion, FirstPhaseStepWrapsPhaseB) {
  PlugObj obj = frameState(kPellum, 320, 240);
  advancePhases(obj, kPellum.fProfile);
  EXPECT_NEAR(obj.fPhaseA, 0.00029999995, 1e-11);
  EXPECT_NEAR(obj.fPhaseB, 6.283185307179586 - 2 * 0.00029999995, 1e-10);
  // 6.2825853 is about 2π - 0.0006. Passing proves that B was wrapped rather than left slightly
  // negative.
  EXPECT_GT(obj.fPhaseB, 6.2825853);
}

// A Step Val of 0.5 is the still point: neither phase moves, so two quads taken around a step
// agree.
TEST(Motion, StepValAtCentreStandsStill) {
  PlugObj obj = frameState(kZentrik, 64, 48);
  obj.fParams[kStepVal].fValue = 0.5f;
  const WarpQuad before = computeWarpQuad(obj, kZentrik.fProfile);
  advancePhases(obj, kZentrik.fProfile);
  const WarpQuad after = computeWarpQuad(obj, kZentrik.fProfile);
  EXPECT_EQ(obj.fPhaseA, 0.0);
  EXPECT_EQ(obj.fPhaseB, 0.0);
  EXPECT_EQ(before.fStartX, after.fStartX);
  EXPECT_EQ(before.fTopStepY, after.fTopStepY);
}

// At Step Val 0, phase A falls by 0.001 per frame and phase B rises by 0.002. After three frames A
// sits at -0.003, kept negative rather than wrapped.
TEST(Motion, SlowStepRunsPhasesBackwardsWithoutWrap) {
  PlugObj obj = frameState(kPellum, 64, 48);
  obj.fParams[kStepVal].fValue = 0.0f;
  for (int i = 0; i < 3; ++i) advancePhases(obj, kPellum.fProfile);
  EXPECT_NEAR(obj.fPhaseA, -0.003, 1e-12);
  EXPECT_NEAR(obj.fPhaseB, 0.006, 1e-12);
}

// The phases of frame n, computed at once, against n steps: both directions, the still centre,
// wraps of either phase, and many turns; the warp of the frame then agrees to the fixed-point unit.
TEST(Motion, PhasesAfterFramesAgreeWithTheSteps) {
  // The step values cover backward motion, the still centre, just past it, and forward motion.
  // Frame counts up to 100000 force many wraps.
  for (const float step : {0.0f, 0.2f, 0.5f, 0.51f, 0.9f, 1.0f}) {
    for (const std::int64_t frames : {0, 1, 2, 25, 1000, 9000, 100000}) {
      PlugObj stepped = frameState(kGralden, 320, 240);
      stepped.fParams[kStepVal].fValue = step;
      PlugObj direct = stepped;
      for (std::int64_t k = 0; k < frames; ++k) advancePhases(stepped, kGralden.fProfile);
      // The sentinel 123 shows that setPhasesAfterFrames sets the phases outright instead of
      // adding to them.
      direct.fPhaseA = direct.fPhaseB = 123.0;  // overwritten
      setPhasesAfterFrames(direct, kGralden.fProfile, frames);
      // The stepped phases collect rounding once per step, so the allowed difference grows with
      // the frame count.
      const double tolerance = 1e-12 * double(frames + 1);
      EXPECT_NEAR(direct.fPhaseA, stepped.fPhaseA, tolerance) << step << " " << frames;
      EXPECT_NEAR(direct.fPhaseB, stepped.fPhaseB, tolerance) << step << " " << frames;
      const WarpQuad a = computeWarpQuad(stepped, kGralden.fProfile);
      const WarpQuad b = computeWarpQuad(direct, kGralden.fProfile);
      // Phases that differ only by rounding can round the fixed-point values differently, so one
      // unit of difference is allowed.
      EXPECT_NEAR(a.fStartX, b.fStartX, 1) << step << " " << frames;
      EXPECT_NEAR(a.fTopStepY, b.fTopStepY, 1) << step << " " << frames;
    }
  }
  // Orvial's phases never move.
  PlugObj still = frameState(kOrvial, 64, 48);
  setPhasesAfterFrames(still, kOrvial.fProfile, 500);
  EXPECT_EQ(still.fPhaseA, 0.0);
  EXPECT_EQ(still.fPhaseB, 0.0);
}

// Step Val 0.5 keeps both phases at zero, so the corners are not rotated.
TEST(Motion, CaldorDistMulScalesCorners) {
  PlugObj obj = frameState(kCaldor, 320, 240);
  obj.fParams[kStepVal].fValue = 0.5f;  // no rotation: corners are -0.5 * s * size
  obj.fParams[kDistMul].fValue = 0.7f;  // factor m = 1.9
  setScales(obj, 0.4f, 0.4f, 0.4f, 0.4f);
  const WarpQuad q = computeWarpQuad(obj, kCaldor.fProfile);
  // s = (0.4 * 2 - 0.99) * (0.7 * 2 + 0.5) + 1 = -0.19 * 1.9 + 1 = 0.639. This gives a corner x of
  // -0.5 * 0.639 * 320 = -102.24.
  const double s = double(0.4f * 2.0f + -0.99f) * double(0.7f * 2.0f + 0.5f) + 1.0;
  EXPECT_DOUBLE_EQ(q.fCorner[0][0], -0.5 * s * 320.0);
  // The other plug-ins ignore "Dist Mul" for the corners.
  PlugObj pellum = frameState(kPellum, 320, 240);
  pellum.fParams[kDistMul].fValue = 0.0f;
  setScales(pellum, 0.4f, 0.4f, 0.4f, 0.4f);
  EXPECT_NEAR(computeWarpQuad(pellum, kPellum.fProfile).fCorner[0][0], -129.6, 1e-5);
}

// Dist Mul 0 removes the orbit offset, leaving only the rotation from the first phase step.
TEST(Motion, OrbitVanishesWithDistMulZero) {
  PlugObj orbiting = frameState(kGralden, 320, 240);
  orbiting.fParams[kDistMul].fValue = 0.0f;
  advancePhases(orbiting, kGralden.fProfile);
  const WarpQuad q = computeWarpQuad(orbiting, kGralden.fProfile);
  // Corner 1 is then the rotated corner of half-scaled extent around the table centre.
  const double s = 0.5 * double(0.2f * 2.0f + -0.99f) + 1.0;
  // Rotation keeps lengths, so the squared length is (0.5 * s * 400)^2 whatever angle phase A
  // gave. 400 is the diagonal of 320x240.
  EXPECT_NEAR(q.fCorner[0][0] * q.fCorner[0][0] + q.fCorner[0][1] * q.fCorner[0][1],
              0.25 * s * s * (320.0 * 320.0 + 240.0 * 240.0), 1e-6);
}

TEST(Motion, ZeroSizedFrameGivesDefinedSteps) {
  // The test makes no value checks: it passes when stepping and building the quad of a 0x0 frame
  // complete without a trap.
  PlugObj obj = frameState(kPellum, 0, 0);
  advancePhases(obj, kPellum.fProfile);
  const WarpQuad q = computeWarpQuad(obj, kPellum.fProfile);  // must not trap under UBSan
  (void)q;
}

}  // namespace
}  // namespace fluxgrain
