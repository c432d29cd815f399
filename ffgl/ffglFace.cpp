#include "ffgl/ffglFace.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "gl/glFunctions.h"
#include "gl/glState.h"
#include "engine/gpu/gpuWalk.h"
#include "gl/copyPass.h"
#include "ffgl/ffglLog.h"
#include "gl/glLoader.h"
#include "platform/fpEnvironment.h"
#include "shell/instanceApi.h"
#include "shell/registry.h"

namespace fluxgrain {

namespace {

// An FFGL instance: a GPU instance of the frame size the walk last ran at, its walk, and the copy
// into the host's framebuffer. Its address is the FFGL instance ID, live while the registry lists
// it under its face.
struct FfglInstance {
  const FfglFace* fFace;
  PlugObj* fObj;
  GpuWalk* fWalk;
  CopyPass fCopy;
  bool fTopLeft;  // ENABLE_PLUGIN_CAP(16): textures in and out hold the top row first
};

FfglInstance* liveInstance(const FfglFace& face, FFInstanceID id) {
  return isLiveInstance(&face, id) ? static_cast<FfglInstance*>(id) : nullptr;
}

std::mutex gGlLoadLock;

// The OpenGL functions, resolved once with the first instance's context current.
bool loadGl(std::string* pError) {
  const std::lock_guard<std::mutex> lock(gGlLoadLock);
  return glFunctionsLoaded() || loadGlFunctions(platformGlProc, pError);
}

FFMixed failed() { return mixedWord(FF_FAIL); }

FFMixed answer(Outcome outcome) {
  return mixedWord(outcome == Outcome::kDone ? FF_SUCCESS : FF_FAIL);
}

FFMixed floatBits(float value) {
  FFUInt32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return mixedWord(bits);
}

bool validParam(const FfglFace& face, FFUInt32 index) {
  return index < FFUInt32(face.fDef.fNumParams);
}

// The GL errors left by the calls since the last check, as one line; empty when there is none.
std::string glErrors(const char* during) {
  return takeGlErrors(std::string("OpenGL error while ") + during + ":");
}

// Why the host's input texture cannot be read as it says, or empty: it must be a 2D texture at
// least as large as its content. Leaves it bound to unit 0.
std::string inputProblem(const FFGLTextureStruct& texture) {
  const std::string name = "input texture " + std::to_string(texture.Handle);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture.Handle);
  if (glGetError() != GL_NO_ERROR) return name + " is not a 2D texture";
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  if (GLuint(width) < texture.Width || GLuint(height) < texture.Height) {
    return name + " is " + std::to_string(width) + "x" + std::to_string(height) +
           ", smaller than its content of " + std::to_string(texture.Width) + "x" +
           std::to_string(texture.Height);
  }
  return {};
}

// A GPU instance for width x height frames with the given parameter values (null: the defaults)
// and its walk, both made with the context current.
bool makeState(const FfglFace& face, FFUInt32 width, FFUInt32 height, const PlugObj* values,
               PlugObj*& obj, GpuWalk*& walk, std::string* pError) {
  const PluginDef& def = face.fDef;
  const MadeInstance made =
      makeInstance(def, {.fWidth = width, .fHeight = height}, FrameHome::kGpu);
  if (made.fObj == nullptr) {
    *pError = "no instance for " + std::to_string(width) + "x" + std::to_string(height) +
              (made.fOutcome == Outcome::kTooLarge ? " frames (too large)"
                                                   : " frames (out of memory)");
    return false;
  }
  obj = made.fObj;
  for (int i = 0; values != nullptr && i < def.fNumParams; ++i) {
    float value = 0.0f;
    getParameter(def, *values, i, value);
    setParameter(def, *obj, i, value);
  }
  walk = createGpuWalk(def, *obj, pError);
  if (walk != nullptr) return true;
  releaseInstance(obj);
  obj = nullptr;
  return false;
}

void releaseState(PlugObj*& obj, GpuWalk*& walk) {
  releaseGpuWalk(walk);
  walk = nullptr;
  releaseInstance(obj);
  obj = nullptr;
}

void releaseFfglInstance(FfglInstance* inst) {
  releaseState(inst->fObj, inst->fWalk);
  releaseCopyPass(inst->fCopy);
  delete inst;
}

// Runs `work` between saving the host's GL state and giving it back; a GL error on the way
// fails it. Errors the host left queued are not ours: they are taken out first.
template <class Work>
bool withHostState(const FfglFace& face, const char* during, GLint hostFbo, Work work) {
  SavedGlState saved = saveGlState();
  glErrors(during);
  if (hostFbo >= 0) saved.fDrawFramebuffer = saved.fReadFramebuffer = hostFbo;
  setPassGlState();
  std::string error;
  bool ok = work(saved, &error);
  if (const std::string glError = glErrors(during); ok && !glError.empty()) {
    ok = false;
    error = glError;
  }
  restoreGlState(saved);
  glErrors(during);
  if (!ok) ffglLog(face.fLogSource, error);
  return ok;
}

FFMixed instantiateGl(const FfglFace& face, const FFGLViewportStruct* viewport) {
  if (viewport == nullptr || viewport->width == 0 || viewport->height == 0) return failed();
  std::string error;
  if (!loadGl(&error)) {
    ffglLog(face.fLogSource, error);
    return failed();
  }
  auto* inst = new (std::nothrow) FfglInstance{&face, nullptr, nullptr, {}, false};
  if (inst == nullptr) return failed();
  const bool made =
      withHostState(face, "making an instance", -1, [&](const SavedGlState&, std::string* pError) {
        return createCopyPass(inst->fCopy, pError) &&
               makeState(face, viewport->width, viewport->height, nullptr, inst->fObj, inst->fWalk,
                         pError);
      });
  if (made && registerInstance(&face, inst)) return mixedPointer(inst);
  withHostState(face, "releasing an instance", -1, [&](const SavedGlState&, std::string*) {
    releaseFfglInstance(inst);
    return true;
  });
  return failed();
}

FFMixed deinstantiateGl(const FfglFace& face, FFInstanceID id) {
  // Of two releases of one ID, the second is refused here.
  if (!unregisterInstance(&face, id)) return failed();
  withHostState(face, "releasing an instance", -1, [&](const SavedGlState&, std::string*) {
    releaseFfglInstance(static_cast<FfglInstance*>(id));
    return true;
  });
  return mixedWord(FF_SUCCESS);
}

// One frame: the input checked, the state remade for a new size, the walk, and its output drawn
// into the host's framebuffer over the host's viewport.
bool drawFrame(const FfglFace& face, FfglInstance& inst, const FFGLTextureStruct& texture,
               GLuint hostFbo, const GLint viewport[4], std::string* pError) {
  if (const std::string problem = inputProblem(texture); !problem.empty()) {
    *pError = problem;
    return false;
  }
  // Another size: a new instance with the same parameter values, kept only once it is whole.
  const FrameFormat format = instanceFormat(*inst.fObj);
  if (format.fWidth != texture.Width || format.fHeight != texture.Height) {
    PlugObj* obj = nullptr;
    GpuWalk* walk = nullptr;
    if (!makeState(face, texture.Width, texture.Height, inst.fObj, obj, walk, pError)) return false;
    releaseState(inst.fObj, inst.fWalk);
    inst.fObj = obj;
    inst.fWalk = walk;
  }
  const GpuInput input{.fTexture = texture.Handle,
                       .fWidth = int(texture.Width),
                       .fHeight = int(texture.Height),
                       .fHardwareWidth = int(texture.HardwareWidth),
                       .fHardwareHeight = int(texture.HardwareHeight),
                       .fTopRowFirst = inst.fTopLeft};
  {
    const DefaultFloatingPoint defaultState;
    if (!runGpuWalk(face.fDef, *inst.fObj, *inst.fWalk, input, pError)) return false;
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostFbo);
  drawCopyPass(inst.fCopy, gpuWalkOutputTexture(*inst.fWalk), int(texture.Width),
               int(texture.Height), viewport);
  return true;
}

FFMixed processOpenGl(const FfglFace& face, FfglInstance& inst, const ProcessOpenGLStruct* gl) {
  if (gl == nullptr || gl->numInputTextures < 1 || gl->inputTextures == nullptr ||
      gl->inputTextures[0] == nullptr) {
    return failed();
  }
  const FFGLTextureStruct texture = *gl->inputTextures[0];
  if (texture.Handle == 0 || texture.Width == 0 || texture.Height == 0 ||
      texture.Width > texture.HardwareWidth || texture.Height > texture.HardwareHeight) {
    return failed();
  }
  const bool done =
      withHostState(face, "processing a frame", GLint(gl->HostFBO),
                    [&](const SavedGlState& host, std::string* pError) {
                      return drawFrame(face, inst, texture, gl->HostFBO, host.fViewport, pError);
                    });
  return mixedWord(done ? FF_SUCCESS : FF_FAIL);
}

FFUInt32 pluginCap(FFUInt32 cap) {
  switch (cap) {
    case FFGL_CAP_MIN_INPUT_FRAMES:
    case FFGL_CAP_MAX_INPUT_FRAMES:
    case FFGL_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
      return 1;
    default:  // no time (the animation steps once a frame), no FreeFrame 1.0 frame formats
      return 0;
  }
}

// The codes that need a live instance, with it.
FFMixed instanceCall(const FfglFace& face, FFUInt32 code, FFMixed input, FfglInstance& inst) {
  const FFUInt32 index = input.UIntValue;
  switch (code) {
    case FFGL_GET_PARAMETER_DISPLAY: {
      const char* display =
          validParam(face, index) ? parameterDisplay(face.fDef, *inst.fObj, int(index)) : nullptr;
      return display != nullptr ? mixedPointer(display) : failed();
    }
    case FFGL_GET_PARAMETER: {
      float value = 0.0f;
      return validParam(face, index) &&
                     getParameter(face.fDef, *inst.fObj, int(index), value) == Outcome::kDone
                 ? floatBits(value)
                 : failed();
    }
    case FFGL_SET_PARAMETER: {
      // A NaN is refused: it is no value, and the NaN of all ones would read back as FF_FAIL.
      const auto* set = static_cast<const SetParameterStruct*>(input.PointerValue);
      if (set == nullptr || !validParam(face, set->index) || std::isnan(set->value.FloatValue))
        return failed();
      return answer(setParameter(face.fDef, *inst.fObj, int(set->index), set->value.FloatValue));
    }
    case FFGL_GET_INPUT_STATUS:
      return index == 0 ? mixedWord(1) : failed();
    case FFGL_PROCESS_OPENGL:
      return processOpenGl(face, inst, static_cast<const ProcessOpenGLStruct*>(input.PointerValue));
    case FFGL_CONNECT:
    case FFGL_DISCONNECT:
    case FFGL_SET_SAMPLERATE:
      return mixedWord(FF_SUCCESS);
    // The size follows the input texture: a new one is made in the next PROCESS_OPENGL, with the
    // context current for certain.
    case FFGL_RESIZE: {
      const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
      return viewport != nullptr && viewport->width > 0 && viewport->height > 0
                 ? mixedWord(FF_SUCCESS)
                 : failed();
    }
    // Accepted and unused: the animation moves one step per frame.
    case FFGL_SET_TIME:
    case FFGL_SET_BEATINFO:
    case FFGL_SET_HOSTINFO:
      return input.PointerValue != nullptr ? mixedWord(FF_SUCCESS) : failed();
    case FFGL_ENABLE_PLUGIN_CAP:
      if (index != FFGL_CAP_TOP_LEFT_TEXTURE_ORIENTATION) return failed();
      inst.fTopLeft = true;
      return mixedWord(FF_SUCCESS);
    default:
      return failed();
  }
}

}  // namespace

FFMixed ffglDispatch(const FfglFace& face, FFUInt32 code, FFMixed input, FFInstanceID instance) {
  const FFUInt32 index = input.UIntValue;
  switch (code) {
    case FFGL_GET_INFO:
      return mixedPointer(&face.fInfo);
    case FFGL_INITIALISE_V2:
    case FFGL_DEINITIALISE:
      return mixedWord(FF_SUCCESS);
    case FFGL_GET_EXTENDED_INFO:
      return mixedPointer(&face.fDef.fExtendedInfo);
    case FFGL_GET_NUM_PARAMETERS:
      return mixedWord(FFUInt32(face.fDef.fNumParams));
    case FFGL_GET_PARAMETER_NAME:
      return validParam(face, index) ? mixedPointer(face.fDef.fParamTable[index].fName) : failed();
    case FFGL_GET_PARAMETER_DEFAULT:
      return validParam(face, index) ? floatBits(face.fDef.fParamTable[index].fDefault) : failed();
    case FFGL_GET_PARAMETER_TYPE:
      return validParam(face, index) ? mixedWord(FF_TYPE_STANDARD) : failed();
    case FFGL_GET_RANGE: {
      auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
      if (range == nullptr || !validParam(face, range->parameterNumber)) return failed();
      range->min = 0.0f;
      range->max = 1.0f;
      return mixedWord(FF_SUCCESS);
    }
    case FFGL_GET_PLUGIN_CAPS:
      return mixedWord(pluginCap(index));
    case FFGL_INSTANTIATE_GL:
      return instantiateGl(face, static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case FFGL_DEINSTANTIATE_GL:
      return deinstantiateGl(face, instance);
    default: {
      FfglInstance* inst = liveInstance(face, instance);
      return inst != nullptr ? instanceCall(face, code, input, *inst) : failed();
    }
  }
}

}  // namespace fluxgrain
