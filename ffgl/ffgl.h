// The FFGL 2 words and records that cross plugMain beyond those FreeFrame 1.0 shares with it
// (FFMixed, the info records and SetParameterStruct keep their layouts; shell/freeframe.h).
// 64-bit layouts; an FFGL 2 plug-in is a 64-bit library.
#pragma once

#include <cstddef>

#include "shell/freeframe.h"

namespace fluxgrain {

enum : FFUInt32 {
  FFGL_GET_INFO = 0,
  FFGL_DEINITIALISE = 2,
  FFGL_GET_NUM_PARAMETERS = 4,
  FFGL_GET_PARAMETER_NAME = 5,
  FFGL_GET_PARAMETER_DEFAULT = 6,
  FFGL_GET_PARAMETER_DISPLAY = 7,
  FFGL_SET_PARAMETER = 8,
  FFGL_GET_PARAMETER = 9,
  FFGL_GET_PLUGIN_CAPS = 10,
  FFGL_GET_EXTENDED_INFO = 13,
  FFGL_GET_PARAMETER_TYPE = 15,
  FFGL_GET_INPUT_STATUS = 16,
  FFGL_PROCESS_OPENGL = 17,
  FFGL_INSTANTIATE_GL = 18,
  FFGL_DEINSTANTIATE_GL = 19,
  FFGL_SET_TIME = 20,
  FFGL_CONNECT = 21,
  FFGL_DISCONNECT = 22,
  FFGL_RESIZE = 23,
  FFGL_INITIALISE_V2 = 34,
  FFGL_SET_BEATINFO = 38,
  FFGL_SET_HOSTINFO = 39,
  FFGL_SET_SAMPLERATE = 40,
  FFGL_GET_RANGE = 41,
  FFGL_GET_THUMBNAIL = 42,
  FFGL_ENABLE_PLUGIN_CAP = 49,
};

enum : FFUInt32 {
  FFGL_CAP_SET_TIME = 5,
  FFGL_CAP_MIN_INPUT_FRAMES = 10,
  FFGL_CAP_MAX_INPUT_FRAMES = 11,
  FFGL_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

constexpr FFUInt32 FFGL_API_MAJOR = 2;
constexpr FFUInt32 FFGL_API_MINOR = 1;

struct FFGLViewportStruct {
  FFUInt32 x, y, width, height;
};

// A host texture: texels [0, Width) x [0, Height) of a HardwareWidth x HardwareHeight
// GL_TEXTURE_2D.
struct FFGLTextureStruct {
  FFUInt32 Width;
  FFUInt32 Height;
  FFUInt32 HardwareWidth;
  FFUInt32 HardwareHeight;
  FFUInt32 Handle;
};

struct ProcessOpenGLStruct {
  FFUInt32 numInputTextures;
  FFGLTextureStruct** inputTextures;
  FFUInt32 HostFBO;  // the framebuffer bound for drawing on entry (0: the default one)
};

struct GetRangeStruct {
  FFUInt32 parameterNumber;
  float min;
  float max;
};

// The log callback hosts hand over through SetLogCallback.
#if defined(_WIN32)
using FFGLLogCallback = void(__stdcall*)(char* text);
#else
using FFGLLogCallback = void (*)(char* text);
#endif

static_assert(sizeof(void*) == 8, "FFGL 2 plug-ins and hosts are 64-bit");
static_assert(sizeof(FFGLViewportStruct) == 16 && sizeof(FFGLTextureStruct) == 20 &&
              offsetof(FFGLTextureStruct, Handle) == 16);
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8 &&
              offsetof(ProcessOpenGLStruct, HostFBO) == 16 && sizeof(ProcessOpenGLStruct) == 24);
static_assert(sizeof(GetRangeStruct) == 12 && offsetof(GetRangeStruct, max) == 8);
static_assert(offsetof(SetParameterStruct, value) == 8 && sizeof(SetParameterStruct) == 16);

}  // namespace fluxgrain
