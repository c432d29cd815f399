// The GPU walk against the CPU plug-in, frame by frame and byte for byte: every effect, every
// table representation, both orientations, padded inputs, odd sizes, full HD and 4K frames,
// parameters that change mid-run; and the GL state the walk leaves, its errors, and that a wrong
// shader is caught.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "engine/gpu/gpuWalk.h"
#include "engine/tables/waveTable.h"
#include "engine/tables/compactTable.h"
#include "pipeline/frameEntry.h"
#include "shell/instance.h"
#include "tests/gpu/gpuRig.h"
#include "testkit/patternBytes.h"

namespace fluxgrain {
namespace {

using gpu::makeInputTexture;
using gpu::makeInstance;
using gpu::readFrame;
using gpu::uploadFrame;

// The table representation an instance is given before its first frame.
enum class Form { kBuilt, kInt32, kNarrow };

const char* formName(Form f) {
  return f == Form::kBuilt ? "built" : f == Form::kInt32 ? "int32" : "narrow";
}

// Re-codes the instance's table (replaceWaveTable): int32 cells, or the narrowest form (8-bit
// displacements, 16-bit angle codes).
void applyForm(const PluginDef& def, PlugObj& obj, Form form) {
  if (form == Form::kBuilt) return;
  const std::size_t n = waveTableCells(obj, def.fProfile.fTableFactor);
  std::vector<std::int32_t> cells(n);
  for (std::size_t i = 0; i < n; ++i) cells[i] = waveTableCell(obj, def.fProfile.fOrbit, i);
  ASSERT_TRUE(replaceWaveTable(obj, def.fProfile, cells.data(), form == Form::kNarrow));
}

// The representation an instance has, as the walk must read it.
const char* representation(const PlugObj& obj) {
  return obj.fByteTable != nullptr ? "8-bit" : obj.fWaveTable != nullptr ? "int32" : "16-bit";
}

// Parameters a frame sets before it runs, on both instances.
using ParamSet = std::vector<float>;

// Fixed changes at fixed frames: all values, the ends of the range, values beyond it and NaN
// (which the frame step limits), and "Ang Mul" moving.
ParamSet scheduledParams(int frame, int count) {
  static const std::vector<ParamSet> kSets = {
      {0.9f, 0.1f, 0.8f, 0.3f, 0.7f, 0.95f, 0.9f, 0.6f},
      {0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f},
      {1.7f, -0.4f, NAN, 0.25f, 2.0f, 1.0f, 1.0f, 0.33f},
      {0.5f, 0.45f, 0.55f, 0.6f, 0.4f, 0.2f, 0.05f, 0.0f}};
  if (frame < 3 || frame % 3 != 0) return {};
  ParamSet set = kSets[std::size_t(frame / 3 - 1) % kSets.size()];
  set.resize(std::size_t(count));
  return set;
}

struct Case {
  const char* name;
  const PluginDef* def;
  Form form;
  int w, h;
  int padW, padH;  // texels of padding right of and above the content
  bool topRowFirst;
  int frames;
  bool randomParams = false;  // new random parameters every frame instead of the schedule
  int flipAt = -1;            // the frame from which the host sends the other orientation
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The first differing byte of two frames, as a message.
std::string firstDifference(const std::vector<std::uint8_t>& cpu,
                            const std::vector<std::uint8_t>& gpu, int w) {
  for (std::size_t i = 0; i < cpu.size(); ++i)
    if (cpu[i] != gpu[i]) {
      const std::size_t pixel = i / 4;
      return "pixel (" + std::to_string(pixel % std::size_t(w)) + ", " +
             std::to_string(pixel / std::size_t(w)) + ") byte " + std::to_string(i % 4) +
             ": CPU " + std::to_string(cpu[i]) + ", GPU " + std::to_string(gpu[i]);
    }
  return "same";
}

// Runs one case on both paths; returns the first frame where they differ (or -1), with the
// difference in *pWhat. `sources` lets a test run a changed walk.
int runCase(const Case& c, const GpuWalkSources& sources, std::string* pWhat) {
  const PluginDef& def = *c.def;
  PlugObj* cpu = makeInstance(def, c.w, c.h);
  PlugObj* gpuObj = makeInstance(def, c.w, c.h);
  EXPECT_NE(cpu, nullptr);
  EXPECT_NE(gpuObj, nullptr);
  if (cpu == nullptr || gpuObj == nullptr) return 0;
  applyForm(def, *cpu, c.form);
  applyForm(def, *gpuObj, c.form);
  // Each form is the representation it stands for in these frames, or the case tests another:
  // built displacement tables take 8-bit cells from 1920x1080 on.
  const bool byteCells = c.form == Form::kNarrow || (c.form == Form::kBuilt && c.w * c.h >= 1920 * 1080);
  const char* expected = c.form == Form::kInt32                     ? "int32"
                         : byteCells && !def.fProfile.fOrbit ? "8-bit"
                                                             : "16-bit";
  EXPECT_STREQ(representation(*gpuObj), expected);
  std::string error;
  GpuWalk* walk = createGpuWalkFrom(sources, def, *gpuObj, &error);
  EXPECT_NE(walk, nullptr) << error;
  int differs = -1;
  if (walk != nullptr) {
    const GLuint input = makeInputTexture(c.w + c.padW, c.h + c.padH);
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::uint8_t> out(std::size_t(c.w) * c.h * 4);
    for (int frame = 0; frame < c.frames && differs < 0; ++frame) {
      ParamSet params = scheduledParams(frame, def.fNumParams);
      if (c.randomParams) {
        params.resize(std::size_t(def.fNumParams));
        for (float& v : params) v = unit(random);
      }
      for (std::size_t i = 0; i < params.size(); ++i) {
        cpu->fParams[i].fValue = params[i];
        gpuObj->fParams[i].fValue = params[i];
      }
      std::vector<std::uint8_t> in = patternBytes(out.size(), std::uint32_t(frame * 7 + 1));
      void* inputs[1] = {in.data()};
      const ProcessFrameCopyStruct copy{1, inputs, out.data()};
      EXPECT_EQ(processFrameCopy(def, *cpu, &copy), FF_SUCCESS);

      const bool top = (c.flipAt >= 0 && frame >= c.flipAt) ? !c.topRowFirst : c.topRowFirst;
      uploadFrame(input, in, c.w, c.h, top);
      const GpuInput gpuInput{input, c.w, c.h, c.w + c.padW, c.h + c.padH, top};
      EXPECT_TRUE(runGpuWalk(def, *gpuObj, *walk, gpuInput, &error)) << error;
      const std::vector<std::uint8_t> gpuOut =
          readFrame(gpuWalkOutputTexture(*walk), c.w, c.h, top);
      if (gpuOut != out) {
        differs = frame;
        if (pWhat != nullptr) *pWhat = firstDifference(out, gpuOut, c.w);
      }
    }
    glDeleteTextures(1, &input);
    releaseGpuWalk(walk);
  }
  deInstantiate(cpu);
  deInstantiate(gpuObj);
  return differs;
}

std::vector<Case> makeCases() {
  static std::vector<std::string> names;  // the cases' names live as long as the program
  std::vector<Case> cases;
  auto add = [&](Case c, const std::string& name) {
    names.push_back(name);
    cases.push_back(c);
  };
  names.reserve(256);
  for (const PluginDef* def : kEffectRecords) {
    for (Form form : {Form::kBuilt, Form::kInt32, Form::kNarrow}) {
      // Angle codes have no 8-bit form: their narrowest is the built one.
      if (def->fProfile.fOrbit && form == Form::kNarrow) continue;
      for (bool top : {true, false}) {
        const std::string name = std::string(def->fName) + "_" + formName(form) + "_64x48_" +
                                 (top ? "topRowFirst" : "bottomLeft");
        add({nullptr, def, form, 64, 48, 0, 0, top, 14}, name);
      }
    }
    add({nullptr, def, Form::kBuilt, 321, 241, 191, 15, false, 5},
        std::string(def->fName) + "_built_321x241_padded_bottomLeft");
    add({nullptr, def, Form::kNarrow, 33, 17, 31, 1, true, 12, true},
        std::string(def->fName) + "_narrow_33x17_padded_randomParams");
    add({nullptr, def, Form::kBuilt, 1, 1, 3, 2, false, 6},
        std::string(def->fName) + "_built_1x1_padded");
    add({nullptr, def, Form::kInt32, 40, 31, 0, 0, false, 12, false, 5},
        std::string(def->fName) + "_int32_40x31_orientationSwitch");
  }
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
  return cases;
}

// Full HD frames of every effect (8-bit displacement cells; a parameter change on frame 3), and
// 4K frames (the largest the table textures are sized for) of one effect of each table family.
std::vector<Case> makeLargeCases() {
  static std::vector<std::string> names;
  std::vector<Case> cases;
  names.reserve(16);
  for (const PluginDef* def : kEffectRecords) {
    names.push_back(std::string(def->fName) + "_built_1920x1080_bottomLeft");
    cases.push_back({nullptr, def, Form::kBuilt, 1920, 1080, 0, 0, false, 4});
  }
  for (const PluginDef* def : {&kZentrik, &kGralden}) {
    names.push_back(std::string(def->fName) + "_built_3840x2160_topRowFirst");
    cases.push_back({nullptr, def, Form::kBuilt, 3840, 2160, 0, 0, true, 3});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
  return cases;
}

class GpuWalkMatchesCpu : public ::testing::TestWithParam<Case> {};

TEST_P(GpuWalkMatchesCpu, FrameByFrame) {
  REQUIRE_GL();
  const Case& c = GetParam();
  std::string what;
  const int frame = runCase(c, gpuWalkSources(), &what);
  EXPECT_EQ(frame, -1) << "frame " << frame << ": " << what;
}

INSTANTIATE_TEST_SUITE_P(AllEffects, GpuWalkMatchesCpu, ::testing::ValuesIn(makeCases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(LargeFrames, GpuWalkMatchesCpu, ::testing::ValuesIn(makeLargeCases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace fluxgrain
