// Per-frame cost of the GPU walk in this machine's EGL surfaceless context, beside the CPU rows
// of frameBench.cpp. Without a GPU that context is Mesa's llvmpipe, which runs the shaders on the
// CPU's cores: its figures say what the walk costs there, not on a GPU. Two rows per plug-in and
// size: the walk alone with the input already a texture (an FFGL host's frame: nothing crosses
// to or from the CPU), and the walk with the input's upload and the output's read-back (what a
// program with frames in memory, such as the tool's render, pays).
#include <string>
#include <vector>

#include "benchSupport.h"
#include "engine/gpu/gpuWalk.h"
#include "gl/eglContext.h"

namespace fluxgrain::bench {

namespace {

// The program's context, made at the first GPU row; null (with the reason) without one.
EglContext* benchContext(std::string* pReason) {
  static std::string reason;
  static EglContext* const context = createEglContext(&reason);
  *pReason = reason;
  return context;
}

void gpuWalkBench(benchmark::State& state, const PluginDef* def, FrameSize size, bool transfers) {
  releaseSharedInstance();
  std::string error;
  if (benchContext(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  state.SetLabel(eglContextDescription());
  PlugObj* obj = newInstance(*def, size);
  GpuWalk* walk = obj != nullptr ? createGpuWalk(*def, *obj, &error) : nullptr;
  if (walk == nullptr) {
    state.SkipWithError(obj == nullptr ? "FF_INSTANTIATE failed" : error.c_str());
    if (obj != nullptr) deleteInstance(*def, obj);
    return;
  }
  const std::vector<std::uint8_t> frame = makeFrame(size);
  std::vector<std::uint8_t> output(frame.size());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.fWidth, size.fHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, frame.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const GpuInput input{texture, size.fWidth, size.fHeight, size.fWidth, size.fHeight, true};
  bool ok = runGpuWalk(*def, *obj, *walk, input, &error);
  glFinish();
  const LoopClock clock;
  for (auto _ : state) {
    if (!ok) break;
    if (transfers) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.fWidth, size.fHeight, GL_RGBA,
                      GL_UNSIGNED_BYTE, frame.data());
    }
    ok = runGpuWalk(*def, *obj, *walk, input, &error);
    if (transfers) {
      glBindTexture(GL_TEXTURE_2D, gpuWalkOutputTexture(*walk));
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, output.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    } else {
      glFinish();
    }
  }
  const double ms = clock.milliseconds();
  if (ok)
    setFrameCounters(state, size, ms);
  else
    state.SkipWithError(error.c_str());
  glDeleteTextures(1, &texture);
  releaseGpuWalk(walk);
  deleteInstance(*def, obj);
}

// llvmpipe takes about as long as the CPU walk's scalar kernel and more; a short run of frames
// keeps the rows within minutes.
constexpr benchmark::IterationCount kGpuFrames = 40;

const bool kRegistered = [] {
  for (const FrameSize& size : kSizes) {
    if (size.fWidth > 1920) continue;
    for (const PluginDef* def : kEffectRecords)
      for (bool transfers : {false, true})
        benchmark::RegisterBenchmark(
            (benchName(transfers ? "GpuWalkUploadRead" : "GpuWalk", *def, size)).c_str(),
            gpuWalkBench, def, size, transfers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(kGpuFrames);
  }
  return true;
}();

}  // namespace

}  // namespace fluxgrain::bench
