// Where render's frames go: the last frame as one PNG, every frame as numbered PNGs, a video, or
// raw frames on standard output.
#pragma once

#include <cstdint>
#include <string>

#include "tools/fluxgrain/media/image.h"
#include "tools/fluxgrain/media/video.h"

namespace fluxgrain::tool {

enum class SinkKind { kLastPng, kNumberedPng, kVideo, kRaw };

struct FrameSink {
  SinkKind fKind = SinkKind::kLastPng;
  std::string fPath;
  VideoWriterPtr fVideo;
  Image fLast;
  std::uint64_t fWritten = 0;
  std::uint64_t fFirstNumber = 0;  // numbered PNGs: the number of the first file written
};

// A video output carries the sound of `soundFrom` (the input video; empty for none); numbered
// PNGs are numbered from `firstNumber` on.
FrameSink openSink(const std::string& output, std::uint32_t width, std::uint32_t height, double fps,
                   const std::string& soundFrom = "", std::uint64_t firstNumber = 0);
void writeFrame(FrameSink& sink, const Image& frame);
// Completes the output (the last PNG, the video's end); nothing is final before this.
void finishSink(FrameSink& sink);

}  // namespace fluxgrain::tool
