// The OBS filter's GPU path outside OBS: its step on textures made as OBS makes its render
// targets (sRGB, which a shader's read would decode, each attached to a framebuffer with the
// sRGB decode setting OBS's last draw from it left) gives the CPU path's bytes, with the source's
// alpha or the effect's, and leaves every binding and setting of a hostile caller as it found
// them, the input's decode setting included, whichever texture unit the caller left active; and
// where the context cannot skip the decoding, the path says why it is not taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effects.h"
#include "obs/obsGpu.h"
#include "shell/instanceApi.h"
#include "tests/gpu/glStateRig.h"
#include "tests/gpu/gpuRig.h"
#include "tests/support/glSnapshot.h"
#include "testkit/patternBytes.h"

namespace fluxgrain {
namespace {

constexpr int kW = 37, kH = 21;
using Frame = std::vector<std::uint8_t>;

// An RGBA texture of the frame size in `format`, rows top first.
GLuint makeTexture(GLenum format, const Frame* bytes) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               bytes != nullptr ? bytes->data() : nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

Frame texelBytes(GLuint texture) {
  Frame bytes(std::size_t(kW) * kH * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return bytes;
}

TEST(ObsGpuPath, GivesTheCpuPathsBytesAndLeavesTheHostsState) {
  REQUIRE_GL();
  std::string why;
  ASSERT_TRUE(obsGpuAvailable(why)) << why;
  for (const PluginDef* def : {&kCaldor, &kSolvane}) {
    for (const bool keepAlpha : {true, false}) {
      SCOPED_TRACE(std::string(def->fName) + (keepAlpha ? ", the source's alpha" : ", the effect's"));
      PlugObj* cpu = makeInstance(*def, {.fWidth = kW, .fHeight = kH}).fObj;
      PlugObj* onGpu = makeInstance(*def, {.fWidth = kW, .fHeight = kH}, FrameHome::kGpu).fObj;
      ASSERT_NE(cpu, nullptr);
      ASSERT_NE(onGpu, nullptr);
      ObsGpu path{};
      const GLuint output = makeTexture(GL_SRGB8_ALPHA8, nullptr);
      for (int frame = 0; frame < 4; ++frame) {
        const Frame in = patternBytes(std::size_t(kW) * kH * 4, std::uint32_t(7 + frame));
        Frame want(in.size());
        ASSERT_EQ(runFrame(*def, *cpu, in.data(), want.data()), Outcome::kDone);
        if (keepAlpha)
          for (std::size_t i = 3; i < want.size(); i += 4) want[i] = in[i];
        const GLuint input = makeTexture(GL_SRGB8_ALPHA8, &in);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        test::setRenderTargetDecoding(frame % 2 == 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
        {
          gpu::HostileState hostile(/*activeUnit=*/7);
          const test::GlSnapshot before = test::takeGlSnapshot();
          std::string error;
          ASSERT_TRUE(obsGpuStep(path, *def, *onGpu, false, input, output, kW, kH, keepAlpha,
                                 error))
              << error;
          EXPECT_EQ(test::glSnapshotDifference(before, test::takeGlSnapshot()), "")
              << "frame " << frame;
          EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        EXPECT_EQ(texelBytes(output), want) << "frame " << frame;
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &input);
      }
      obsGpuRelease(path);
      glDeleteTextures(1, &output);
      releaseInstance(cpu);
      releaseInstance(onGpu);
    }
  }
}

// Run by ctest with the extension hidden (MESA_EXTENSION_OVERRIDE); skipped where the context has
// it.
TEST(ObsGpuPath, SaysWhyWithoutSrgbDecode) {
  REQUIRE_GL();
  if (hasGlExtension("GL_EXT_texture_sRGB_decode")) {
    GTEST_SKIP() << "the context has GL_EXT_texture_sRGB_decode";
  }
  std::string why;
  EXPECT_FALSE(obsGpuAvailable(why));
  EXPECT_EQ(why,
            "OBS's OpenGL context lacks GL_EXT_texture_sRGB_decode, which the GPU path needs to "
            "read the source's bytes");
}

}  // namespace
}  // namespace fluxgrain
