// The FFGL 2 entry points of one effect's plug-in: its record (kPluginDef, from the effect file
// linked in) under the FFGL unique ID and name of its identity, FLUXGRAIN_EFFECT_IDENTITY (e.g.
// kPellumIdentity, effects/effects.h).
#include "effects/effects.h"
#include "ffgl/ffglFace.h"
#include "ffgl/ffglLog.h"
#include "platform/platform.h"

#ifndef FLUXGRAIN_EFFECT_IDENTITY
#error "FLUXGRAIN_EFFECT_IDENTITY names the effect: build this file through CMake"
#endif

namespace {

using namespace fluxgrain;

constexpr const EffectIdentity& kIdentity = FLUXGRAIN_EFFECT_IDENTITY;
const FfglFace kFace = {kPluginDef, makeFfglInfo(kIdentity.fFfglId, kIdentity.fWord), kIdentity.fShown};

}  // namespace

extern "C" {

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue,
                                   FFInstanceID instanceID) {
  return ffglDispatch(kFace, functionCode, inputValue, instanceID);
}

FF_EXPORT void FF_CALL SetLogCallback(FFGLLogCallback callback) { setFfglLogCallback(callback); }

}  // extern "C"
