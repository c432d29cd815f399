// libFuzzer target: the GPU walk against the CPU frame, byte for byte, on cases built from the
// input: any effect, sizes from 1 x 1 to a few hundred pixels (odd widths among them) in input
// textures with padding, either orientation, the table in each form it can take, parameters of
// any value set before any frame, and up to eight frames. It runs in the EGL context of
// gl/eglContext (Mesa's llvmpipe where there is no GPU), and ends at once, with one line and
// status 0, where the system has no GL 4.1 core context.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "engine/tables/compactTable.h"
#include "engine/gpu/gpuWalk.h"
#include "engine/tables/waveTable.h"
#include "shell/instanceApi.h"
#include "tests/fuzz/fuzzBytes.h"
#include "tests/fuzz/fuzzCheck.h"
#include "tests/gpu/gpuRig.h"

namespace fluxgrain {
namespace {

using fuzz::require;

constexpr std::uint32_t kValueBits[] = {0x00000000, 0x3F800000, 0x3F000000, 0x3DF5C28F, 0x3FC00000,
                                        0xBE800000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x00000001};

// Re-codes the instance's table: 0 as built, 1 int32 cells, 2 the narrowest form (angle codes have
// none narrower than the built one).
void applyForm(const PluginDef& def, PlugObj& obj, int form) {
  if (form == 0 || (form == 2 && def.fProfile.fOrbit)) return;
  const std::size_t n = waveTableCells(obj, def.fProfile.fTableFactor);
  std::vector<std::int32_t> cells(n);
  for (std::size_t i = 0; i < n; ++i) cells[i] = waveTableCell(obj, def.fProfile.fOrbit, i);
  require(replaceWaveTable(obj, def.fProfile, cells.data(), form == 2), "the table is re-coded");
}

void runCase(fuzz::Reader& in) {
  const PluginDef& def = *kEffectRecords[in.byte() % std::size(kEffectRecords)];
  const std::uint8_t shape = in.byte();
  const bool large = shape >= 224;
  const int w = 1 + (large ? in.half() % 320 : in.byte() % 48);
  const int h = 1 + (large ? in.half() % 200 : in.byte() % 24);
  const int padW = in.byte() % 4 == 0 ? in.byte() % 64 : 0, padH = in.byte() % 4 == 0 ? in.byte() % 16 : 0;
  const int form = shape % 3;
  bool top = (shape & 8) != 0;
  const int frames = 1 + (shape >> 4) % 8;

  PlugObj* cpu = makeInstance(def, {.fWidth = std::uint32_t(w), .fHeight = std::uint32_t(h)}).fObj;
  PlugObj* gpuObj = makeInstance(def, {.fWidth = std::uint32_t(w), .fHeight = std::uint32_t(h)}, FrameHome::kGpu).fObj;
  require(cpu != nullptr && gpuObj != nullptr, "both instances are made");
  applyForm(def, *cpu, form);
  applyForm(def, *gpuObj, form);
  std::string error;
  GpuWalk* walk = createGpuWalk(def, *gpuObj, &error);
  require(walk != nullptr, "the walk is made", error);
  const GLuint input = gpu::makeInputTexture(w + padW, h + padH);
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
  for (int frame = 0; frame < frames; ++frame) {
    for (int n = in.byte() % 4; n > 0; --n) {
      const int index = in.byte() % def.fNumParams;
      const std::uint8_t v = in.byte();
      float value;
      const std::uint32_t bits = v < 2 * std::size(kValueBits) ? kValueBits[v % std::size(kValueBits)] : in.word();
      std::memcpy(&value, &bits, sizeof value);
      setParameter(def, *cpu, index, value);
      setParameter(def, *gpuObj, index, value);
    }
    if (in.byte() % 8 == 0) top = !top;  // a host that switches orientation
    std::vector<std::uint8_t> frameIn(out.size());
    fuzz::Mixer mix{std::uint64_t(frame) << 8 | shape};
    for (std::size_t i = 0; i < frameIn.size(); i += 4) {
      const std::uint32_t word = mix.next();
      std::memcpy(&frameIn[i], &word, 4);
    }
    require(runFrame(def, *cpu, frameIn.data(), out.data()) == Outcome::kDone, "the CPU frame runs");
    gpu::uploadFrame(input, frameIn, w, h, top);
    const GpuInput gpuInput{input, w, h, w + padW, h + padH, top};
    require(runGpuWalk(def, *gpuObj, *walk, gpuInput, &error), "the GPU frame runs", error);
    const std::vector<std::uint8_t> gpuOut = gpu::readFrame(gpuWalkOutputTexture(*walk), w, h, top);
    if (gpuOut != out) {
      std::size_t i = 0;
      while (gpuOut[i] == out[i]) ++i;
      require(false, "the GPU frame equals the CPU frame",
              std::string(def.fName) + " " + std::to_string(w) + "x" + std::to_string(h) + " frame " +
                  std::to_string(frame) + ", byte " + std::to_string(i) + ": CPU " + std::to_string(out[i]) +
                  ", GPU " + std::to_string(gpuOut[i]));
    }
  }
  glDeleteTextures(1, &input);
  releaseGpuWalk(walk);
  releaseInstance(cpu);
  releaseInstance(gpuObj);
}

}  // namespace
}  // namespace fluxgrain

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fluxgrain::fuzz::startGlOrSkip("gpuWalk");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fluxgrain::fuzz::Reader in(data, size);
  fluxgrain::runCase(in);
  return 0;
}
