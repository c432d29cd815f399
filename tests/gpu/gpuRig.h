// What the GPU walk's tests share: one EGL context for the program, input textures as a host
// hands them over (padded, either orientation), and the read-back of the walk's output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/glFunctions.h"
#include "gl/eglContext.h"
#include "shell/instance.h"
#include "shell/plugObj.h"

namespace fluxgrain::gpu {

// The program's context, made once; null (with the reason) where the system has none.
inline EglContext* testContext(std::string* pReason) {
  static std::string reason;
  static EglContext* const context = createEglContext(&reason);
  if (pReason != nullptr) *pReason = reason;
  return context;
}

// Skips the test, saying why, where the system has no GL 4.1 core context.
#define REQUIRE_GL()                                                  \
  do {                                                                \
    std::string reason;                                               \
    if (gpu::testContext(&reason) == nullptr) GTEST_SKIP() << reason; \
  } while (false)

// A 32-bit instance of the effect, as FF_INSTANTIATE makes it; nullptr if refused.
inline PlugObj* makeInstance(const PluginDef& def, int width, int height) {
  const VideoInfoStruct info{FFUInt32(width), FFUInt32(height), FF_DEPTH_32, 1};
  return instantiate(def, &info);
}

// An RGBA8 texture of hardwareWidth x hardwareHeight texels whose padding holds 0xEE bytes, so a
// read outside the content shows.
inline GLuint makeInputTexture(int hardwareWidth, int hardwareHeight) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const std::vector<std::uint8_t> padding(std::size_t(hardwareWidth) * hardwareHeight * 4, 0xEE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hardwareWidth, hardwareHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, padding.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// Frame bytes (top row first) as texels [0, W) x [0, H) of `texture`, bottom row at texel row 0
// unless topRowFirst.
inline void uploadFrame(GLuint texture, const std::vector<std::uint8_t>& frame, int width,
                        int height, bool topRowFirst) {
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> texels(frame.size());
  for (int r = 0; r < height; ++r) {
    const int texelRow = topRowFirst ? r : height - 1 - r;
    std::copy_n(frame.begin() + std::ptrdiff_t(row * r), row,
                texels.begin() + std::ptrdiff_t(row * texelRow));
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                  texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// A W x H RGBA8 texture's bytes, top row first.
inline std::vector<std::uint8_t> readFrame(GLuint texture, int width, int height,
                                           bool topRowFirst) {
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> texels(row * height), frame(row * height);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  for (int r = 0; r < height; ++r) {
    const int texelRow = topRowFirst ? r : height - 1 - r;
    std::copy_n(texels.begin() + std::ptrdiff_t(row * texelRow), row,
                frame.begin() + std::ptrdiff_t(row * r));
  }
  return frame;
}

}  // namespace fluxgrain::gpu
