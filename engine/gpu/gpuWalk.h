// The feedback pass on the GPU, in a GL 4.1 core context: the same table, quad and blend as the
// reference pass (referencePass.cpp) in integer arithmetic, giving its bytes for 32-bit frames.
// Parameters, motion and table building stay on the CPU (stepFrame); the instance's table and
// the direction table are uploaded once, at creation, and each frame changes only the input
// texture and a few uniforms. The feedback lives in two textures that trade places every frame,
// so nothing is read back.
#pragma once

#include <string>

#include "gl/glFunctions.h"
#include "shell/plugin.h"

namespace fluxgrain {

// One instance's GL objects: programs, table textures, feedback/output textures, framebuffers.
struct GpuWalk;

struct GpuInput {
  unsigned fTexture;  // GL_TEXTURE_2D with RGBA8 content; bytes per texel in the CPU frame's order
  int fWidth, fHeight;  // content size, equal to the instance's size
  int fHardwareWidth, fHardwareHeight;  // allocated size; content in texels [0,W) x [0,H)
  // True: texel row 0 is the frame's first (top) row; false: the bottom-left orientation of FFGL
  // (texel row 0 is the bottom row).
  bool fTopRowFirst;
};

// The GLSL sources of the walk's programs: a full-frame vertex shader, the piece every fragment
// shader starts with, and the fragment shaders of the three passes.
struct GpuWalkSources {
  const char* fVertex;
  // What every fragment shader starts with before the constants it shares with the engine: the
  // GLSL version line (and what a language lacks that the shaders use).
  const char* fFragmentVersion;
  const char* fCommon;
  const char* fBlockSums;
  const char* fBlockStarts;
  const char* fWalk;
};

// The sources built into the library (engine/gpu/shaders/).
const GpuWalkSources& gpuWalkSources();

// The walk of an instance of `def` (its table as obj holds it, any representation), with a GL 4.1
// core context current and loadGlFunctions done. nullptr and one line in *pError on failure (no
// GL functions, a shader that does not compile, a GL error, a size beyond the context's limits).
GpuWalk* createGpuWalk(const PluginDef& def, const PlugObj& obj, std::string* pError);
// The same from other sources (tests of a shader that fails to compile or computes otherwise).
GpuWalk* createGpuWalkFrom(const GpuWalkSources& sources, const PluginDef& def, const PlugObj& obj,
                           std::string* pError);

// One frame: the CPU frame step on obj (limits, swap, motion) and the pass on the GPU, writing
// the walk's output texture (W x H RGBA8, rows in the input's orientation). Restores every GL
// binding and setting it changes (framebuffers and viewport included). False and one line in
// *pError on a bad input or a GL error; obj stays consistent (the frame step has run).
bool runGpuWalk(const PluginDef& def, PlugObj& obj, GpuWalk& walk, const GpuInput& input,
                std::string* pError);

// The texture the last runGpuWalk wrote (before the first, one of zero bytes). It stays the
// walk's: the next frame reads it as its feedback and writes the other one.
unsigned gpuWalkOutputTexture(const GpuWalk& walk);

// Releases the walk's GL objects; the same context (or one sharing with it) current. Null is fine.
void releaseGpuWalk(GpuWalk* walk);

}  // namespace fluxgrain
