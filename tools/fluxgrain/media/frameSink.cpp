/*
 * Sends render's frames to one output chosen by its name. openSink tests the name in order: "-" is
 * raw bytes on standard output, a numbered pattern gives one PNG per frame, another .png name
 * keeps only the last frame, and a video path opens a writer. writeFrame dispatches by kind and
 * counts frames in fWritten, which numbers the PNG files. finishSink must follow the last frame:
 * the single PNG is written and the video closed only there.
 */
#include "tools/fluxgrain/media/frameSink.h"

#include <cerrno>
#include <cstring>

#include "tools/fluxgrain/media/numberedName.h"
#include "tools/fluxgrain/media/png.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

FrameSink openSink(const std::string& output, std::uint32_t width, std::uint32_t height, double fps,
                   const std::string& soundFrom, std::uint64_t firstNumber) {
  FrameSink sink;
  sink.fPath = output;
  sink.fFirstNumber = firstNumber;
  if (output == "-") {
    sink.fKind = SinkKind::kRaw;
  } else if (numberedName(output, 0)) {
    sink.fKind = SinkKind::kNumberedPng;
  } else if (output.ends_with(".png") || output.ends_with(".PNG")) {
    sink.fKind = SinkKind::kLastPng;
  } else if (isVideoPath(output)) {
    sink.fKind = SinkKind::kVideo;
    sink.fVideo = createVideo(output, width, height, fps, soundFrom);
  } else {
    usageError("cannot tell what to write to '" + output +
               "': expected a .png name, a numbered name such as frame-%04d.png, a video (.mkv, .mp4, "
               ".avi, .mov) or - for raw frames");
  }
  return sink;
}

void writeFrame(FrameSink& sink, const Image& frame) {
  switch (sink.fKind) {
    // Each frame overwrites the copy kept; nothing reaches the disk until finishSink.
    case SinkKind::kLastPng: sink.fLast = frame; break;
    // With fFirstNumber 10, the third frame written goes to file 12.
    case SinkKind::kNumberedPng: writePng(*numberedName(sink.fPath, sink.fFirstNumber + sink.fWritten), rgbOf(frame)); break;
    case SinkKind::kVideo: writeVideoFrame(*sink.fVideo, frame); break;
    case SinkKind::kRaw:
      // Pixels go out as they are, at the frame's own bytes per pixel, with no header.
      if (std::fwrite(frame.fPixels.data(), 1, frame.fPixels.size(), stdout) != frame.fPixels.size())
        fail(std::string("cannot write to standard output: ") + std::strerror(errno));
      break;
  }
  ++sink.fWritten;
}

void finishSink(FrameSink& sink) {
  switch (sink.fKind) {
    case SinkKind::kLastPng: writePng(sink.fPath, rgbOf(sink.fLast)); break;
    case SinkKind::kNumberedPng: break;
    case SinkKind::kVideo: finishVideo(*sink.fVideo); break;
    case SinkKind::kRaw:
      if (std::fflush(stdout) != 0) fail(std::string("cannot write to standard output: ") + std::strerror(errno));
      break;
  }
}

}  // namespace fluxgrain::tool
