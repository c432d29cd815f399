#include "tests/fuzz/passSeeds.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/cpu/feedbackPass.h"
#include "shell/instance.h"
#include "tests/fuzz/passCase.h"
#include "tests/robust/inProcessHost.h"
#include "tests/support/exactQuotientQuads.h"

namespace fluxgrain::fuzz {

namespace {

// A quad's values in input order, each kept whole (shift 0).
void putQuad(PassFields& s, const WarpQuad& q) {
  const std::int32_t values[10] = {q.fStartX,     q.fStartY,     q.fTopStepX,  q.fTopStepY,
                                   q.fBottomStepX, q.fBottomStepY, q.fLeftStepX, q.fLeftStepY,
                                   q.fRightStepX, q.fRightStepY};
  for (int i = 0; i < 10; ++i) {
    s.fQuad[i] = std::uint32_t(values[i]);
    s.fQuadShift[i] = 0;
  }
}

std::uint8_t pluginIndex(const PluginDef& def) {
  for (std::size_t i = 0; i < std::size(kEffectRecords); ++i)
    if (kEffectRecords[i] == &def) return std::uint8_t(i);
  return 0;
}

// The fields of a frame of `def`: size, pixels, its own table or a wild one of its cell kind.
PassFields frameFields(const PluginDef& def, std::int32_t w, std::int32_t h, std::int32_t bpp,
                   bool wildTable, std::uint32_t seed) {
  PassFields s;
  s.fShape = std::uint8_t((bpp == 4 ? kWidePixels : 0) | (def.fProfile.fOrbit ? kAngleCodes : 0) |
                          kInputCopy | (seed % 2 ? kOutputCopy : kInPlace));
  s.fWidth = sideValue(w);
  s.fHeight = sideValue(h);
  s.fTableFactor = std::uint8_t(def.fProfile.fTableFactor - 1);
  s.fMisalign = std::uint8_t(seed);
  s.fTable = wildTable ? std::uint8_t(kPaletteTable)
                       : std::uint8_t(kPluginTable | pluginIndex(def) << 2);
  s.fSpreadBits = 32;  // a wild table: cells of any int32 value
  s.fTableSeed = seed;
  s.fPixelSeed = seed;
  s.fDirMask = std::uint16_t(def.fProfile.fDirMask);
  return s;
}

// The weight and multiplier an instance of `def` with these parameters gives a frame.
void putParameters(PassFields& s, const PluginDef& def, const PlugObj& obj) {
  s.fWeight = std::uint16_t(blendWeight(obj, def.fProfile));
  s.fAngMul = def.fProfile.fOrbit ? std::uint32_t(angleMultiplier(obj, def.fProfile)) : 0;
}

struct SeedDir {
  std::filesystem::path fDir;
  int fWritten = 0;
  bool fFailed = false;
  void write(const std::string& name, const PassFields& fields) {
    std::ofstream out(fDir / name, std::ios::binary);
    const std::vector<std::uint8_t> bytes = fieldBytes(fields);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    fFailed = fFailed || !out;
    ++fWritten;
  }
};

// MatchReferenceOnEveryPlugin: every plug-in, sizes with partial blocks and vector tails, both
// pixel sizes, its own table and a wild one, the quad of its second frame at random parameters.
void everyPlugin(SeedDir& out) {
  const std::int32_t sizes[][2] = {{1, 1}, {3, 2}, {17, 9}, {129, 5}, {301, 7}};
  std::uint32_t seed = 1;
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const PluginDef* def : kEffectRecords)
    for (const auto& size : sizes)
      for (std::int32_t bpp : {3, 4})
        for (bool wild : {false, true}) {
          std::mt19937 rng(seed);
          PlugObj* obj = robust::instantiateWith(*def, FFUInt32(size[0]), FFUInt32(size[1]),
                                                 bpp == 4 ? FF_DEPTH_32 : FF_DEPTH_24);
          if (obj == nullptr) {
            out.fFailed = true;
            return;
          }
          for (int i = 0; i < def->fNumParams; ++i) obj->fParams[i].fValue = unit(rng);
          for (double& offset : obj->fCornerOffset) offset = unit(rng) * 2.0;
          advancePhases(*obj, def->fProfile);
          advancePhases(*obj, def->fProfile);
          PassFields s = frameFields(*def, size[0], size[1], bpp, wild, seed++);
          putQuad(s, computeWarpQuad(*obj, def->fProfile));
          putParameters(s, *def, *obj);
          robust::deinstantiate(*def, obj);
          out.write("everyPlugin-" + std::string(def->fName) + "-" + std::to_string(size[0]) + "x" +
                        std::to_string(size[1]) + "-" + std::to_string(bpp) +
                        (wild ? "-wild" : ""),
                    s);
        }
}

// MatchReferenceOnArbitraryQuads: quads of int32 values of every magnitude.
void arbitraryQuads(SeedDir& out) {
  std::mt19937 rng(77);
  for (const PluginDef* def : {&kPellum, &kGralden, &kLumbra})
    for (std::int32_t bpp : {3, 4})
      for (int trial = 0; trial < 4; ++trial) {
        const std::int32_t w = 1 + std::int32_t(rng() % 200), h = 1 + std::int32_t(rng() % 6);
        PassFields s = frameFields(*def, w, h, bpp, false, rng());
        for (int i = 0; i < 10; ++i) {
          s.fQuad[i] = rng();
          s.fQuadShift[i] = std::uint8_t(rng() % 32);
        }
        s.fWeight = std::uint16_t(rng() % 257);
        s.fAngMul = rng();
        out.write("arbitraryQuads-" + std::string(def->fName) + "-" + std::to_string(bpp) + "-" +
                      std::to_string(trial),
                  s);
      }
}

// ExactQuotientsForEveryWidth: column numerators that are exact multiples of W, over widths
// around the powers of two and 49, where a reciprocal quotient comes out one too small.
void exactQuotients(SeedDir& out) {
  const std::int32_t widths[] = {1,  2,  3,  5,   7,   8,   9,   15,  16,  17,  31,  32, 33,
                                 49, 63, 64, 65,  97,  127, 128, 129, 255, 256, 257, 260};
  constexpr int kSteps = sizeof kQuotientSteps / sizeof kQuotientSteps[0];
  int k = 0;
  for (std::int32_t w : widths)
    for (int twice = 0; twice < 2; ++twice, ++k) {
      const std::int32_t step = kQuotientSteps[k % kSteps];
      PassFields s = frameFields(kPellum, w, 3, 4, false, std::uint32_t(k));
      s.fTable = kPaletteTable;  // cells -32 to 31, distinct neighbours
      s.fPaletteSize = 0;
      s.fPalette[0] = std::uint32_t(-1);
      s.fSpreadBits = 6;
      putQuad(s, exactQuotientQuad(step));
      s.fWeight = 128;
      out.write("exactQuotients-" + std::to_string(w) + "-" + std::to_string(step), s);
    }
}

// BlendMatchesForEveryWeightAndBytePair: a still walk reading each pixel itself, input bytes
// the column and feedback bytes the row, so that every byte pair meets every weight.
void blend(SeedDir& out) {
  for (std::int32_t weight : {0, 1, 2, 127, 128, 129, 254, 255, 256}) {
    PassFields s = frameFields(kGralden, 256, 256, 4, false, std::uint32_t(weight));
    s.fTable = kPaletteTable;  // all zeros: angle code 0
    s.fPaletteSize = 0;
    s.fSpreadBits = 0;
    s.fAngMul = 0;
    s.fDirOverrides = 1;  // entry 0 made {0, 0}: every pixel reads itself
    s.fRampPixels = 1;
    s.fWeight = std::uint16_t(weight);
    out.write("blend-" + std::to_string(weight), s);
  }
}

}  // namespace

int writeKernelTestSeeds(const std::string& dir) {
  SeedDir out{dir};
  std::filesystem::create_directories(out.fDir);
  everyPlugin(out);
  arbitraryQuads(out);
  exactQuotients(out);
  blend(out);
  return out.fFailed ? 0 : out.fWritten;
}

}  // namespace fluxgrain::fuzz
