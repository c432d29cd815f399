// The FFGL 2 entry points of one effect's plug-in: its record (kPluginDef, from the effect file
// linked in) under the unique ID FLUXGRAIN_FFGL_ID and the name FLUXGRAIN_FFGL_NAME, e.g. "Pellum".
#include "ffgl/ffglFace.h"
#include "ffgl/ffglLog.h"
#include "platform/platform.h"

#if !defined(FLUXGRAIN_FFGL_ID) || !defined(FLUXGRAIN_FFGL_NAME)
#error "FLUXGRAIN_FFGL_ID and FLUXGRAIN_FFGL_NAME name the plug-in: build this file through CMake"
#endif

namespace {

using namespace fluxgrain;

const FfglFace kFace = {kPluginDef, makeFfglInfo(FLUXGRAIN_FFGL_ID, FLUXGRAIN_FFGL_NAME),
                        "Fluxgrain " FLUXGRAIN_FFGL_NAME};

}  // namespace

extern "C" {

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue,
                                   FFInstanceID instanceID) {
  return ffglDispatch(kFace, functionCode, inputValue, instanceID);
}

FF_EXPORT void FF_CALL SetLogCallback(FFGLLogCallback callback) { setFfglLogCallback(callback); }

}  // extern "C"
