#include "pipeline/frameStep.h"

#include <utility>

#include "engine/dirTable.h"
#include "engine/feedbackPass.h"

namespace fluxgrain {

FrameStep stepFrame(const PluginDef& def, PlugObj& obj) {
  const EngineProfile& profile = def.fProfile;
  clampParams(obj.fParams, def.fNumParams);
  std::swap(obj.fFeedback, obj.fLastOutput);
  advancePhases(obj, profile);
  return {computeWarpQuad(obj, profile), blendWeight(obj, profile),
          profile.fOrbit ? angleMultiplier(obj, profile) : 0};
}

}  // namespace fluxgrain
