// Every fast kernel of the feedback pass that this processor has (x86: SSE2, AVX2 and AVX-512,
// each of the two by gathers, by lane loads in tiles and in row order, and transposed; ARM: NEON)
// against the reference pass: byte-equal outputs (and the frame copies made on the way) over many
// frames of every plug-in, with sizes that leave partial blocks and vector tails, both
// pixel sizes, random parameters (unequal corner scales), the table in 8, 16 and 32 bits, tables
// whose cells push the indices into both clamps, and quads of arbitrary int32 steps that make the
// column divisions wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "effects/effects.h"
#include "engine/tables/compactTable.h"
#include "engine/tables/waveTable.h"
#include "engine/tables/dirTable.h"
#include "engine/cpu/feedbackPass.h"
#include "engine/cpu/passKernels.h"
#include "engine/motion.h"
#include "engine/tables/offsetCells.h"
#include "shell/instance.h"
#include "tests/support/instanceOf.h"
#include "tests/support/exactQuotientQuads.h"

namespace fluxgrain {
namespace {

// The walks of the walks' table from kFirst on, in its order.
template <std::int32_t kFirst>
constexpr auto walksFrom() {
  std::array<PassKernel, std::size_t(kPassKernelCount - kFirst)> walks{};
  for (std::size_t i = 0; i < walks.size(); ++i) walks[i] = PassKernel(std::size_t(kFirst) + i);
  return walks;
}
// Every walk but the reference (the table's first row).
constexpr auto kFast = walksFrom<1>();
// Every kernel, on the table form an instance chooses, against the reference on int32 cells.
constexpr auto kChosen = walksFrom<0>();

// The bytes a cell of the instance's table takes.
int cellBytes(const PlugObj& obj) {
  return obj.fByteTable != nullptr ? 1 : obj.fCompactTable != nullptr ? 2 : 4;
}

std::string kernelAndTable(PassKernel kernel, const PlugObj& obj) {
  return std::string(passKernelName(kernel)) + " (" + std::to_string(8 * cellBytes(obj)) +
         "-bit table)";
}

// The cells the instances get: the builder's, the builder's displacements moved by up to 1000
// (beyond 8 bits, within 16), or random int32 values far outside the frame (displacements) or
// outside the codes (angle codes), which push the indices into both clamps.
enum class TableCells { kBuilt, kMidRange, kWild };

void randomBytes(std::mt19937& rng, std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(rng());
}

// The cells of `kind` for an instance of this profile, from its builder's cells.
std::vector<std::int32_t> tableCells(const PlugObj& obj, const EngineProfile& profile,
                                     TableCells kind, std::mt19937& rng) {
  std::vector<std::int32_t> cells(waveTableCells(obj, profile.fTableFactor));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::int32_t built = waveTableCell(obj, profile.fOrbit, i);
    const std::int32_t moved = std::int32_t(rng() % 2001) - 1000;
    cells[i] = kind == TableCells::kWild                         ? std::int32_t(rng())
               : kind == TableCells::kMidRange && !profile.fOrbit ? built + moved
                                                                  : built;
  }
  return cells;
}

// Runs `frames` frames through a reference instance and, for each available kernel, one instance
// with the table form an instance chooses for `kind` cells, all given the same inputs and
// parameters, and compares every output byte of every frame. The bytes a cell of the chosen
// form takes go into `forms`, if given.
void expectKernelsMatch(const PluginDef& def, std::int32_t w, std::int32_t h, std::int32_t bpp,
                        TableCells kind, int frames, std::uint32_t seed,
                        PassTiles tiles = kPassTiles, std::set<int>* forms = nullptr) {
  std::mt19937 rng(seed);
  Instance ref(def, w, h, bpp);
  ASSERT_NE(ref.fObj, nullptr);
  const EngineProfile& profile = def.fProfile;
  // The reference reads the cells in int32; the other instances in the narrowest form they fit,
  // as an instance chooses it. The reference kernel also runs on that form.
  const std::vector<std::int32_t> cells = tableCells(*ref.fObj, profile, kind, rng);
  ASSERT_TRUE(replaceWaveTable(*ref.fObj, profile, cells.data(), false));
  // Both ways of looking up angle codes are taken: code offsets for tables of as many cells as
  // there are codes, the direction table itself for smaller ones.
  ASSERT_EQ(ref.fObj->fCodeOffsets != nullptr, profile.fOrbit && cells.size() >= kDirEntries);
  std::vector<std::pair<PassKernel, PlugObj*>> fast;
  std::vector<std::unique_ptr<Instance>> owned;
  for (PassKernel k : kChosen) {
    if (!passKernelAvailable(k)) continue;
    owned.push_back(std::make_unique<Instance>(def, w, h, bpp));
    PlugObj* obj = owned.back()->fObj;
    ASSERT_NE(obj, nullptr);
    ASSERT_TRUE(replaceWaveTable(*obj, profile, cells.data()));
    if (kind == TableCells::kWild) {
      ASSERT_EQ(cellBytes(*obj), 4);  // random cells fit no narrow form
    }
    if (forms != nullptr) forms->insert(cellBytes(*obj));
    fast.emplace_back(k, obj);
  }
  const std::size_t n = std::size_t(bpp) * std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> input(n);
  const FrameSlot slot = imageSlot(bpp, input.data(), w, h);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  float params[kMaxParams];
  for (int f = 0; f < frames; ++f) {
    randomBytes(rng, input.data(), n);
    // New parameters every other frame: the per-frame state built from "Ang Mul" is both rebuilt
    // and reused.
    if (f % 2 == 0)
      for (float& v : params) v = unit(rng);
    const double offsets[4] = {unit(rng) * 2.0, unit(rng) * 2.0, unit(rng) * 2.0, unit(rng) * 2.0};
    // Every kernel also makes the copies of a frame call: input and output land in buffers of
    // their own, checked against the input and the kernel's own output, with guard bytes after
    // the frame that no kernel may touch.
    constexpr std::size_t kGuard = 64;
    constexpr std::uint8_t kGuardByte = 0xA5;
    std::vector<std::uint8_t> inputCopy(n + kGuard), outputCopy(n + kGuard);
    auto guardsKept = [&](const std::vector<std::uint8_t>& v) {
      return std::all_of(v.begin() + std::ptrdiff_t(n), v.end(),
                         [&](std::uint8_t b) { return b == kGuardByte; });
    };
    auto step = [&](PlugObj& obj, PassKernel kernel) {
      for (int i = 0; i < def.fNumParams; ++i) obj.fParams[i].fValue = params[i];
      std::memcpy(obj.fCornerOffset, offsets, sizeof offsets);
      std::swap(obj.fFeedback, obj.fLastOutput);
      advancePhases(obj, profile);
      std::fill(inputCopy.begin(), inputCopy.end(), kGuardByte);
      std::fill(outputCopy.begin(), outputCopy.end(), kGuardByte);
      PassCopies copies;
      copies.fInputCopy = inputCopy.data();
      copies.fOutputCopies[f % 2] = outputCopy.data();
      runFeedbackPassWith(kernel, obj, computeWarpQuad(obj, profile), profile, slot, copies,
                          tiles);
      EXPECT_TRUE(std::equal(input.begin(), input.end(), inputCopy.begin()));
      EXPECT_TRUE(std::equal(outputCopy.begin(), outputCopy.begin() + std::ptrdiff_t(n),
                             obj.fLastOutput));
      EXPECT_TRUE(guardsKept(inputCopy) && guardsKept(outputCopy))
          << kernelAndTable(kernel, obj) << " wrote past the frame";
    };
    step(*ref.fObj, PassKernel::kReference);
    for (auto& [kernel, obj] : fast) {
      step(*obj, kernel);
      const std::uint8_t *want = ref.fObj->fLastOutput, *got = obj->fLastOutput;
      const auto diff = std::mismatch(want, want + n, got).first - want;
      ASSERT_EQ(diff, std::ptrdiff_t(n))
          << kernelAndTable(kernel, *obj) << " differs at byte " << diff << " of frame " << f;
    }
  }
}

// The kernel runFeedbackPass takes here. NEON is part of every 64-bit ARM processor; on 32-bit ARM
// the test run says in FLUXGRAIN_EXPECT_NEON (1 or 0) whether the processor it runs on has it, so
// that a detection that goes wrong neither leaves such a processor on the scalar pass unnoticed
// nor hands NEON to one without it.
TEST(PassKernels, NeonChosenWhereTheProcessorHasIt) {
#if defined(__aarch64__)
  EXPECT_STREQ(passKernelName(firstPassKernel()), passKernelName(PassKernel::kNeon));
#elif defined(__arm__)
  const char* expected = std::getenv("FLUXGRAIN_EXPECT_NEON");
  if (expected == nullptr)
    GTEST_SKIP() << "FLUXGRAIN_EXPECT_NEON (1 or 0) is not set: whether this processor has NEON "
                    "is not known to the test";
  const PassKernel want = std::string(expected) == "1" ? PassKernel::kNeon : PassKernel::kReference;
  EXPECT_STREQ(passKernelName(firstPassKernel()), passKernelName(want));
#else
  EXPECT_FALSE(passKernelAvailable(PassKernel::kNeon));
#endif
#if defined(__aarch64__) || defined(__arm__)
  for (PassKernel k : kFast)
    if (kWalkRows[std::int32_t(k)].fIsa != WalkIsa::kNeon)
      EXPECT_FALSE(passKernelAvailable(k)) << passKernelName(k);
#endif
}

TEST(PassKernels, MatchReferenceOnEveryPlugin) {
  // 130 x 127: tables of 65536 cells and more, whose angle codes are looked up in code offsets.
  // 6600 x 2: displacements whose W * dy leaves int16. 1100 x 37: several blocks of columns in
  // each band of the walks that make a block's cell indices ahead, and a partial last band.
  const std::int32_t sizes[][2] = {{1, 1},   {3, 2},     {17, 9},    {129, 5},
                                   {301, 7}, {130, 127}, {6600, 2}, {1100, 37}};
  std::uint32_t seed = 1;
  for (const PluginDef* def : kEffectRecords) {
    // Every walk each family has is taken: 8-bit cells (displacements only), 16 and 32 bits.
    std::set<int> forms;
    for (const auto& size : sizes)
      for (std::int32_t bpp : {3, 4})
        for (TableCells kind : {TableCells::kBuilt, TableCells::kMidRange, TableCells::kWild}) {
          if (kind == TableCells::kMidRange && def->fProfile.fOrbit) continue;  // as built
          SCOPED_TRACE(std::string(def->fName) + " " + std::to_string(size[0]) + "x" +
                       std::to_string(size[1]) + " bpp " + std::to_string(bpp) + " cells " +
                       std::to_string(int(kind)));
          expectKernelsMatch(*def, size[0], size[1], bpp, kind, 8, seed++, kPassTiles, &forms);
        }
    const std::set<int> walks = def->fProfile.fOrbit ? std::set<int>{2, 4} : std::set<int>{1, 2, 4};
    EXPECT_EQ(forms, walks) << def->fName;
  }
}

// The vector walks cut the frame into bands of rows and blocks of columns, each row carrying its
// walk state from block to block. Tiles far smaller than the frame (down to one group, of one
// row) cut it into many pieces with partial bands and blocks at both far edges; the bytes must
// still be those of the row order. Blocks of 1000 columns and more hold several runs of table
// lookups ahead of the pixels, the last one partial, in every kernel, for runs of one group up to
// the longest.
TEST(PassKernels, TiledOrderMatchesTheReference) {
  const PassTiles tiles[] = {{1, 1},      {3, 16},          {2, 40, 7},   {5, 24},
                             {7, 200, 5}, {3, 1000},        {2, 1100, 1}, {1, 1100, kMaxLookupGroups},
                             {4, INT32_MAX, 3}};
  const std::int32_t sizes[][2] = {{129, 17}, {301, 7}, {67, 33}, {130, 127}, {1100, 5}};
  std::uint32_t seed = 100;
  for (const PluginDef* def : {&kFennix, &kGralden})
    for (const PassTiles& t : tiles)
      for (const auto& size : sizes) {
        const std::int32_t bpp = seed % 2 == 0 ? 4 : 3;
        SCOPED_TRACE(std::string(def->fName) + " " + std::to_string(size[0]) + "x" +
                     std::to_string(size[1]) + " bpp " + std::to_string(bpp) + " tiles " +
                     std::to_string(t.fRows) + "x" + std::to_string(t.fColumns) + " run " +
                     std::to_string(t.fRun));
        expectKernelsMatch(*def, size[0], size[1], bpp, TableCells::kBuilt, 3, seed++, t);
      }
}

// The context runFeedbackPass makes for an instance's frame (feedbackPass.cpp), for walks run by
// hand on bands of its rows: the table in the form the instance keeps, the code offsets filled
// for the frame's multiplier.
PassContext frameContext(PlugObj& obj, const EngineProfile& profile, const std::uint8_t* input,
                         std::uint8_t* output, const PassCopies& copies) {
  const std::int32_t w = obj.fWidth, h = obj.fHeight, k = profile.fTableFactor;
  PassContext ctx{input, obj.fFeedback, output, obj.fWaveTable, obj.fCompactTable, obj.fByteTable,
                  obj.fDirTable, nullptr, w, h, k * w, k * k * w * h - 1, w * h - 1,
                  blendWeight(obj, profile), profile.fOrbit ? angleMultiplier(obj, profile) : 0,
                  profile.fDirMask, copies, kPassTiles};
  if (obj.fCodeOffsets != nullptr) {
    for (std::int32_t code = 0; code < kDirEntries; ++code)
      obj.fCodeOffsets[code] = codeOffset(ctx, code);
    ctx.fCodeOffsets = obj.fCodeOffsets;
  }
  return ctx;
}

// A frame walked in bands, each by another walk (the reference among them), as runFeedbackPass
// walks the frames it measures, has the bytes of the reference walking it whole: in the output,
// the input copy, the output copy and the input processed in place. The cuts fall on the picker's
// multiples of 16 rows and between them (inside the transposed walks' bands of 8 and 16 rows),
// and make bands of one row, an empty band and a last band of one row; each band meets every
// walk. 130 x 127: tables of 65536 cells and more, whose angle codes are looked up in code
// offsets.
TEST(PassKernels, FramesWalkedInBandsByDifferentWalksMatchTheReference) {
  std::vector<PassKernel> walks;
  for (PassKernel k : kChosen)
    if (passKernelAvailable(k)) walks.push_back(k);
  const std::int32_t w = 130, h = 127;
  const std::vector<std::int32_t> cuts[] = {
      {16, 32, 48, 64, 80, 96, 112}, {1, 2, 3, 21, 21, 40, 41, 126}, {7, 23, 55, 100}};
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const PluginDef* def : {&kPellum, &kGralden}) {
    const EngineProfile& profile = def->fProfile;
    std::set<int> forms;
    for (std::int32_t bpp : {3, 4})
      for (TableCells kind : {TableCells::kBuilt, TableCells::kMidRange, TableCells::kWild}) {
        if (kind == TableCells::kMidRange && profile.fOrbit) continue;  // as built
        Instance inst(*def, w, h, bpp);
        ASSERT_NE(inst.fObj, nullptr);
        PlugObj& obj = *inst.fObj;
        ASSERT_TRUE(replaceWaveTable(obj, profile, tableCells(obj, profile, kind, rng).data()));
        forms.insert(cellBytes(obj));
        SCOPED_TRACE(std::string(def->fName) + " bpp " + std::to_string(bpp) + ", " +
                     std::to_string(8 * cellBytes(obj)) + "-bit table");
        for (int i = 0; i < def->fNumParams; ++i) obj.fParams[i].fValue = unit(rng);
        for (double& offset : obj.fCornerOffset) offset = unit(rng) * 2.0;
        advancePhases(obj, profile);
        const WarpQuad quad = computeWarpQuad(obj, profile);
        const std::size_t n = std::size_t(bpp) * std::size_t(w) * std::size_t(h);
        std::vector<std::uint8_t> input(n);
        randomBytes(rng, input.data(), n);
        randomBytes(rng, obj.fFeedback, n);
        runFeedbackPassWith(PassKernel::kReference, obj, quad, profile,
                            imageSlot(bpp, input.data(), w, h));
        const std::vector<std::uint8_t> want(obj.fLastOutput, obj.fLastOutput + std::ptrdiff_t(n));
        for (bool withCopies : {false, true})
          for (const auto& cut : cuts)
            for (std::size_t first = 0; first < walks.size(); ++first) {
              std::vector<std::uint8_t> output(n, 0xA5), inputCopy(n, 0xA5), outputCopy(n, 0xA5);
              std::vector<std::uint8_t> inPlace = input;
              PassCopies copies;
              if (withCopies) {
                copies.fInputCopy = inputCopy.data();
                copies.fOutputCopies[0] = outputCopy.data();
                copies.fOutputCopies[1] = inPlace.data();
              }
              PassContext ctx = frameContext(obj, profile, inPlace.data(), output.data(), copies);
              std::string bands;
              for (std::size_t b = 0; b <= cut.size(); ++b) {
                ctx.fFirstRow = b == 0 ? 0 : cut[b - 1];
                ctx.fEndRow = b == cut.size() ? h : cut[b];
                const PassKernel k = walks[(first + b) % walks.size()];
                kPassEntries[std::size_t(k)](ctx, quad, bpp, profile.fOrbit);
                bands += std::to_string(ctx.fFirstRow) + ':' + passKernelName(k) + ' ';
              }
              const std::pair<const char*, const std::vector<std::uint8_t>*> written[] = {
                  {"output", &output}, {"output copy", &outputCopy}, {"frame in place", &inPlace}};
              for (const auto& [what, got] : written) {
                if (!withCopies && got != &output) continue;
                const auto diff =
                    std::mismatch(want.begin(), want.end(), got->begin()).first - want.begin();
                ASSERT_EQ(diff, std::ptrdiff_t(n))
                    << what << " differs at byte " << diff << "; bands (first row:walk) " << bands;
              }
              if (withCopies) {
                ASSERT_TRUE(inputCopy == input) << "input copy; bands (first row:walk) " << bands;
              }
            }
      }
    EXPECT_EQ(forms, (profile.fOrbit ? std::set<int>{2, 4} : std::set<int>{1, 2, 4})) << def->fName;
  }
}

// Once at the size of the largest frames in use, where the default tiles cut every row into
// many blocks and the frame into many bands (one plug-in: each kernel builds a 4K instance).
TEST(PassKernels, MatchReferenceAt3840x2160) {
  expectKernelsMatch(kSolvane, 3840, 2160, 3, TableCells::kBuilt, 2, 8);
}

// Quads with arbitrary int32 corners and steps: the column numerators wrap and their quotients
// cover the whole int32 range, where an inexact division would show first. Frames of a few rows
// and of 17 (whole bands of the transposed walks, eight or sixteen rows, and a partial one after
// them), whose bands mix rows that wrap with rows that do not.
TEST(PassKernels, MatchReferenceOnArbitraryQuads) {
  std::mt19937 rng(77);
  for (const PluginDef* def : {&kPellum, &kGralden, &kLumbra})
    for (std::int32_t bpp : {3, 4})
      for (bool tall : {false, true}) {
        const std::int32_t w = 1 + std::int32_t(rng() % 200);
        const std::int32_t h = tall ? 17 : 1 + std::int32_t(rng() % 6);
        Instance ref(*def, w, h, bpp), fast(*def, w, h, bpp);
        ASSERT_NE(ref.fObj, nullptr);
        ASSERT_NE(fast.fObj, nullptr);
        const std::size_t n = std::size_t(bpp) * std::size_t(w) * std::size_t(h);
        std::vector<std::uint8_t> input(n);
        const FrameSlot slot = imageSlot(bpp, input.data(), w, h);
        for (int trial = 0; trial < 40; ++trial) {
          randomBytes(rng, input.data(), n);
          randomBytes(rng, ref.fObj->fFeedback, n);
          std::memcpy(fast.fObj->fFeedback, ref.fObj->fFeedback, n);
          WarpQuad q{};
          for (std::int32_t* v : {&q.fStartX, &q.fStartY, &q.fTopStepX, &q.fTopStepY,
                                  &q.fBottomStepX, &q.fBottomStepY, &q.fLeftStepX, &q.fLeftStepY,
                                  &q.fRightStepX, &q.fRightStepY})
            *v = std::int32_t(rng() >> (rng() % 32));  // magnitudes of every order
          const float blend = float(rng() % 1001) / 1000.0f;
          ref.fObj->fParams[kBlend].fValue = fast.fObj->fParams[kBlend].fValue = blend;
          runFeedbackPassWith(PassKernel::kReference, *ref.fObj, q, def->fProfile, slot);
          for (PassKernel k : kFast) {
            if (!passKernelAvailable(k)) continue;
            runFeedbackPassWith(k, *fast.fObj, q, def->fProfile, slot);
            ASSERT_EQ(std::memcmp(ref.fObj->fLastOutput, fast.fObj->fLastOutput, n), 0)
                << passKernelName(k) << " " << def->fName << " " << w << "x" << h << " bpp " << bpp
                << " trial " << trial;
          }
        }
      }
}

// The quads of exactQuotientQuad at every width: an uncorrected reciprocal of W gives one too small
// a quotient at many widths (49 among them). Cells of distinct values show a position that lags by
// 1/256.
TEST(PassKernels, ExactQuotientsForEveryWidth) {
  std::mt19937 rng(5);
  for (std::int32_t w = 1; w <= 260; ++w) {
    const std::int32_t h = 3;
    Instance ref(kPellum, w, h, 4), fast(kPellum, w, h, 4);
    ASSERT_NE(ref.fObj, nullptr);
    ASSERT_NE(fast.fObj, nullptr);
    std::vector<std::int32_t> cells(waveTableCells(*ref.fObj, kPellum.fProfile.fTableFactor));
    for (std::int32_t& cell : cells) cell = std::int32_t(rng() % 64) - 32;
    ASSERT_TRUE(replaceWaveTable(*ref.fObj, kPellum.fProfile, cells.data(), false));
    ASSERT_TRUE(replaceWaveTable(*fast.fObj, kPellum.fProfile, cells.data()));
    const std::size_t n = std::size_t(4 * w * h);
    std::vector<std::uint8_t> input(n);
    randomBytes(rng, input.data(), n);
    randomBytes(rng, ref.fObj->fFeedback, n);
    std::memcpy(fast.fObj->fFeedback, ref.fObj->fFeedback, n);
    const FrameSlot slot = imageSlot(4, input.data(), w, h);
    for (std::int32_t step : kQuotientSteps) {
      const WarpQuad q = exactQuotientQuad(step);
      runFeedbackPassWith(PassKernel::kReference, *ref.fObj, q, kPellum.fProfile, slot);
      for (PassKernel k : kFast) {
        if (!passKernelAvailable(k)) continue;
        runFeedbackPassWith(k, *fast.fObj, q, kPellum.fProfile, slot);
        ASSERT_EQ(std::memcmp(ref.fObj->fLastOutput, fast.fObj->fLastOutput, n), 0)
            << passKernelName(k) << " width " << w << " step " << step;
      }
    }
  }
}

// The blend alone, through a table of zeros and a still quad: every weight the parameter can
// give, against every pair of bytes.
TEST(PassKernels, BlendMatchesForEveryWeightAndBytePair) {
  const std::int32_t w = 256, h = 256;
  Instance ref(kGralden, w, h, 4), fast(kGralden, w, h, 4);
  ASSERT_NE(ref.fObj, nullptr);
  ASSERT_NE(fast.fObj, nullptr);
  const std::vector<std::int32_t> cells(waveTableCells(*ref.fObj, kGralden.fProfile.fTableFactor), 0);
  std::vector<std::uint8_t> input(std::size_t(4 * w * h));
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] = std::uint8_t(i / 4 % 256);          // a: the column
    ref.fObj->fFeedback[i] = std::uint8_t(i / 4 / 256);  // b: the row
  }
  std::memcpy(fast.fObj->fFeedback, ref.fObj->fFeedback, input.size());
  for (PlugObj* obj : {ref.fObj, fast.fObj}) {
    ASSERT_TRUE(replaceWaveTable(*obj, kGralden.fProfile, cells.data(), obj == fast.fObj));
    obj->fParams[kAngMul].fValue = 0.0f;
  }
  // Angle code 0 selects direction entry 0; an all-zero entry makes every pixel read itself.
  std::vector<DirEntry> dirs(directionTable(), directionTable() + kDirEntries);
  dirs[0] = DirEntry{0, 0};
  ref.fObj->fDirTable = fast.fObj->fDirTable = dirs.data();
  const FrameSlot slot = imageSlot(4, input.data(), w, h);
  std::int32_t lastWeight = -1;
  for (int step = 0; step <= 1000; ++step) {
    const float blend = float(step) / 1000.0f;
    ref.fObj->fParams[kBlend].fValue = fast.fObj->fParams[kBlend].fValue = blend;
    const std::int32_t weight = blendWeight(*ref.fObj, kGralden.fProfile);
    if (weight == lastWeight) continue;
    lastWeight = weight;
    runFeedbackPassWith(PassKernel::kReference, *ref.fObj, WarpQuad{}, kGralden.fProfile, slot);
    for (PassKernel k : kFast) {
      if (!passKernelAvailable(k)) continue;
      runFeedbackPassWith(k, *fast.fObj, WarpQuad{}, kGralden.fProfile, slot);
      ASSERT_EQ(std::memcmp(ref.fObj->fLastOutput, fast.fObj->fLastOutput, input.size()), 0)
          << passKernelName(k) << " blend " << blend;
    }
  }
}

// Gralden and Solvane walk their offset cells once "Ang Mul" has held still long enough for them
// to be made. Over a run whose multiplier changes and whose table is then replaced, the bytes stay
// the reference's whether the walk reads the codes or the cells, and the cells are made again
// for each new state and read again. Steep directions (offsets beyond 16 bits) keep the walk on
// the codes. The cells of 8 bits, which instances of 1920x1080 and more keep, are given to
// instances of this small size here.
TEST(PassKernels, OffsetCellsMatchTheReference) {
  struct Case {
    const PluginDef* fDef;
    std::int32_t fBpp;
    bool fSteep;
    bool fBytes;
  };
  const Case cases[] = {{&kGralden, 4, false, false}, {&kSolvane, 3, false, false},
                        {&kGralden, 4, true, false},  {&kGralden, 3, false, true},
                        {&kSolvane, 4, false, true},  {&kSolvane, 4, true, true}};
  const std::int32_t w = 130, h = 127;  // tables of 65536 cells and more: code offsets exist
  constexpr int kFrames = 40, kNewAngMul = 14, kNewTables = 26;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fDef->fName) + " bpp " + std::to_string(c.fBpp) +
                 (c.fSteep ? " steep directions" : "") + (c.fBytes ? " 8-bit cells" : ""));
    const EngineProfile& profile = c.fDef->fProfile;
    std::mt19937 rng(7);
    std::vector<std::pair<PassKernel, std::unique_ptr<Instance>>> runs;
    for (PassKernel k : kChosen)
      if (passKernelAvailable(k))
        runs.emplace_back(k, std::make_unique<Instance>(*c.fDef, w, h, c.fBpp));
    if (runs.size() < 2) GTEST_SKIP() << "no fast kernel on this processor";
    std::vector<DirEntry> dirs(directionTable(), directionTable() + kDirEntries);
    if (c.fSteep)
      for (std::size_t e = 0; e < dirs.size(); e += 7) dirs[e].fCos = 1 << 30;
    const std::size_t cells = waveTableCells(*runs[0].second->fObj, profile.fTableFactor);
    std::vector<std::int32_t> codes(cells);
    for (auto& [kernel, inst] : runs) {
      PlugObj& obj = *inst->fObj;
      ASSERT_TRUE(allocOffsetCells(obj, profile.fTableFactor, c.fBytes));
      ASSERT_NE(c.fBytes ? static_cast<void*>(obj.fOffsetByteCells) : obj.fOffsetCells, nullptr);
      obj.fDirTable = dirs.data();
      for (int i = 0; i < c.fDef->fNumParams; ++i) obj.fParams[i].fValue = 0.3f + 0.05f * float(i);
    }
    const std::size_t n = std::size_t(c.fBpp) * std::size_t(w) * std::size_t(h);
    std::vector<std::uint8_t> input(n);
    const FrameSlot slot = imageSlot(c.fBpp, input.data(), w, h);
    // Frames walked on the cells, per kernel and per state (first multiplier, second multiplier,
    // new table).
    std::vector<std::array<int, 3>> cellFrames(runs.size(), {0, 0, 0});
    for (int f = 0; f < kFrames; ++f) {
      randomBytes(rng, input.data(), n);
      if (f == kNewTables)
        for (std::int32_t& code : codes) code = std::int32_t(rng() & 0xFFFF);
      for (std::size_t r = 0; r < runs.size(); ++r) {
        PlugObj& obj = *runs[r].second->fObj;
        if (f == kNewAngMul) obj.fParams[kAngMul].fValue = 0.9f;
        if (f == kNewTables) {
          ASSERT_TRUE(replaceWaveTable(obj, profile, codes.data()));
        }
        std::swap(obj.fFeedback, obj.fLastOutput);
        advancePhases(obj, profile);
        runFeedbackPassWith(runs[r].first, obj, computeWarpQuad(obj, profile), profile, slot);
        if (obj.fOffsetCellsDone == cells) ++cellFrames[r][f < kNewAngMul ? 0 : f < kNewTables ? 1 : 2];
        const std::uint8_t *want = runs[0].second->fObj->fLastOutput, *got = obj.fLastOutput;
        const auto diff = std::mismatch(want, want + n, got).first - want;
        ASSERT_EQ(diff, std::ptrdiff_t(n)) << passKernelName(runs[r].first) << " differs at byte "
                                           << diff << " of frame " << f;
      }
    }
    // The reference never reads the cells; the fast kernels do in every state, unless steep.
    EXPECT_EQ(cellFrames[0], (std::array<int, 3>{0, 0, 0}));
    for (std::size_t r = 1; r < runs.size(); ++r)
      for (int state = 0; state < 3; ++state)
        EXPECT_EQ(cellFrames[r][state] > 0, !c.fSteep)
            << passKernelName(runs[r].first) << " state " << state;
  }
}

}  // namespace
}  // namespace fluxgrain
