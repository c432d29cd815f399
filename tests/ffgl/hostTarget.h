// The host's side of a frame in the FFGL test hosts: its framebuffer (a texture of the output's
// size, the viewport over all of it), its input textures, and what a frame drawn into the
// framebuffer must hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fluxgrain::ffglhost {

using Image = std::vector<std::uint8_t>;  // RGBA, rows packed, top row first

struct HostTarget {
  unsigned fTexture = 0, fFramebuffer = 0;
  int fViewport[4] = {};
  bool fComplete = false;  // GL calls the framebuffer complete
};

// A target of width x height, bound as the host binds it between calls (setHostGlState).
HostTarget makeHostTarget(int width, int height);
void releaseTarget(HostTarget& t);

// An input texture of hardwareWidth x hardwareHeight texels holding image (width x height, top
// row first) in [0, width) x [0, height), upright for the orientation; the padding is filled
// with bytes the content never has next to it. A new texture when `texture` is 0.
unsigned uploadInput(const Image& image, int width, int height, int hardwareWidth,
                     int hardwareHeight, bool topLeft, unsigned texture);

// Fills the target with a byte the frames are compared against, so that a plug-in that draws
// nothing (or part) is seen.
void clearTarget(const HostTarget& t);
Image readTarget(const HostTarget& t);

// The first difference between what the target holds (GL rows, bottom first) and the reference
// frame (top row first) as the plug-in must draw it: upright in the orientation, each target pixel
// the reference pixel below-left of its scaled place; empty when there is none.
std::string frameDifference(const Image& drawn, const HostTarget& t, const Image& expected,
                            int width, int height, bool topLeft);

}  // namespace fluxgrain::ffglhost
