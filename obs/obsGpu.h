// The filter's GPU path where OBS draws with OpenGL: the GPU walk runs in OBS's own context on the
// texture the filter rendered its input into, keeps the feedback in its textures, and its output
// is drawn into the filter's output texture with the source's alpha or the effect's. No frame
// crosses to the CPU, and nothing waits for the graphics card.
#pragma once

#include <string>

#include "gl/copyPass.h"
#include "shell/plugin.h"

namespace fluxgrain {

struct GpuWalk;

// What a filter holds in OBS's context. Zero-initialised means "nothing made yet".
struct ObsGpu {
  GpuWalk* fWalk;
  const PlugObj* fWalkObj;  // the instance the walk was made for
  CopyPass fCopy;
  GLuint fFramebuffer;  // draws into the output texture
  GLuint fRawInput;     // the input's bytes as a plain RGBA8 texture
  int fRawWidth, fRawHeight;
};

// Whether the context current on this thread can run the walk and read the raw bytes of OBS's
// sRGB textures: OpenGL 4.1 or later with GL_EXT_texture_sRGB_decode, the functions found; else
// why not, in `whyNot`.
bool obsGpuAvailable(std::string& whyNot);

// One frame of the GPU instance `obj`: its walk, made anew for another instance or on `restart`
// (a black history), runs on `input`, and its output is drawn into `output` (both textures of
// width x height RGBA texels, given by their GL names), with `input`'s alpha when
// `keepSourceAlpha`. Every GL binding and setting it changes is given back. False with one line
// in `error` when the walk cannot be made or GL reports an error.
bool obsGpuStep(ObsGpu& gpu, const PluginDef& def, PlugObj& obj, bool restart, GLuint input,
                GLuint output, int width, int height, bool keepSourceAlpha, std::string& error);

// Releases the GL objects (OBS's context current).
void obsGpuRelease(ObsGpu& gpu);

}  // namespace fluxgrain
