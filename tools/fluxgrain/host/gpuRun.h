// One of the Fluxgrain effects on the GPU walk (engine/gpu/gpuWalk.h) in the tool's own GL context:
// EGL without a window, on the system's GPU or, without one, Mesa's llvmpipe. The walk gives the
// CPU plug-in's bytes; the tool uploads each frame and reads the output back.
//
// Every GL call of a run happens on a thread of the run's own, where its context is the only one
// ever current. The thread that calls these functions may then have another GL context current
// (play's window draws through SDL's), and neither context sees the other's calls or state.
#pragma once

#include <cstdint>
#include <memory>

#include "tools/fluxgrain/host/loader.h"

namespace fluxgrain::tool {

struct GpuRun;
struct GpuRunCloser {
  void operator()(GpuRun* run) const;
};
using GpuRunPtr = std::unique_ptr<GpuRun, GpuRunCloser>;

// The GPU walk of the effect `info` describes (one of the eight Fluxgrain effects, known by its
// unique ID and name) for frames of width x height, 32 bits a pixel, at the effect's defaults.
// Fails with one line for another plug-in, another depth, or a system without a GL 4.1 core
// context.
GpuRunPtr openGpuRun(const PluginInfo& info, std::uint32_t width, std::uint32_t height,
                     std::uint32_t bitsPerPixel);

// Sets a parameter for the next frame (after the frame in flight, if any, is done).
void setGpuParameter(GpuRun& run, FFUInt32 index, float value);

// Starts one frame on the run's thread: width x height RGBA pixels from `input`, the walk's
// output into `output` (which may be the input). Neither buffer may be touched until
// finishGpuFrame returns.
void startGpuFrame(GpuRun& run, const void* input, void* output);
// Waits for the frame startGpuFrame began and returns its time in milliseconds, from the upload
// to the last byte read back; fails with one line on a GL error.
double finishGpuFrame(GpuRun& run);

// startGpuFrame and finishGpuFrame in one.
double processGpuFrame(GpuRun& run, const void* input, void* output);

}  // namespace fluxgrain::tool
