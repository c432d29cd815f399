#include "tools/fluxgrain/live/source.h"

#include <filesystem>
#include <system_error>

#include "tools/fluxgrain/media/video.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

std::string cameraDevice(const std::string& input) {
  if (input == "camera") return kDefaultCamera;
  if (input.starts_with("camera:")) return input.substr(7);
  return input;
}

FrameSource openCamera(const std::string& device) {
  std::error_code error;
  if (!std::filesystem::exists(device, error))
    fail("cannot open camera " + device + ": no such device (is a camera connected? -i camera:/dev/videoN "
         "chooses another)");
  FrameSource source;
  source.fKind = SourceKind::kVideo;
  source.fPath = device;
  try {
    source.fVideo = openVideo(device, "video4linux2");
  } catch (const Problem& problem) {  // said of a camera, not of a video file
    const auto at = problem.fMessage.find(device + ": ");
    fail("cannot open camera " + device + ": " +
         (at == std::string::npos ? problem.fMessage : problem.fMessage.substr(at + device.size() + 2)));
  }
  const VideoFormat format = videoFormat(*source.fVideo);
  source.fWidth = format.fWidth;
  source.fHeight = format.fHeight;
  return source;  // no frame rate: reading waits for the camera, which sets the pace
}

}  // namespace

bool isCameraInput(const std::string& input) {
  return input == "camera" || input.starts_with("camera:") || input.starts_with("/dev/video");
}

LiveSource openLiveSource(const std::string& input, std::uint32_t bytesPerPixel) {
  LiveSource source;
  source.fBytesPerPixel = bytesPerPixel;
  source.fCamera = isCameraInput(input);
  source.fFrames = source.fCamera ? openCamera(cameraDevice(input)) : openSource(input, 0, 0, bytesPerPixel);
  return source;
}

void readLiveFrame(LiveSource& source, Image& frame) {
  if (readFrame(source.fFrames, source.fNext, frame)) {
    ++source.fNext;
    return;
  }
  if (source.fCamera) fail("camera " + source.fFrames.fPath + " stopped sending frames");
  // Opened again rather than rewound: the reader's state (and a sequence's first picture) is
  // then exactly as at the start.
  source.fFrames = openSource(source.fFrames.fPath, 0, 0, source.fBytesPerPixel);
  source.fNext = 0;
  if (!readFrame(source.fFrames, source.fNext, frame)) fail(source.fFrames.fPath + " holds no frames");
  ++source.fNext;
}

}  // namespace fluxgrain::tool
