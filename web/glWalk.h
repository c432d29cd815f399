// The GPU walk on the page: the engine's walk (engine/gpu/gpuWalk.h) in a WebGL2 context of the page's
// own, its shaders the engine's GLSL with an OpenGL ES 3.00 prologue. A GPU part holds an
// instance's walk with the frame textures it reads and writes; its output is read back as the
// frame's RGBA bytes, rows top to bottom.
#pragma once

#include <cstdint>
#include <string>

#include "shell/plugin.h"

namespace fluxgrain::web {

struct GpuPart;

// The walk of instance `obj` of `def` (made with FrameHome::kGpu) at width x height; null, with
// the reason in `problem`, where the page has no WebGL2 or the walk does not start.
GpuPart* openGpuPart(const PluginDef& def, const PlugObj& obj, std::uint32_t width,
                     std::uint32_t height, std::string& problem);

// One frame from `input` into `output`; false with the reason in `problem` (a lost context).
bool runGpuPart(GpuPart& part, const PluginDef& def, PlugObj& obj, const std::uint8_t* input,
                std::uint8_t* output, std::string& problem);

void releaseGpuPart(GpuPart* part);

}  // namespace fluxgrain::web
