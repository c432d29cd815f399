/*
 * Creates the host's render target, an RGBA8 texture attached to a framebuffer, and leaves it
 * bound with the host state through setHostGlState. It also uploads input textures padded to
 * hardware size and fills the target with a known byte before a frame. readTarget reads from
 * whatever read framebuffer is bound, so it depends on that binding still being the target.
 * frameDifference maps each target pixel back to a reference pixel by integer scaling and returns
 * the first mismatch as text.
 */
#include "tests/ffgl/hostTarget.h"

#include <cstdio>
#include <cstring>

#include "gl/glFunctions.h"
#include "tests/ffgl/glStateCheck.h"

namespace fluxgrain::ffglhost {

HostTarget makeHostTarget(int width, int height) {
  HostTarget t;
  glGenTextures(1, &t.fTexture);
  glBindTexture(GL_TEXTURE_2D, t.fTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Unbinding leaves unit 0 with no texture bound, as glStateCheck requires.
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &t.fFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.fTexture, 0);
  t.fComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  const int viewport[4] = {0, 0, width, height};
  std::memcpy(t.fViewport, viewport, sizeof viewport);
  setHostGlState(t.fFramebuffer, t.fViewport);
  return t;
}

void releaseTarget(HostTarget& t) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &t.fFramebuffer);
  glDeleteTextures(1, &t.fTexture);
  t = {};
}

unsigned uploadInput(const Image& image, int width, int height, int hardwareWidth,
                     int hardwareHeight, bool topLeft, unsigned texture) {
  // Texels outside the width x height image keep the padding byte 0xE7.
  Image texels(std::size_t(hardwareWidth) * std::size_t(hardwareHeight) * 4, 0xE7);
  for (int y = 0; y < height; ++y) {
    // Bottom-left orientation flips the rows: with height 16, image row 0 goes to texel row 15.
    const int row = topLeft ? y : height - 1 - y;
    std::memcpy(&texels[std::size_t(row) * std::size_t(hardwareWidth) * 4],
                &image[std::size_t(y) * std::size_t(width) * 4], std::size_t(width) * 4);
  }
  if (texture == 0) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hardwareWidth, hardwareHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texels.data());
  } else {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, hardwareWidth, hardwareHeight, GL_RGBA,
                    GL_UNSIGNED_BYTE, texels.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void clearTarget(const HostTarget& t) {
  // The fill is uploaded through the texture, so the framebuffer binding and viewport stay
  // untouched.
  const Image fill(std::size_t(t.fViewport[2]) * std::size_t(t.fViewport[3]) * 4, 0x5A);
  glBindTexture(GL_TEXTURE_2D, t.fTexture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.fViewport[2], t.fViewport[3], GL_RGBA, GL_UNSIGNED_BYTE,
                  fill.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

Image readTarget(const HostTarget& t) {
  Image pixels(std::size_t(t.fViewport[2]) * std::size_t(t.fViewport[3]) * 4);
  // Rows come back bottom first, and the default pack alignment of 4 suits tightly packed RGBA
  // rows.
  glReadPixels(0, 0, t.fViewport[2], t.fViewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::string frameDifference(const Image& drawn, const HostTarget& t, const Image& expected,
                            int width, int height, bool topLeft) {
  const int vw = t.fViewport[2], vh = t.fViewport[3];
  for (int ty = 0; ty < vh; ++ty) {
    // Integer division floors the position, e.g. vh 32, height 16, ty 5 gives 5 * 16 / 32 = 2.
    const int sourceRow = ty * height / vh;  // in the plug-in's texel rows
    const int imageRow = topLeft ? sourceRow : height - 1 - sourceRow;
    for (int tx = 0; tx < vw; ++tx) {
      // Columns scale the same way, e.g. vw 48, width 24, tx 7 gives 3.
      const int imageColumn = tx * width / vw;
      const std::uint8_t* got = &drawn[(std::size_t(ty) * std::size_t(vw) + std::size_t(tx)) * 4];
      const std::uint8_t* want =
          &expected[(std::size_t(imageRow) * std::size_t(width) + std::size_t(imageColumn)) * 4];
      if (std::memcmp(got, want, 4) != 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "target pixel (%d, %d) is %02x%02x%02x%02x, the FreeFrame plug-in's "
                      "(%d, %d) %02x%02x%02x%02x",
                      tx, ty, got[0], got[1], got[2], got[3], imageColumn, imageRow, want[0],
                      want[1], want[2], want[3]);
        return text;
      }
    }
  }
  return {};
}

}  // namespace fluxgrain::ffglhost
