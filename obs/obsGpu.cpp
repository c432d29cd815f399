#include "obs/obsGpu.h"

#include "gl/glState.h"
#include "engine/gpu/gpuWalk.h"
#include "gl/glLoader.h"
#include "platform/fpEnvironment.h"

namespace fluxgrain {

namespace {

// What reads the bytes of an sRGB texture as they are; OBS's OpenGL needs it too.
constexpr const char* kSkipDecodeExtension = "GL_EXT_texture_sRGB_decode";

void releaseWalk(ObsGpu& gpu) {
  releaseGpuWalk(gpu.fWalk);
  gpu.fWalk = nullptr;
  gpu.fWalkObj = nullptr;
}

// The input's copy, the walk and the copy pass for `obj`, with the pass state set.
bool prepare(ObsGpu& gpu, const PluginDef& def, const PlugObj& obj, bool restart, int width,
             int height, std::string& error) {
  if (gpu.fCopy.fProgram == 0) {
    if (!createCopyPass(gpu.fCopy, &error, CopyRead::kSample)) return false;
    // The pass samples the input with its sRGB decoding skipped; its other textures are not
    // sRGB, for which the setting means nothing.
    glSamplerParameteri(gpu.fCopy.fSampler, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
  }
  if (gpu.fFramebuffer == 0) glGenFramebuffers(1, &gpu.fFramebuffer);
  if (gpu.fRawInput == 0 || gpu.fRawWidth != width || gpu.fRawHeight != height) {
    if (gpu.fRawInput != 0) glDeleteTextures(1, &gpu.fRawInput);
    glGenTextures(1, &gpu.fRawInput);
    // On unit 0, whose binding is given back: OBS may have left any unit active.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gpu.fRawInput);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // One level: complete, whatever sampler reads it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gpu.fRawWidth = width;
    gpu.fRawHeight = height;
  }
  if (gpu.fWalk != nullptr && gpu.fWalkObj == &obj && !restart) return true;
  releaseWalk(gpu);
  gpu.fWalk = createGpuWalk(def, obj, &error);
  gpu.fWalkObj = gpu.fWalk != nullptr ? &obj : nullptr;
  return gpu.fWalk != nullptr;
}

// Draws `source` through the copy pass into `target` (both width x height texels), with the alpha
// of `alpha` unless it is 0. False, with the GL errors raised since the last look after `what` in
// `error`, if there are any.
bool drawInto(const ObsGpu& gpu, GLuint target, GLuint source, int width, int height,
              GLuint alpha, const char* what, std::string& error) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.fFramebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  const GLint viewport[4] = {0, 0, width, height};
  drawCopyPass(gpu.fCopy, source, width, height, viewport, alpha);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  error = takeGlErrors(what);
  return error.empty();
}

}  // namespace

bool obsGpuAvailable(std::string& whyNot) {
  if (!glFunctionsLoaded() && !loadGlFunctions(platformGlProc, &whyNot)) return false;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  const std::string version = std::to_string(major) + "." + std::to_string(minor);
  if (major < 4 || (major == 4 && minor < 1)) {
    whyNot = "OBS's OpenGL context is version " + version + ", and the GPU path needs 4.1";
    return false;
  }
  if (hasGlExtension(kSkipDecodeExtension)) return true;
  whyNot = "OBS's OpenGL context lacks " + std::string(kSkipDecodeExtension) +
           ", which the GPU path needs to read the source's bytes";
  return false;
}

bool obsGpuStep(ObsGpu& gpu, const PluginDef& def, PlugObj& obj, bool restart, GLuint input,
                GLuint output, int width, int height, bool keepSourceAlpha, std::string& error) {
  const SavedGlState saved = saveGlState();
  takeGlErrors({});  // OBS's own, not ours
  setPassGlState();
  bool ok = prepare(gpu, def, obj, restart, width, height, error);
  // OBS's render targets are sRGB textures, whose texels a shader reads decoded to linear values:
  // the walk reads a copy of the bytes they hold, as the CPU path reads them back, which the copy
  // pass draws with the decoding skipped (its sampler's setting, which overrides the texture's).
  ok = ok && drawInto(gpu, gpu.fRawInput, input, width, height, 0,
                      "OpenGL error while reading the source:", error);
  if (ok) {
    const DefaultFloatingPoint defaultState;
    const GpuInput frame{.fTexture = gpu.fRawInput,
                         .fWidth = width,
                         .fHeight = height,
                         .fHardwareWidth = width,
                         .fHardwareHeight = height,
                         .fTopRowFirst = true};
    ok = runGpuWalk(def, obj, *gpu.fWalk, frame, &error);
  }
  ok = ok && drawInto(gpu, output, gpuWalkOutputTexture(*gpu.fWalk), width, height,
                      keepSourceAlpha ? gpu.fRawInput : 0, "OpenGL error while drawing the effect:",
                      error);
  restoreGlState(saved);
  takeGlErrors({});
  return ok;
}

void obsGpuRelease(ObsGpu& gpu) {
  releaseWalk(gpu);
  releaseCopyPass(gpu.fCopy);
  if (gpu.fFramebuffer != 0) glDeleteFramebuffers(1, &gpu.fFramebuffer);
  if (gpu.fRawInput != 0) glDeleteTextures(1, &gpu.fRawInput);
  gpu.fFramebuffer = gpu.fRawInput = 0;
}

}  // namespace fluxgrain
