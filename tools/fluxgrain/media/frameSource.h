// Where the frames of render and play come from: the test pattern, a still PNG, numbered PNGs, a
// video or raw frames on standard input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/fluxgrain/defaults.h"
#include "tools/fluxgrain/media/image.h"
#include "tools/fluxgrain/media/video.h"

namespace fluxgrain::tool {

enum class SourceKind { kPattern, kStill, kSequence, kVideo, kRaw };

struct FrameSource {
  SourceKind fKind = SourceKind::kPattern;
  std::string fPath;
  std::uint32_t fWidth = kDefaultWidth, fHeight = kDefaultHeight;  // the size the input comes in
  std::uint64_t fAvailable = 0;  // frames the input holds; 0 for endless or unknown
  double fFps = 0;               // 0 when the input does not say
  Image fStill;
  std::uint64_t fFirstNumber = 0;  // numbered PNGs: the number of the first file
  VideoReaderPtr fVideo;
  std::FILE* fRaw = nullptr;
};

// Opens the input of a render or a play: `input` empty for the pattern; raw when rawWidth > 0.
FrameSource openSource(const std::string& input, std::uint32_t rawWidth, std::uint32_t rawHeight,
                       std::uint32_t bytesPerPixel);
// Fills `frame` (its size and depth set by the caller) with input frame `index`, scaling when
// sizes differ. False when the input has ended.
bool readFrame(FrameSource& source, std::uint64_t index, Image& frame);

}  // namespace fluxgrain::tool
