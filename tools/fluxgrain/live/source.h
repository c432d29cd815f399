// The input of `fluxgrain play`: the test pattern, a picture, numbered PNGs or a video file
// (started over at its end), or a camera. Files are read by the same code as render's, so a
// played run sees the same frames as a rendered one.
#pragma once

#include <cstdint>
#include <string>

#include "tools/fluxgrain/media/frameSource.h"

namespace fluxgrain::tool {

struct LiveSource {
  FrameSource fFrames;
  std::uint32_t fBytesPerPixel = 4;
  bool fCamera = false;
  std::uint64_t fNext = 0;  // the index of the next frame within the input
};

// The device -i camera opens: the first camera.
constexpr const char* kDefaultCamera = "/dev/video0";

// "camera" (the first camera, kDefaultCamera), "camera:DEVICE" or a /dev/video path.
bool isCameraInput(const std::string& input);

// Opens the input (empty for the pattern); fails with a one-line reason.
LiveSource openLiveSource(const std::string& input, std::uint32_t bytesPerPixel);

// The next frame into `frame` (its size set by the caller), scaled when sizes differ; a video or
// numbered PNGs begin again after their last frame. A camera waits for its next frame.
void readLiveFrame(LiveSource& source, Image& frame);

}  // namespace fluxgrain::tool
