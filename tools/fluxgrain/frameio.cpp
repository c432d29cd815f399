/*
 * Reads frames from one of several sources: the built-in pattern, a PNG, a numbered PNG sequence,
 * a video, or raw bytes on standard input. Writes them to a PNG, a numbered PNG sequence, a video,
 * or raw bytes on standard output. openSource picks the source kind from the input name and
 * records its size and frame count; readFrame then fills the caller's frame by index, scaling when
 * the sizes differ. openSink picks the sink kind from the output name and writeFrame counts each
 * frame it takes. finishSink completes the output, so it comes after the last writeFrame.
 */
#include "tools/fluxgrain/frameio.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/fluxgrain/pattern.h"
#include "tools/fluxgrain/png.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

// Counts any path that stat succeeds on, a folder included.
bool fileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// A picture of the same size is copied as it is; any other size goes through scaleImage to the
// frame's size.
void fitInto(const Image& picture, Image& frame) {
  if (picture.fWidth == frame.fWidth && picture.fHeight == frame.fHeight)
    frame.fPixels = picture.fPixels;
  else
    frame.fPixels = scaleImage(picture, frame.fWidth, frame.fHeight).fPixels;
}

}  // namespace

// Returns std::nullopt when the name has no '%', so plain names go on to the callers' other
// checks. A '%' that is not exactly one %d or %0Nd is a usage error. Width digits stop being read
// once the width reaches 10, so %0100d is refused. "frame-%04d.png" with 7 gives "frame-0007.png";
// a number wider than the padding, such as 12345, is written whole.
std::optional<std::string> numberedName(const std::string& pattern, std::uint64_t number) {
  const auto percent = pattern.find('%');
  if (percent == std::string::npos) return std::nullopt;
  std::size_t i = percent + 1;
  std::size_t width = 0;
  if (i < pattern.size() && pattern[i] == '0') {
    ++i;
    while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])) && width < 10)
      width = width * 10 + std::size_t(pattern[i++] - '0');
  }
  if (i >= pattern.size() || pattern[i] != 'd' || pattern.find('%', i) != std::string::npos)
    usageError("bad numbered file name '" + pattern + "': expected one %d or %0Nd, as in frame-%04d.png");
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return pattern.substr(0, percent) + digits + pattern.substr(i + 1);
}

FrameSource openSource(const std::string& input, std::uint32_t rawWidth, std::uint32_t rawHeight,
                       std::uint32_t bytesPerPixel) {
  FrameSource source;
  source.fPath = input;
  // A raw width takes precedence over the input name, and standard input then supplies the bytes.
  if (rawWidth > 0) {
    source.fKind = SourceKind::kRaw;
    source.fWidth = rawWidth;
    source.fHeight = rawHeight;
    source.fRaw = stdin;
  } else if (input.empty()) {
    source.fKind = SourceKind::kPattern;
  } else if (const auto first = numberedName(input, 0)) {
    source.fKind = SourceKind::kSequence;
    // The sequence runs over consecutive existing numbers: files f-0001 to f-0040 with no f-0000
    // give a first number of 1 and 40 available frames.
    source.fFirstNumber = fileExists(*first) ? 0 : 1;  // sequences start at 0 or at 1
    const std::string firstName = *numberedName(input, source.fFirstNumber);
    if (!fileExists(firstName))
      fail("cannot read " + input + ": neither " + *first + " nor " + firstName + " exists");
    while (fileExists(*numberedName(input, source.fFirstNumber + source.fAvailable))) ++source.fAvailable;
    // The first picture is kept in fStill; it sets the sequence's size and also serves as frame 0.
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
      // Frame 0 reuses the picture openSource already read. Each later index reads its own file,
      // counting from fFirstNumber.
      if (index > 0) source.fStill = readPng(*numberedName(source.fPath, source.fFirstNumber + index), frame.fBytesPerPixel);
      fitInto(source.fStill, frame);
      return true;
    }
    case SourceKind::kVideo:
      return readVideoFrame(*source.fVideo, frame);
    case SourceKind::kRaw: {
      // A raw frame is read at the --raw size and then scaled to the frame's size by fitInto.
      Image raw = blankImage(source.fWidth, source.fHeight, frame.fBytesPerPixel);
      const std::size_t got = std::fread(raw.fPixels.data(), 1, raw.fPixels.size(), source.fRaw);
      // Getting no bytes at the end of input is the normal end of the stream. A short frame, or a
      // read error, fails with the byte counts.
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
  // Reached only for a kind not handled above.
  return false;
}

Image rgbOf(const Image& image) {
  // Keeps the first three bytes of each 4-byte pixel: 2 pixels of 8 bytes become 6 bytes.
  if (image.fBytesPerPixel == 3) return image;
  Image rgb = blankImage(image.fWidth, image.fHeight, 3);
  for (std::size_t i = 0, j = 0; j < rgb.fPixels.size(); i += 4, j += 3)
    std::memcpy(&rgb.fPixels[j], &image.fPixels[i], 3);
  return rgb;
}

FrameSink openSink(const std::string& output, std::uint32_t width, std::uint32_t height, double fps,
                   const std::string& soundFrom) {
  FrameSink sink;
  sink.fPath = output;
  // The order of checks matters: "-" first, then a numbered name, so that frame-%04d.png is not
  // taken for a single PNG.
  if (output == "-") {
    sink.fKind = SinkKind::kRaw;
  } else if (numberedName(output, 0)) {
    sink.fKind = SinkKind::kNumberedPng;
  } else if (output.ends_with(".png") || output.ends_with(".PNG")) {
    // A single PNG keeps only the last frame it is given, and finishSink writes it.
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
    case SinkKind::kLastPng: sink.fLast = frame; break;
    // The file number is the count of frames written before this one, so the first file is number
    // 0.
    case SinkKind::kNumberedPng: writePng(*numberedName(sink.fPath, sink.fWritten), rgbOf(frame)); break;
    case SinkKind::kVideo: writeVideoFrame(*sink.fVideo, frame); break;
    case SinkKind::kRaw:
      if (std::fwrite(frame.fPixels.data(), 1, frame.fPixels.size(), stdout) != frame.fPixels.size())
        fail(std::string("cannot write to standard output: ") + std::strerror(errno));
      break;
  }
  // fWritten counts frames for every sink kind.
  ++sink.fWritten;
}

void finishSink(FrameSink& sink) {
  switch (sink.fKind) {
    case SinkKind::kLastPng: writePng(sink.fPath, rgbOf(sink.fLast)); break;
    case SinkKind::kNumberedPng: break;
    case SinkKind::kVideo: finishVideo(*sink.fVideo); break;
    case SinkKind::kRaw:
      // Flushing reports any write error still buffered after the last frame.
      if (std::fflush(stdout) != 0) fail(std::string("cannot write to standard output: ") + std::strerror(errno));
      break;
  }
}

}  // namespace fluxgrain::tool
