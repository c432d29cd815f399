/*
 * Reads render's and play's input frame by frame from one source chosen by openSource: raw frames
 * on standard input when a raw width is given, the test pattern for an empty name, a numbered PNG
 * sequence, a single PNG, or a video for any other name. readFrame fills a frame whose size the
 * caller sets, scaling when the source differs. It returns false at the end of a sequence, a video
 * or standard input, while the pattern and a still picture never run out.
 */
#include "tools/fluxgrain/media/frameSource.h"

#include <sys/stat.h>

#include "tools/fluxgrain/media/numberedName.h"
#include "tools/fluxgrain/media/pattern.h"
#include "tools/fluxgrain/media/png.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

bool fileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The frame's own width and height decide; only its pixels are replaced, copied when sizes match
// and scaled when not.
void fitInto(const Image& picture, Image& frame) {
  if (picture.fWidth == frame.fWidth && picture.fHeight == frame.fHeight)
    frame.fPixels = picture.fPixels;
  else
    frame.fPixels = scaleImage(picture, frame.fWidth, frame.fHeight).fPixels;
}

}  // namespace

FrameSource openSource(const std::string& input, std::uint32_t rawWidth, std::uint32_t rawHeight,
                       std::uint32_t bytesPerPixel) {
  FrameSource source;
  source.fPath = input;
  // Raw input is chosen by the width alone; the height is taken as given.
  if (rawWidth > 0) {
    source.fKind = SourceKind::kRaw;
    source.fWidth = rawWidth;
    source.fHeight = rawHeight;
    source.fRaw = stdin;
  } else if (input.empty()) {
    source.fKind = SourceKind::kPattern;
  } else if (const auto first = numberedName(input, 0)) {
    source.fKind = SourceKind::kSequence;
    // For "frame-%04d.png", frame-0000.png starts the count at 0, otherwise frame-0001.png must
    // exist and it starts at 1.
    source.fFirstNumber = fileExists(*first) ? 0 : 1;  // sequences start at 0 or at 1
    const std::string firstName = *numberedName(input, source.fFirstNumber);
    if (!fileExists(firstName))
      fail("cannot read " + input + ": neither " + *first + " nor " + firstName + " exists");
    while (fileExists(*numberedName(input, source.fFirstNumber + source.fAvailable))) ++source.fAvailable;
    // The first picture is read now for the size and serves as frame 0.
    source.fStill = readPng(firstName, bytesPerPixel);
  } else if (isVideoPath(input) || !input.ends_with(".png")) {
    source.fKind = SourceKind::kVideo;
    source.fVideo = openVideo(input);
    const VideoFormat format = videoFormat(*source.fVideo);
    source.fAvailable = format.fFrameCount;
    source.fFps = format.fFps;
    source.fWidth = format.fWidth;
    source.fHeight = format.fHeight;
  } else {
    source.fKind = SourceKind::kStill;
    source.fStill = readPng(input, bytesPerPixel);
  }
  if (source.fKind == SourceKind::kStill || source.fKind == SourceKind::kSequence) {
    source.fWidth = source.fStill.fWidth;
    source.fHeight = source.fStill.fHeight;
  }
  return source;
}

bool readFrame(FrameSource& source, std::uint64_t index, Image& frame) {
  switch (source.fKind) {
    case SourceKind::kPattern:
      fitInto(testPattern(source.fWidth, source.fHeight, frame.fBytesPerPixel, std::uint32_t(index)), frame);
      return true;
    case SourceKind::kStill:
      fitInto(source.fStill, frame);
      return true;
    case SourceKind::kSequence: {
      if (index >= source.fAvailable) return false;
      // Index 0 reuses the picture read at open; later indexes read their file, so with
      // fFirstNumber 1, index 4 reads file 5.
      if (index > 0) source.fStill = readPng(*numberedName(source.fPath, source.fFirstNumber + index), frame.fBytesPerPixel);
      fitInto(source.fStill, frame);
      return true;
    }
    case SourceKind::kVideo:
      return readVideoFrame(*source.fVideo, frame);
    case SourceKind::kRaw: {
      // The buffer takes the source's size at the frame's bytes per pixel, then is fitted to the
      // frame.
      Image raw = blankImage(source.fWidth, source.fHeight, frame.fBytesPerPixel);
      const std::size_t got = std::fread(raw.fPixels.data(), 1, raw.fPixels.size(), source.fRaw);
      // Zero bytes at end of input is a clean end; a partial frame stops the run with how many
      // bytes came.
      if (got == 0 && std::feof(source.fRaw)) return false;
      if (got != raw.fPixels.size())
        fail("standard input ended inside frame " + std::to_string(index) + " (" + std::to_string(got) +
             " of " + std::to_string(raw.fPixels.size()) + " bytes): expected whole " +
             std::to_string(source.fWidth) + "x" + std::to_string(source.fHeight) + " frames of " +
             std::to_string(frame.fBytesPerPixel) + " bytes per pixel");
      fitInto(raw, frame);
      return true;
    }
  }
  return false;
}

}  // namespace fluxgrain::tool
