// The choice of walk: the plans of a frame's bands, which cover the frame once and measure a part
// of it; the picker's rounds, the walks that drop out and its choice from the bands' times; the
// choices remembered for later pickers of the same key; the names FLUXGRAIN_WALK takes; and
// instances whose frames are measured in bands, with the bytes of the reference pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
                     kAvx2Prefetch = PassKernel::kAvx2TransposedPrefetch,
                     kAvx512 = PassKernel::kAvx512, kAvx512Lanes = PassKernel::kAvx512Lanes,
                     kAvx512Rows = PassKernel::kAvx512LaneRows,
                     kAvx512Prefetch = PassKernel::kAvx512TransposedPrefetch,
                     kAvx512Tiles = PassKernel::kAvx512TransposedTiles;

// The first `count` walks a CPU with AVX-512 measures (all thirteen: every walk of the table but
// the reference and NEON), with its first walk.
WalkCandidates firstWalks(std::int32_t count = 13) {
  WalkCandidates c{{}, 0, count > 1 ? kAvx512Prefetch : kSse2};
  for (std::int32_t i = 0; i < count; ++i)
    c.fKernels[c.fCount++] = PassKernel(std::int32_t(kSse2) + i);
  return c;
}

// A frame format no other picker of this process meets (the choices are remembered process-wide,
// and a key met before is checked in one round instead of measured): a profile of its own, and a
// width no earlier format had.
struct Format {
  std::int32_t fWidth;
  std::uint64_t key(std::int32_t cellBytes = 2) const {
    static const char kProfile = 0;
    return walkPickerKey(&kProfile, fWidth, 1080, 4, cellBytes, false);
  }
};
Format freshFormat() {
  static std::int32_t widths = 0;
  return {++widths};
}

// Synthetic band times: a walk's time per row (fOthers for the walks not listed) times the band's
// rows, and in whole frames its time per row there (fWhole; where not listed, its bands'); the
// band of fNoisyWalk in frame fNoisyFrame takes fNoisePercent of that.
struct BandTimes {
  std::map<PassKernel, std::int64_t> fPerRow;
  std::int64_t fOthers = 100;
  PassKernel fNoisyWalk = PassKernel::kReference;
  int fNoisyFrame = -1;
  std::int64_t fNoisePercent = 100;
  std::map<PassKernel, std::int64_t> fWhole = {};

  std::int64_t perRow(PassKernel k, bool whole) const {
    const auto it = fWhole.find(k);
    if (whole && it != fWhole.end()) return it->second;
    const auto band = fPerRow.find(k);
    return band != fPerRow.end() ? band->second : fOthers;
  }
};

// The frames up to the end of the rounds of bands.
constexpr int kBandFrames = kPickerFrames - kPickerCheckFrames;

// A frame of the check: the whole frame measured, by one walk.
bool wholeMeasured(const FramePlan& plan) { return plan.fMeasured && plan.fBands == 1; }

std::set<PassKernel> measuredWalks(const FramePlan& plan) {
  std::set<PassKernel> walks;
  for (std::int32_t i = 0; i < plan.fBands; ++i)
    if (plan.fMeasuredBands[i]) walks.insert(plan.fWalks[i]);
  return walks;
}

// What runFeedbackPass relies on in every plan: bands that cover rows 0 to `height` once, in
// order, cut at multiples of kPickerBandRows; a frame not measured is one band; a measured band
// has kPickerBandRows rows or more (or the whole frame), and the measured bands take 1/part of a
// frame at most (and the rest of the last band) where the frame has room for part times as many,
// each after rows of its own walk where it has room for twice as many.
void expectCovers(const FramePlan& plan, std::int32_t height, std::int32_t part) {
  ASSERT_GE(plan.fBands, 1);
  ASSERT_LE(plan.fBands, kMaxPlanBands);
  EXPECT_EQ(plan.fFirstRows[0], 0);
  EXPECT_EQ(plan.fFirstRows[plan.fBands], height);
  std::int32_t measuredRows = 0, measuredBands = 0;
  for (std::int32_t i = 0; i < plan.fBands; ++i) {
    const std::int32_t rows = plan.fFirstRows[i + 1] - plan.fFirstRows[i];
    EXPECT_GT(rows, 0) << "band " << i;
    if (i > 0) {
      EXPECT_EQ(plan.fFirstRows[i] % kPickerBandRows, 0) << "band " << i;
    }
    if (!plan.fMeasuredBands[i]) continue;
    EXPECT_GE(rows, std::min(height, kPickerBandRows)) << "band " << i;
    measuredRows += rows;
    ++measuredBands;
  }
  EXPECT_EQ(plan.fMeasured, measuredBands > 0);
  if (!plan.fMeasured) {
    EXPECT_EQ(plan.fBands, 1);
  }
  if (measuredBands > 0 && height >= part * kPickerBandRows * measuredBands) {
    EXPECT_LE(measuredRows, height / part + kPickerBandRows)
        << measuredBands << " walks measured";
  }
  // Where the frame has room, a walk's band comes right after rows of its own, not measured.
  if (measuredBands > 0 && height >= 2 * part * kPickerBandRows * measuredBands)
    for (std::int32_t i = 0; i < plan.fBands; ++i)
      if (plan.fMeasuredBands[i]) {
        ASSERT_GT(i, 0);
        EXPECT_FALSE(plan.fMeasuredBands[i - 1]) << "band " << i;
        EXPECT_EQ(plan.fWalks[i - 1], plan.fWalks[i]) << "band " << i;
      }
}

// The plans of `frames` frames of `height` rows, each measured frame's bands timed by `times`.
// Every plan of bands is held to expectCovers, and the bands of a measured frame that are not measured
// (but for a walk's own rows before its band) to the walk the picker started with (its first
// frame's) in the first round, and after each round
// to the walk of the least median time per row then (the upper of the middle two; the first in
// the candidates' order of equal ones).
std::vector<FramePlan> drive(WalkPicker& picker, const WalkCandidates& c, std::uint64_t key,
                             std::int32_t height, int frames, const BandTimes& times) {
  std::vector<FramePlan> plans;
  std::map<PassKernel, std::vector<double>> perRow;  // by walk: its bands' times per row
  const auto median = [&](PassKernel k) {
    std::vector<double> v = perRow[k];
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  PassKernel filler{};
  for (int f = 0; f < frames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f) + " of " + std::to_string(height) + " rows");
    const FramePlan plan = planFrame(picker, c, key, height);
    // A frame of the check follows the picker's rounds of bands (none for a remembered choice);
    // a frame of one row measured in the rounds is one band too, and held to expectCovers.
    const bool whole =
        plan.fMeasured && f - kPickerWarmFrames >= picker.fRounds * kPickerRoundFrames;
    if (whole) {
      EXPECT_TRUE(wholeMeasured(plan));
    } else {
      // An eighth of a frame in the first round, the whole frame after it.
      expectCovers(plan, height,
                   f < kPickerWarmFrames + kPickerRoundFrames ? kPickerShare : kPickerLaterShare);
    }
    plans.push_back(plan);
    if (f == 0) filler = plan.fWalks[0];
    if (!plan.fMeasured) continue;
    std::int64_t t[kMaxPlanBands];
    std::set<PassKernel> rest;  // the walks of the bands not measured
    for (std::int32_t i = 0; i < plan.fBands; ++i) {
      const PassKernel k = plan.fWalks[i];
      const std::int64_t rows = plan.fFirstRows[i + 1] - plan.fFirstRows[i];
      const bool noisy = f == times.fNoisyFrame && k == times.fNoisyWalk;
      t[i] = times.perRow(k, whole) * rows * (noisy ? times.fNoisePercent : 100) / 100;
      const bool lead = i + 1 < plan.fBands && plan.fMeasuredBands[i + 1] &&
                        plan.fWalks[i + 1] == k && !plan.fMeasuredBands[i];
      if (plan.fMeasuredBands[i]) {
        if (!whole) perRow[k].push_back(double(std::int64_t(t[i]) * 256 / rows));
      } else if (!lead) {
        rest.insert(k);
      }
    }
    if (!rest.empty()) {
      EXPECT_EQ(rest, std::set<PassKernel>{filler})
          << passKernelName(*rest.begin()) << " instead of " << passKernelName(filler);
    }
    bandsMeasured(picker, plan, t);
    if ((f + 1 - kPickerWarmFrames) % kPickerRoundFrames == 0) {
      const PassKernel* fastest = nullptr;
      for (const PassKernel* k = c.fKernels; k != c.fKernels + c.fCount; ++k)
        if (!perRow[*k].empty() && (fastest == nullptr || median(*k) < median(*fastest)))
          fastest = k;
      if (fastest != nullptr) filler = *fastest;
    }
  }
  return plans;
}

// The first frame a picker runs whole after its first: from it on, the choice.
int chosenAt(const std::vector<FramePlan>& plans) {
  for (std::size_t f = 1; f < plans.size(); ++f)
    if (!plans[f].fMeasured) return int(f);
  return -1;
}

// Frames of 1080 and 2160 rows give every walk a band in each measured frame; smaller ones fewer
// walks a frame, down to one band in frames of one row. The first frame runs the CPU's first walk
// whole; every walk is measured; the choice is the walk of the least time per row, whole in every
// frame from frame kPickerFrames on (earlier only where every walk but the first, which stays,
// has dropped out).
TEST(WalkPicker, ChoosesTheFastestWalkWithinItsFrames) {
  struct Case {
    const char* fName;
    std::int32_t fWalks, fHeight;
    BandTimes fTimes;
    PassKernel fWant;
    int fChosenAt;  // the first frame the choice runs whole; -1: kPickerFrames or before
  };
  const Case cases[] = {
      // The second walk is within an eighth after the first round, not within a sixteenth after
      // the second.
      {"lane rows fastest", 13, 1080, {{{kAvx512Rows, 74}, {kAvx512Lanes, 80}}}, kAvx512Rows,
       kPickerFrames},
      {"two walks 3 % apart, measured through every round", 13, 1080,
       {{{kAvx512Lanes, 97}, {kAvx2Rows, 100}}, 130}, kAvx512Lanes, kPickerFrames},
      // The median of its bands: one slow band of the fastest walk keeps no slower one in.
      {"a band of the fastest walk half as slow again in the first round", 13, 1080,
       {{{kAvx2Prefetch, 80}, {kAvx512, 100}}, 130, kAvx2Prefetch, 2, 150}, kAvx2Prefetch,
       kPickerFrames},
      {"a tie keeps the walk of fewer instructions", 13, 1080, {{{kAvx2, 90}, {kAvx512, 90}}, 120},
       kAvx2, kPickerFrames},
      {"the first walk fastest, the others drop out after a round", 13, 1080, {{{kSse2, 70}}},
       kSse2, kPickerFrames},
      {"the last walk fastest", 13, 1080, {{{kAvx512Tiles, 70}}}, kAvx512Tiles,
       kPickerFrames},
      // The first walk within a sixteenth of the fastest is kept at once; a walk clearly faster
      // in the bands must be clearly faster in whole frames too.
      {"2160 rows, the first walk 3 % behind", 13, 2160,
       {{{kAvx2Prefetch, 60}, {kAvx512Prefetch, 62}}}, kAvx512Prefetch, kBandFrames},
      {"2160 rows, the first walk 10 % behind", 13, 2160,
       {{{kAvx2Prefetch, 60}, {kAvx512Prefetch, 66}}}, kAvx2Prefetch, kPickerFrames},
      {"2160 rows, the first walk 10 % behind in bands, 3 % in whole frames", 13, 2160,
       {{{kAvx2Prefetch, 60}, {kAvx512Prefetch, 66}}, 100, PassKernel::kReference, -1, 100,
        {{kAvx512Prefetch, 62}}},
       kAvx512Prefetch, kPickerFrames},
      {"the first walk fastest in bands", 13, 1080,
       {{{kAvx512Prefetch, 60}, {kAvx2Rows, 62}}, 100, PassKernel::kReference, -1, 100,
        {{kAvx2Rows, 50}}},
       kAvx512Prefetch, kBandFrames},
      // The shortest of a walk's frames in the check: one slow frame decides nothing.
      {"a slow whole frame of the walk ahead", 13, 2160,
       {{{kAvx2Prefetch, 60}, {kAvx512Prefetch, 70}}, 100, kAvx2Prefetch, kBandFrames, 150},
       kAvx2Prefetch, kPickerFrames},
      {"1081 rows, seven walks", 7, 1081, {{{kAvx2Rows, 70}, {kAvx2, 74}}}, kAvx2Rows, -1},
      {"480 rows", 13, 480, {{{kAvx2Rows, 70}, {kAvx512, 74}}}, kAvx2Rows, -1},
      {"40 rows", 13, 40, {{{kAvx2Rows, 70}, {kAvx512, 74}}}, kAvx2Rows, -1},
      {"17 rows", 13, 17, {{{kAvx512Prefetch, 70}, {kAvx512, 74}}}, kAvx512Prefetch, -1},
      {"16 rows", 13, 16, {{{kAvx2Rows, 70}, {kAvx512, 74}}}, kAvx2Rows, -1},
      {"15 rows", 13, 15, {{{kAvx512Tiles, 70}, {kAvx512, 74}}}, kAvx512Tiles, -1},
      {"1 row", 13, 1, {{{kAvx2Rows, 70}, {kAvx512, 74}}}, kAvx2Rows, -1},
      {"1 row, two walks", 2, 1, {{{kAvx2, 70}}}, kAvx2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fName);
    const WalkCandidates walks = firstWalks(c.fWalks);
    WalkPicker picker{};
    const auto plans =
        drive(picker, walks, freshFormat().key(), c.fHeight, kPickerFrames + 4, c.fTimes);
    EXPECT_EQ(plans[0].fWalks[0], walks.fFallback);
    std::set<PassKernel> measured;
    for (const FramePlan& plan : plans) {
      const std::set<PassKernel> m = measuredWalks(plan);
      measured.insert(m.begin(), m.end());
    }
    EXPECT_EQ(measured, std::set<PassKernel>(walks.fKernels, walks.fKernels + walks.fCount));
    if (c.fHeight >= kPickerShare * kPickerBandRows * walks.fCount) {
      EXPECT_EQ(measuredWalks(plans[kPickerWarmFrames]), measured) << "a band each";
    }
    const int chosen = chosenAt(plans);
    EXPECT_GT(chosen, kPickerWarmFrames);
    EXPECT_LE(chosen, kPickerFrames);
    if (c.fChosenAt >= 0) {
      EXPECT_EQ(chosen, c.fChosenAt);
    }
    for (std::size_t f = std::size_t(std::max(chosen, 1)); f < plans.size(); ++f)
      EXPECT_EQ(passKernelName(plans[f].fWalks[0]), std::string(passKernelName(c.fWant)))
          << "frame " << f;
    EXPECT_FALSE(walkPickerMeasuring(picker));
  }
}

// A walk slower than the best by more than an eighth drops out after the first round, by more
// than a sixteenth after a later one; a walk within a sixteenth is measured to the end. Until it
// drops out a walk has a band in every measured frame (an eighth of 2160 rows holds a band for
// each). The fastest left and the first walk then take turns in whole frames.
TEST(WalkPicker, SlowWalksDropOutAfterARound) {
  const struct {
    PassKernel fWalk;
    std::int64_t fPerRow;
    int fRounds;  // the rounds it is measured in
  } walks[] = {{kAvx512Lanes, 80, kPickerRounds}, {kAvx2Lanes, 83, kPickerRounds},
               {kAvx512, 88, 2}, {kAvx2, 160, 1}, {kSse2, 100, 1}};
  BandTimes times;
  for (const auto& w : walks) times.fPerRow[w.fWalk] = w.fPerRow;
  WalkPicker picker{};
  const auto plans =
      drive(picker, firstWalks(), freshFormat().key(), 2160, kPickerFrames + 1, times);
  std::map<PassKernel, int> bands;
  std::vector<PassKernel> checked;
  for (const FramePlan& plan : plans) {
    if (wholeMeasured(plan)) checked.push_back(plan.fWalks[0]);
    else
      for (std::int32_t i = 0; i < plan.fBands; ++i) bands[plan.fWalks[i]] += plan.fMeasuredBands[i];
  }
  for (const auto& w : walks)
    EXPECT_EQ(bands[w.fWalk], w.fRounds * kPickerRoundFrames) << passKernelName(w.fWalk);
  EXPECT_EQ(bands[kAvx512Rows], kPickerRoundFrames) << "a walk of fOthers";
  // The first walk, though slower than the two left, stays, and the fastest must beat it in
  // whole frames.
  EXPECT_EQ(bands[kAvx512Prefetch], kPickerRounds * kPickerRoundFrames);
  EXPECT_EQ(checked, (std::vector{kAvx512Lanes, kAvx512Prefetch, kAvx512Lanes, kAvx512Prefetch}));
  EXPECT_EQ(plans.back().fWalks[0], kAvx512Lanes);
}

// A later picker of the same key (another instance of the same effect and frame format) runs the
// earlier choice first and then checks the earlier runner-up (the loser of the earlier check)
// against it in whole frames, which can turn the choice over.
TEST(WalkPicker, ALaterPickerOfTheSameKeyChecksTheChoiceAndItsRunnerUp) {
  // kAvx512Lanes, clearly faster than the first walk, wins the check against it.
  const BandTimes earlier{{{kAvx512Lanes, 80}, {kAvx512Prefetch, 86}}};
  const struct {
    const char* fName;
    BandTimes fLater;
    PassKernel fWant;
  } cases[] = {{"the choice still the fastest", earlier, kAvx512Lanes},
               {"the runner-up now the fastest", {{{kAvx512Lanes, 90}, {kAvx512Prefetch, 80}}},
                kAvx512Prefetch}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fName);
    const std::uint64_t key = freshFormat().key();
    WalkPicker first{};
    drive(first, firstWalks(), key, 1080, kPickerFrames + 1, earlier);
    ASSERT_FALSE(walkPickerMeasuring(first));
    ASSERT_EQ(first.fChosen, kAvx512Lanes);
    WalkPicker later{};
    const int check = kPickerWarmFrames + kPickerCheckFrames;
    const auto plans = drive(later, firstWalks(), key, 1080, check + 2, c.fLater);
    EXPECT_EQ(plans[0].fWalks[0], kAvx512Lanes);
    for (int f = kPickerWarmFrames; f < check; ++f) {
      EXPECT_TRUE(wholeMeasured(plans[std::size_t(f)])) << "frame " << f;
      EXPECT_EQ(plans[std::size_t(f)].fWalks[0],
                f % 2 == kPickerWarmFrames % 2 ? kAvx512Prefetch : kAvx512Lanes)
          << "frame " << f;
    }
    EXPECT_EQ(chosenAt(plans), check);
    EXPECT_EQ(plans.back().fWalks[0], c.fWant);
    EXPECT_FALSE(walkPickerMeasuring(later));
  }
}

// An instance whose table changes form (Gralden's offset cells, a new table) meets another key:
// its picker measures every walk again, from a whole frame of the CPU's first walk; back on a
// key it has chosen for, it finds that choice and checks it in whole frames.
TEST(WalkPicker, AnotherKeyMeasuresAgain) {
  const Format format = freshFormat();
  const std::uint64_t shorts = format.key(2), bytes = format.key(1);
  const WalkCandidates walks = firstWalks();
  const std::set<PassKernel> all(walks.fKernels, walks.fKernels + walks.fCount);
  WalkPicker picker{};
  drive(picker, walks, shorts, 2160, kPickerFrames + 1, {{{kAvx2Lanes, 70}}});
  ASSERT_EQ(picker.fChosen, kAvx2Lanes);
  const auto plans = drive(picker, walks, bytes, 2160, kPickerFrames + 1, {{{kAvx512Rows, 70}}});
  EXPECT_FALSE(plans[0].fMeasured);
  EXPECT_EQ(plans[0].fWalks[0], walks.fFallback);
  EXPECT_EQ(measuredWalks(plans[kPickerWarmFrames]), all);
  EXPECT_EQ(plans.back().fWalks[0], kAvx512Rows);
  const auto again =
      drive(picker, walks, shorts, 2160, kPickerWarmFrames + 2, {{{kAvx2Lanes, 70}}});
  EXPECT_EQ(again[0].fWalks[0], kAvx2Lanes);
  EXPECT_EQ(again[kPickerWarmFrames].fWalks[0], walks.fFallback) << "its runner-up";
  EXPECT_TRUE(wholeMeasured(again[kPickerWarmFrames]));
  EXPECT_EQ(again[kPickerWarmFrames + 1].fWalks[0], kAvx2Lanes);
}

TEST(WalkPicker, OneWalkIsNeverMeasured) {
  const WalkCandidates one{{kAvx2}, 1, kAvx2};
  for (std::int32_t height : {1, 1080}) {
    WalkPicker picker{};
    for (const FramePlan& plan : drive(picker, one, freshFormat().key(), height, 8, {})) {
      EXPECT_FALSE(plan.fMeasured);
      EXPECT_EQ(plan.fWalks[0], kAvx2);
    }
    EXPECT_FALSE(walkPickerMeasuring(picker));
  }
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

// A frame of an instance as the host saw it: its walk (the first band's), the picker that planned
// it and whether that picker still measures, and the walks that picker has measured so far.
struct HostFrame {
  PassKernel fWalk;
  std::uint8_t fPicker;
  bool fMeasuring;
  std::set<PassKernel> fMeasured;
};

// Frames of a plug-in through the host's FF_PROCESSFRAME, in place, against the same frames
// through the reference pass: the same bytes every frame.
std::vector<HostFrame> framesAgainstReference(const PluginDef& def, std::int32_t w,
                                              std::int32_t h, std::int32_t bpp, int frames) {
  Instance host(def, w, h, bpp), ref(def, w, h, bpp);
  EXPECT_NE(host.fObj, nullptr);
  EXPECT_NE(ref.fObj, nullptr);
  if (host.fObj == nullptr || ref.fObj == nullptr) return {};
  const std::size_t n = std::size_t(bpp) * std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> frame(n), input(n);
  std::vector<HostFrame> walks;
  for (int f = 0; f < frames; ++f) {
    for (std::size_t i = 0; i < n; ++i) input[i] = std::uint8_t(i * 7 + std::size_t(f) * 13);
    frame = input;
    EXPECT_EQ(processFrame(def, *host.fObj, frame.data()), FF_SUCCESS);
    const PlugObj& hosted = *host.fObj;
    const WalkPicker& picker = hosted.fWalkPickers[hosted.fLastPicker];
    HostFrame seen{hosted.fLastWalk, hosted.fLastPicker, walkStillPicked(hosted), {}};
    for (std::int32_t k = 0; k < kPassKernelCount; ++k)
      if (picker.fBands[k] > 0) seen.fMeasured.insert(PassKernel(k));
    walks.push_back(seen);
    PlugObj& obj = *ref.fObj;
    std::swap(obj.fFeedback, obj.fLastOutput);
    advancePhases(obj, def.fProfile);
    const FrameSlot slot = imageSlot(bpp, input.data(), w, h);
    runFeedbackPassWith(PassKernel::kReference, obj, computeWarpQuad(obj, def.fProfile),
                        def.fProfile, slot);
    const auto diff =
        std::mismatch(frame.begin(), frame.end(), obj.fLastOutput).first - frame.begin();
    EXPECT_EQ(diff, std::ptrdiff_t(n)) << def.fName << " frame " << f << " ("
                                       << passKernelName(seen.fWalk) << ") differs at byte "
                                       << diff;
  }
  return walks;
}

// Without FLUXGRAIN_WALK: frames measured in bands, every walk of this CPU on a part of them, and
// then the chosen walk whole; the bytes are the reference's all along. 245 rows leave a last band
// of 21. Gralden's offset cells are made with the instance: its frames read them, with the
// displacements' picker, from the first on.
TEST(WalkPicker, InstancesMeasuredInBandsGiveTheReferenceBytes) {
  if (std::getenv("FLUXGRAIN_WALK") != nullptr) GTEST_SKIP() << "FLUXGRAIN_WALK forces a walk";
  const WalkCandidates& c = walkCandidates();
  const std::set<PassKernel> all(c.fKernels, c.fKernels + c.fCount);
  const int frames = 2 * kPickerFrames + 8;
  for (const PluginDef* def : {&kPellum, &kGralden, &kLumbra})
    for (std::int32_t bpp : {3, 4}) {
      SCOPED_TRACE(std::string(def->fName) + " bpp " + std::to_string(bpp));
      const auto walks = framesAgainstReference(*def, 320, 245, bpp, frames);
      ASSERT_EQ(walks.size(), std::size_t(frames));
      const HostFrame& last = walks.back();
      EXPECT_FALSE(last.fMeasuring);
      // One walk (ARM's NEON alone) is never measured.
      EXPECT_EQ(last.fMeasured, all.size() > 1 ? all : std::set<PassKernel>{});
      EXPECT_EQ(all.count(last.fWalk), 1u) << passKernelName(last.fWalk);
      const bool measuredFrames = std::any_of(walks.begin(), walks.end(), [&](const HostFrame& f) {
        return f.fMeasuring && f.fPicker == last.fPicker;
      });
      EXPECT_EQ(measuredFrames, all.size() > 1);
      for (auto f = walks.end() - 4; f != walks.end(); ++f) EXPECT_EQ(f->fWalk, last.fWalk);
      if (def == &kGralden) {
        EXPECT_EQ(walks.front().fPicker, 0) << "offset cells";
        EXPECT_EQ(last.fPicker, 0) << "offset cells";
      }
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
  for (const PluginDef* def : {&kCaldor, &kSolvane})
    for (const HostFrame& f : framesAgainstReference(*def, 97, 61, 4, 2 * kPickerWarmFrames + 12))
      EXPECT_EQ(f.fWalk, want) << def->fName;
}

}  // namespace
}  // namespace fluxgrain
