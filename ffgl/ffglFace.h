// The FFGL 2 face of a plug-in: FFGL's calls answered from the plug-in record, the parameters and
// the instance lifecycle through the instance's typed calls (a GPU instance of the input's size,
// shell/instanceApi.h), and each frame through the GPU walk, whose output is drawn into the host's
// framebuffer.
#pragma once

#include "ffgl/ffgl.h"
#include "shell/plugin.h"

namespace fluxgrain {

// What an FFGL host shows of a plug-in beside its FreeFrame record.
struct FfglFace {
  const PluginDef& fDef;
  PlugInfoStruct fInfo;    // API 2.1, the FFGL unique ID, the effect's name
  const char* fLogSource;  // e.g. "Fluxgrain Pellum", the start of every logged line
};

constexpr PlugInfoStruct makeFfglInfo(const char* uniqueId, const char* name) {
  PlugInfoStruct info = makePlugInfo(uniqueId, name);
  info.APIMajorVersion = FFGL_API_MAJOR;
  info.APIMinorVersion = FFGL_API_MINOR;
  return info;
}

FFMixed ffglDispatch(const FfglFace& face, FFUInt32 code, FFMixed input, FFInstanceID instance);

}  // namespace fluxgrain
