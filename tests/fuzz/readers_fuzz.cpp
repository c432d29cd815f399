// libFuzzer target: the fluxgrain tool's picture and raw-frame readers on damaged input. The
// first byte chooses the reader and the frame's bytes a pixel:
// - a PNG file (the rest of the input) opened as render's still input and read into a frame of
//   its own size and into one of another size (scaled);
// - raw frames on standard input (the rest of the input) of a size the next two bytes give,
//   read to their end.
// Every refusal must be the tool's usual error: a Problem with exit status 1 and a one-line
// message. Any other exception, a crash, a hang or a sanitizer report is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/fuzz/fuzzBytes.h"
#include "tools/fluxgrain/media/frameSource.h"
#include "tools/fluxgrain/problem.h"

namespace {

using fluxgrain::fuzz::Reader;
using namespace fluxgrain::tool;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "broken promise: %s\n", what.c_str());
  std::abort();
}

void checkRefusal(const Problem& p) {
  if (p.fStatus != kExitFailure) finding("a damaged input is not exit status 1: " + p.fMessage);
  if (p.fMessage.empty() || p.fMessage.find('\n') != std::string::npos)
    finding("a refusal is not one line: '" + p.fMessage + "'");
}

// The input file of one run, on the fuzzer's own name.
const std::string& scratchPath() {
  static const std::string path = "/tmp/fluxgrain-readers-fuzz-" + std::to_string(getpid()) + ".png";
  return path;
}

void readStill(const std::uint8_t* data, std::size_t size, std::uint32_t bpp, std::uint8_t other) {
  std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    finding("cannot write " + scratchPath());
  FrameSource source = openSource(scratchPath(), 0, 0, bpp);
  Image frame = blankImage(source.fWidth, source.fHeight, bpp);
  readFrame(source, 0, frame);
  Image scaled = blankImage(1 + other % 16, 1 + other / 16, bpp);
  readFrame(source, 1, scaled);
}

void readRaw(const std::uint8_t* data, std::size_t size, std::uint32_t bpp, std::uint8_t w,
             std::uint8_t h) {
  // The raw reader takes standard input; a memory stream stands in for it.
  std::FILE* in = size == 0 ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (in == nullptr) finding("cannot open a memory stream");
  FrameSource source = openSource("", 1 + w % 64, 1 + h % 64, bpp);
  source.fRaw = in;
  Image frame = blankImage(source.fWidth, source.fHeight, bpp);
  try {
    for (std::uint64_t i = 0; readFrame(source, i, frame); ++i) {
    }
  } catch (...) {
    std::fclose(in);
    throw;
  }
  std::fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint32_t bpp = (mode & 2) ? 4 : 3;
  try {
    if (mode & 1) {
      const std::uint8_t w = in.byte(), h = in.byte();
      readRaw(in.rest(), in.restSize(), bpp, w, h);
    } else {
      const std::uint8_t other = in.byte();
      readStill(in.rest(), in.restSize(), bpp, other);
    }
  } catch (const Problem& p) {
    checkRefusal(p);
  } catch (const std::exception& e) {
    finding(std::string("not the tool's refusal: ") + e.what());
  }
  return 0;
}
