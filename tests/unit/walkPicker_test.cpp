// The choice of walk: the picker's rounds of measured frames and its choice from their times,
// its start again on another table form, the names FLUXGRAIN_WALK takes, and instances whose
// frames run the walks in turn and then the chosen one, with the bytes of the reference pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "engine/cpu/feedbackPass.h"
#include "engine/motion.h"
#include "pipeline/frameEntry.h"
#include "shell/instance.h"
#include "tests/support/instanceOf.h"

namespace fluxgrain {
namespace {

constexpr PassKernel kSse2 = PassKernel::kSse2, kAvx2 = PassKernel::kAvx2,
                     kAvx2Lanes = PassKernel::kAvx2Lanes, kAvx2Rows = PassKernel::kAvx2LaneRows,
                     kAvx512 = PassKernel::kAvx512, kAvx512Lanes = PassKernel::kAvx512Lanes,
                     kAvx512Rows = PassKernel::kAvx512LaneRows;

// The walks a picker handed out frame by frame, driven with frame times of time(walk, round).
template <class Time>
std::vector<PassKernel> drive(WalkPicker& picker, const WalkCandidates& c, int frames, Time time,
                              std::int32_t tableForm = 2) {
  std::vector<PassKernel> walks;
  std::map<PassKernel, int> rounds;
  for (int f = 0; f < frames; ++f) {
    const PassKernel k = nextWalk(picker, c, tableForm);
    walks.push_back(k);
    walkFrameDone(picker, c, time(k, rounds[k]++));
  }
  return walks;
}

struct PickCase {
  const char* name;
  WalkCandidates candidates;
  std::map<PassKernel, std::int64_t> time;  // a walk's time in every round
  PassKernel slowWalk;                      // this walk's frame number slowFrame (from 0, its
  int slowFrame;                            // warm-up and reference frames counted) takes 10
  PassKernel want;                          // times as long
};

TEST(WalkPicker, MeasuresEveryWalkInRoundsAndKeepsTheFastest) {
  const WalkCandidates zen{
      {kSse2, kAvx2, kAvx2Lanes, kAvx2Rows, kAvx512, kAvx512Lanes, kAvx512Rows}, 7, kAvx512};
  const WalkCandidates two{{kSse2, kAvx2}, 2, kAvx2};
  const PickCase cases[] = {
      {"lane rows fastest", zen, {{kSse2, 114}, {kAvx2, 123}, {kAvx2Lanes, 100}, {kAvx2Rows, 95},
                                  {kAvx512, 97}, {kAvx512Lanes, 80}, {kAvx512Rows, 74}},
       kSse2, 1, kAvx512Rows},
      {"tiled lanes fastest", zen, {{kSse2, 114}, {kAvx2, 123}, {kAvx2Lanes, 100},
                                    {kAvx2Rows, 95}, {kAvx512, 97}, {kAvx512Lanes, 70},
                                    {kAvx512Rows, 74}}, kAvx512Lanes, 1, kAvx512Lanes},
      {"first walk fastest", zen, {{kSse2, 50}, {kAvx2, 60}, {kAvx2Lanes, 60}, {kAvx2Rows, 60},
                                   {kAvx512, 70}, {kAvx512Lanes, 70}, {kAvx512Rows, 70}},
       kAvx2, 1, kSse2},
      // One busy frame does not decide: the highest and the lowest round do not count. A busy
      // frame of the reference walk flatters the walk measured after it (here the slower one); a
      // busy frame of the fastest walk makes it look slow in that round.
      {"a slow reference frame", two, {{kSse2, 100}, {kAvx2, 90}}, kAvx2, kPickerWarmFrames, kAvx2},
      {"a slow frame of a walk", zen, {{kSse2, 114}, {kAvx2, 123}, {kAvx2Lanes, 100},
                                       {kAvx2Rows, 95}, {kAvx512, 97}, {kAvx512Lanes, 80},
                                       {kAvx512Rows, 74}}, kAvx512Rows, 0, kAvx512Rows},
      // Equal times keep the walk of fewer instructions.
      {"a tie", two, {{kSse2, 90}, {kAvx2, 90}}, kSse2, 0, kSse2},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    WalkPicker picker{};
    const std::int32_t n = c.candidates.fCount;
    const int measured = walkPickerFrames(c.candidates);
    const int rounds = (kPickerRounds - 1) * kPickerRoundSpacing + 2 * n + 1;
    const int finalists = std::min(n, kPickerFinalists);
    // The final: the finalists in turn over at least a whole turn of the quad.
    const int finalTurns = (measured - rounds) / finalists;
    EXPECT_EQ(measured, rounds + finalTurns * finalists);
    EXPECT_GE(finalTurns * finalists, kQuadTurnFrames);
    EXPECT_LT((finalTurns - 1) * finalists, kQuadTurnFrames);
    const auto walks =
        drive(picker, c.candidates, kPickerWarmFrames + measured + 20, [&](PassKernel k, int round) {
          return c.time.at(k) * (k == c.slowWalk && round == c.slowFrame ? 10 : 1);
        });
    for (int f = 0; f < kPickerWarmFrames; ++f) EXPECT_EQ(walks[f], c.candidates.fFallback);
    // Each round gives every walk one frame, each between two frames of the reference walk; the
    // frames up to the next round run one of the walks.
    for (int r = 0; r < kPickerRounds; ++r) {
      const int start = kPickerWarmFrames + r * kPickerRoundSpacing;
      std::vector<PassKernel> round;
      for (int i = 0; i <= 2 * n; ++i) {
        const PassKernel k = walks[start + i];
        if (i % 2 == 0)
          EXPECT_EQ(k, c.candidates.fFallback) << "round " << r << " frame " << i;
        else
          round.push_back(k);
      }
      std::vector<PassKernel> all(c.candidates.fKernels, c.candidates.fKernels + n);
      std::sort(round.begin(), round.end());
      std::sort(all.begin(), all.end());
      EXPECT_EQ(round, all) << "round " << r;
      if (r + 1 == kPickerRounds) break;
      const std::set<PassKernel> between(walks.begin() + start + 2 * n + 1,
                                         walks.begin() + start + kPickerRoundSpacing);
      ASSERT_EQ(between.size(), 1u) << "round " << r;
      EXPECT_NE(std::find(all.begin(), all.end(), *between.begin()), all.end());
    }
    // Then the walks of the least times run in turn, each the same number of frames.
    std::vector<PassKernel> fastest(c.candidates.fKernels, c.candidates.fKernels + n);
    std::stable_sort(fastest.begin(), fastest.end(),
                     [&](PassKernel a, PassKernel b) { return c.time.at(a) < c.time.at(b); });
    fastest.resize(std::size_t(finalists));
    std::map<PassKernel, int> finalFrames;
    for (int f = kPickerWarmFrames + rounds; f < kPickerWarmFrames + measured; ++f) {
      ++finalFrames[walks[f]];
      if (f >= kPickerWarmFrames + rounds + finalists) {
        EXPECT_EQ(walks[f], walks[f - finalists]) << "frame " << f;
      }
    }
    for (PassKernel k : fastest) EXPECT_EQ(finalFrames[k], finalTurns) << passKernelName(k);
    EXPECT_EQ(finalFrames.size(), fastest.size());
    EXPECT_FALSE(walkPickerMeasuring(picker, c.candidates));
    for (std::size_t f = kPickerWarmFrames + measured; f < walks.size(); ++f)
      ASSERT_EQ(walks[f], c.want) << "frame " << f;
  }
}

// A frame's cost moves with the animation. Here every frame costs 4 % more than the one before,
// over the whole measurement, and the fastest walk comes last in each round: its frames are the
// dearest in absolute time, but against the reference frames next to them it is the fastest.
TEST(WalkPicker, ComparesWalksWithTheFramesNextToThem) {
  const WalkCandidates zen{
      {kSse2, kAvx2, kAvx2Lanes, kAvx2Rows, kAvx512, kAvx512Lanes, kAvx512Rows}, 7, kAvx512};
  const std::map<PassKernel, std::int64_t> cost = {
      {kSse2, 100}, {kAvx2, 104}, {kAvx2Lanes, 96}, {kAvx2Rows, 94},
      {kAvx512, 100}, {kAvx512Lanes, 92}, {kAvx512Rows, 85}};
  WalkPicker picker{};
  double rise = 1000.0;
  const int frames = kPickerWarmFrames + walkPickerFrames(zen) + 1;
  const auto walks = drive(picker, zen, frames, [&](PassKernel k, int) {
    rise *= 1.04;
    return std::int64_t(double(cost.at(k)) * rise);
  });
  EXPECT_EQ(walks.back(), kAvx512Rows);
}

// Which walk is the fastest moves with the angle too. Here one walk is the fastest in the first
// third of the quad's turn (kQuadTurnFrames at the default speed) and the slowest in the rest,
// where another is the fastest and the fastest over the whole turn: rounds spread over the turn
// find the second, rounds that all fall in the first third would keep the first.
TEST(WalkPicker, MeasuresAcrossTheTurn) {
  const WalkCandidates c{{kAvx2, kAvx2Lanes, kAvx2Rows}, 3, kAvx2};
  WalkPicker picker{};
  int frame = 0;
  const auto walks =
      drive(picker, c, kPickerWarmFrames + walkPickerFrames(c) + 1, [&](PassKernel k, int) {
        const bool firstThird = frame++ % kQuadTurnFrames < kQuadTurnFrames / 3;
        if (k == kAvx2Lanes) return firstThird ? 80 : 130;
        return k == kAvx2Rows ? 95 : 120;
      });
  EXPECT_EQ(walks.back(), kAvx2Rows);
}

// A frame can leave the caches so that the frame after it runs faster or slower. Here each frame
// of one walk leaves the reference frame after it cheaper, so against its reference frames it
// looks slower than another walk, while on its own it is the faster: the finalists' frames side
// by side, with no reference frame between them, find it.
TEST(WalkPicker, DecidesAmongTheBestSideBySide) {
  const WalkCandidates c{{kSse2, kAvx2, kAvx2Lanes, kAvx2Rows}, 4, kAvx512};
  const std::map<PassKernel, std::int64_t> cost = {
      {kSse2, 130}, {kAvx2, 100}, {kAvx2Lanes, 95}, {kAvx2Rows, 140}, {kAvx512, 100}};
  WalkPicker picker{};
  PassKernel before = kAvx512;
  const auto walks =
      drive(picker, c, kPickerWarmFrames + walkPickerFrames(c) + 1, [&](PassKernel k, int) {
        const std::int64_t t = k == kAvx512 && before == kAvx2Lanes ? 60 : cost.at(k);
        before = k;
        return t;
      });
  EXPECT_EQ(walks.back(), kAvx2Lanes);
}

TEST(WalkPicker, MeasuresAgainOnAnotherTableForm) {
  const WalkCandidates c{{kSse2, kAvx2}, 2, kAvx2};
  WalkPicker picker{};
  const int frames = kPickerWarmFrames + walkPickerFrames(c);
  drive(picker, c, frames, [](PassKernel k, int) { return k == kSse2 ? 1 : 2; });
  EXPECT_EQ(nextWalk(picker, c, 2), kSse2);
  // The same picker on 8-bit cells, where the other walk is faster.
  const auto walks = drive(picker, c, frames + 1, [](PassKernel k, int) { return k == kSse2 ? 2 : 1; }, 1);
  EXPECT_EQ(walks.front(), kAvx2);  // the fallback again while it warms up
  EXPECT_EQ(walks.back(), kAvx2);
  EXPECT_EQ(std::set<PassKernel>(walks.begin(), walks.end()), (std::set<PassKernel>{kSse2, kAvx2}));
}

TEST(WalkPicker, OneWalkIsNeverMeasured) {
  const WalkCandidates c{{kAvx2}, 1, kAvx2};
  WalkPicker picker{};
  const auto walks = drive(picker, c, 10, [](PassKernel, int) { return 5; });
  EXPECT_EQ(std::set<PassKernel>(walks.begin(), walks.end()), std::set<PassKernel>{kAvx2});
  EXPECT_FALSE(walkPickerMeasuring(picker, c));
}

TEST(WalkPicker, NamesOfTheWalks) {
  for (std::int32_t i = 0; i < kPassKernelCount; ++i) {
    PassKernel k = PassKernel::kReference;
    EXPECT_TRUE(walkNamed(passKernelName(PassKernel(i)), k)) << passKernelName(PassKernel(i));
    EXPECT_EQ(k, PassKernel(i));
  }
  PassKernel k = PassKernel::kReference;
  EXPECT_TRUE(walkNamed("avx-512-LANES", k));
  EXPECT_EQ(k, kAvx512Lanes);
  EXPECT_TRUE(walkNamed("avx-512-lanes-ROWS", k));
  EXPECT_EQ(k, kAvx512Rows);
  for (const char* bad : {"", "AVX", "AVX2-", "AVX2-lanesx", "AVX2-lanes-row", "sse 2"})
    EXPECT_FALSE(walkNamed(bad, k)) << '"' << bad << '"';
  EXPECT_FALSE(walkNamed(nullptr, k));
}

// Frames of a plug-in through the host's FF_PROCESSFRAME, in place, against the same frames
// through the reference pass: the same bytes every frame. Returns the walk of each frame.
std::vector<PassKernel> framesAgainstReference(const PluginDef& def, std::int32_t w,
                                               std::int32_t h, std::int32_t bpp, int frames) {
  Instance host(def, w, h, bpp), ref(def, w, h, bpp);
  EXPECT_NE(host.fObj, nullptr);
  EXPECT_NE(ref.fObj, nullptr);
  if (host.fObj == nullptr || ref.fObj == nullptr) return {};
  const std::size_t n = std::size_t(bpp) * std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> frame(n), input(n);
  std::vector<PassKernel> walks;
  for (int f = 0; f < frames; ++f) {
    for (std::size_t i = 0; i < n; ++i) input[i] = std::uint8_t(i * 7 + std::size_t(f) * 13);
    frame = input;
    EXPECT_EQ(processFrame(def, *host.fObj, frame.data()), FF_SUCCESS);
    walks.push_back(host.fObj->fLastWalk);
    PlugObj& obj = *ref.fObj;
    std::swap(obj.fFeedback, obj.fLastOutput);
    advancePhases(obj, def.fProfile);
    const FrameSlot slot = imageSlot(bpp, input.data(), w, h);
    runFeedbackPassWith(PassKernel::kReference, obj, computeWarpQuad(obj, def.fProfile),
                        def.fProfile, slot);
    const auto diff = std::mismatch(frame.begin(), frame.end(), obj.fLastOutput).first - frame.begin();
    EXPECT_EQ(diff, std::ptrdiff_t(n)) << def.fName << " frame " << f << " ("
                                       << passKernelName(walks.back()) << ") differs at byte "
                                       << diff;
  }
  return walks;
}

// Without FLUXGRAIN_WALK: every walk of this CPU runs whole frames in the measured rounds, and
// then one of them runs every frame; the bytes are the reference's all along. Gralden switches
// from its codes' walk to its offset cells' walk on the way (each measured by a picker of its
// own).
TEST(WalkPicker, InstancesRunEveryWalkThenTheChosenOneWithTheReferenceBytes) {
  if (std::getenv("FLUXGRAIN_WALK") != nullptr) GTEST_SKIP() << "FLUXGRAIN_WALK forces a walk";
  const WalkCandidates& c = walkCandidates();
  const std::set<PassKernel> all(c.fKernels, c.fKernels + c.fCount);
  const int picking = kPickerWarmFrames + walkPickerFrames(c);
  for (const PluginDef* def : {&kPellum, &kGralden, &kLumbra})
    for (std::int32_t bpp : {3, 4}) {
      SCOPED_TRACE(std::string(def->fName) + " bpp " + std::to_string(bpp));
      // 320x240: Gralden's offset cells are whole after a few frames more than the codes' rounds.
      const int frames = def == &kGralden ? 3 * picking + 16 : picking + 6;
      const auto walks = framesAgainstReference(*def, 320, 240, bpp, frames);
      ASSERT_EQ(walks.size(), std::size_t(frames));
      EXPECT_EQ(std::set<PassKernel>(walks.begin(), walks.begin() + picking), all);
      const std::set<PassKernel> after(walks.end() - 4, walks.end());
      EXPECT_EQ(after.size(), 1u);
      EXPECT_EQ(all.count(*after.begin()), 1u) << passKernelName(*after.begin());
    }
}

// With FLUXGRAIN_WALK (set by the test entries WalkPickerForced.WALK): every frame runs
// the walk it names, with the reference's bytes.
TEST(WalkPickerForced, EveryFrameRunsTheNamedWalk) {
  const char* forced = std::getenv("FLUXGRAIN_WALK");
  if (forced == nullptr) GTEST_SKIP() << "FLUXGRAIN_WALK is not set";
  PassKernel want = PassKernel::kReference;
  ASSERT_TRUE(walkNamed(forced, want)) << forced;
  ASSERT_TRUE(passKernelAvailable(want)) << forced;
  const WalkCandidates& c = walkCandidates();
  ASSERT_EQ(c.fCount, 1);
  EXPECT_EQ(c.fKernels[0], want);
  for (const PluginDef* def : {&kCaldor, &kSolvane}) {
    const auto walks = framesAgainstReference(*def, 97, 61, 4, 2 * kPickerWarmFrames + 12);
    EXPECT_EQ(std::set<PassKernel>(walks.begin(), walks.end()), std::set<PassKernel>{want})
        << def->fName;
  }
}

}  // namespace
}  // namespace fluxgrain
