// What the GPU walk leaves behind and how it fails: the GL state it finds is the state it leaves
// (and a hostile but legal state changes none of its bytes), several walks share a context, bad
// inputs and shaders that do not compile give one line and no walk, and a shader that computes
// otherwise is caught by the byte comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effects.h"
#include "engine/gpu/gpuWalk.h"
#include "pipeline/frameEntry.h"
#include "shell/instance.h"
#include "tests/gpu/gpuRig.h"
#include "tests/gpu/glStateRig.h"
#include "tests/support/glSnapshot.h"
#include "testkit/patternBytes.h"

namespace fluxgrain {
namespace {

using gpu::makeInputTexture;
using gpu::makeInstance;
using gpu::readFrame;
using gpu::uploadFrame;
using test::glSnapshotDifference;
using test::GlSnapshot;
using test::takeGlSnapshot;
using gpu::HostileState;

constexpr int kW = 48, kH = 36;


// A CPU instance and a GPU one of the same effect, fed the same frames.
struct Pair {
  const PluginDef& fDef;
  PlugObj* fCpu = makeInstance(fDef, kW, kH);
  PlugObj* fGpu = makeInstance(fDef, kW, kH);
  GLuint fInput = makeInputTexture(kW + 5, kH + 3);
  std::vector<std::uint8_t> fOut = std::vector<std::uint8_t>(std::size_t(kW) * kH * 4);
  int fFrame = 0;

  explicit Pair(const PluginDef& def) : fDef(def) {}
  ~Pair() {
    glDeleteTextures(1, &fInput);
    deInstantiate(fCpu);
    deInstantiate(fGpu);
  }
  // The next input frame: run on the CPU, uploaded for the GPU.
  GpuInput next() {
    std::vector<std::uint8_t> in = patternBytes(fOut.size(), std::uint32_t(++fFrame));
    void* inputs[1] = {in.data()};
    const ProcessFrameCopyStruct copy{1, inputs, fOut.data()};
    EXPECT_EQ(processFrameCopy(fDef, *fCpu, &copy), FF_SUCCESS);
    uploadFrame(fInput, in, kW, kH, false);
    return {fInput, kW, kH, kW + 5, kH + 3, false};
  }
  bool matches(const GpuWalk& walk) const {
    return readFrame(gpuWalkOutputTexture(walk), kW, kH, false) == fOut;
  }
};

TEST(GpuWalkState, LeavesTheCallersStateAndIgnoresIt) {
  REQUIRE_GL();
  for (const PluginDef* def : {&kCaldor, &kSolvane}) {
    Pair pair(*def);
    GpuWalk* walk = nullptr;
    {
      HostileState hostile;
      const GlSnapshot before = takeGlSnapshot();
      std::string error;
      walk = createGpuWalk(*def, *pair.fGpu, &error);
      ASSERT_NE(walk, nullptr) << error;
      EXPECT_EQ(glSnapshotDifference(before, takeGlSnapshot()), "") << def->fName << ": creation";
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    for (int frame = 0; frame < 4; ++frame) {
      // The pair's upload and read-back need plain state: the hostile one lasts for the walk.
      const GpuInput input = pair.next();
      {
        HostileState hostile;
        const GlSnapshot before = takeGlSnapshot();
        std::string error;
        ASSERT_TRUE(runGpuWalk(*def, *pair.fGpu, *walk, input, &error)) << error;
        EXPECT_EQ(glSnapshotDifference(before, takeGlSnapshot()), "")
            << def->fName << ": frame " << frame;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      }
      EXPECT_TRUE(pair.matches(*walk)) << def->fName << ": frame " << frame;
    }
    releaseGpuWalk(walk);
  }
}

TEST(GpuWalkState, InstancesInOneContextKeepTheirOwnFeedback) {
  REQUIRE_GL();
  Pair pellum(kPellum), lumbra(kLumbra), fennix(kFennix);
  Pair* pairs[] = {&pellum, &lumbra, &fennix};
  std::vector<GpuWalk*> walks;
  std::string error;
  for (Pair* p : pairs) {
    walks.push_back(createGpuWalk(p->fDef, *p->fGpu, &error));
    ASSERT_NE(walks.back(), nullptr) << error;
  }
  for (int frame = 0; frame < 5; ++frame)
    for (std::size_t i = 0; i < walks.size(); ++i) {
      const GpuInput input = pairs[i]->next();
      ASSERT_TRUE(runGpuWalk(pairs[i]->fDef, *pairs[i]->fGpu, *walks[i], input, &error)) << error;
      EXPECT_TRUE(pairs[i]->matches(*walks[i])) << pairs[i]->fDef.fName << " frame " << frame;
    }
  for (GpuWalk* walk : walks) releaseGpuWalk(walk);
}

TEST(GpuWalkErrors, BadInputsAreRefusedWithOneLine) {
  REQUIRE_GL();
  Pair pair(kZentrik);
  std::string error;
  GpuWalk* walk = createGpuWalk(kZentrik, *pair.fGpu, &error);
  ASSERT_NE(walk, nullptr) << error;
  const GpuInput good = pair.next();
  struct Bad {
    const char* what;
    GpuInput input;
  } bad[] = {{"no texture", {0, kW, kH, kW, kH, true}},
             {"other width", {good.fTexture, kW - 1, kH, kW + 5, kH + 3, true}},
             {"other height", {good.fTexture, kW, kH + 1, kW + 5, kH + 3, true}},
             {"allocated smaller than the content", {good.fTexture, kW, kH, kW - 1, kH, true}}};
  const double phase = pair.fGpu->fPhaseB;
  for (const Bad& b : bad) {
    error.clear();
    EXPECT_FALSE(runGpuWalk(kZentrik, *pair.fGpu, *walk, b.input, &error)) << b.what;
    EXPECT_NE(error.find("GPU walk: input texture"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // A refused frame moved nothing on: the next good one still matches the CPU.
  EXPECT_EQ(pair.fGpu->fPhaseB, phase);
  ASSERT_TRUE(runGpuWalk(kZentrik, *pair.fGpu, *walk, good, &error)) << error;
  EXPECT_TRUE(pair.matches(*walk));
  releaseGpuWalk(walk);
  releaseGpuWalk(nullptr);

  // A 24-bit instance has no GPU walk.
  const VideoInfoStruct info{kW, kH, FF_DEPTH_24, 1};
  PlugObj* rgb = instantiate(kZentrik, &info);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(createGpuWalk(kZentrik, *rgb, &error), nullptr);
  EXPECT_EQ(error, "GPU walk: 32-bit frames only");
  deInstantiate(rgb);
}

TEST(GpuWalkErrors, AShaderThatDoesNotCompileGivesNoWalkAndOneLine) {
  REQUIRE_GL();
  PlugObj* obj = makeInstance(kGralden, kW, kH);
  ASSERT_NE(obj, nullptr);
  GpuWalkSources broken = gpuWalkSources();
  broken.fWalk = "void main() { undeclaredName = 1; }\n";
  const GlSnapshot before = takeGlSnapshot();
  std::string error;
  EXPECT_EQ(createGpuWalkFrom(broken, kGralden, *obj, &error), nullptr);
  EXPECT_EQ(error.rfind("GPU walk: the walk shader does not compile: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_EQ(glSnapshotDifference(before, takeGlSnapshot()), "");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  deInstantiate(obj);
}

// The comparison has teeth: a walk whose blend floors by division instead of the shift (the
// two differ wherever the feedback byte is below the input's) fails it.
TEST(GpuWalkErrors, AWalkThatBlendsOtherwiseIsCaught) {
  REQUIRE_GL();
  std::string walk = gpuWalkSources().fWalk;
  const std::string shift = "* uWeight) >> 8)";
  const std::size_t at = walk.find(shift);
  ASSERT_NE(at, std::string::npos);
  walk.replace(at, shift.size(), "* uWeight) / 256)");
  GpuWalkSources changed = gpuWalkSources();
  changed.fWalk = walk.c_str();
  Pair pair(kOrvial);
  std::string error;
  GpuWalk* changedWalk = createGpuWalkFrom(changed, kOrvial, *pair.fGpu, &error);
  ASSERT_NE(changedWalk, nullptr) << error;
  bool caught = false;
  for (int frame = 0; frame < 3 && !caught; ++frame) {
    const GpuInput input = pair.next();
    ASSERT_TRUE(runGpuWalk(kOrvial, *pair.fGpu, *changedWalk, input, &error)) << error;
    caught = !pair.matches(*changedWalk);
  }
  EXPECT_TRUE(caught);
  releaseGpuWalk(changedWalk);
}

}  // namespace
}  // namespace fluxgrain
