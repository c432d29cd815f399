/*
 * Puts an instance where a FramePlace says the coming frame stands, then steps it one frame:
 * takePlace adjusts feedback buffers and phases for the case, and stepFrame saves the starting
 * phases, swaps fFeedback with fLastOutput, advances the phases once and computes the pass
 * constants. kAgain undoes exactly that saved state and swap, so it needs an earlier stepFrame on
 * the instance.
 */
#include "pipeline/frameStep.h"

#include <cstring>
#include <utility>

#include "engine/tables/dirTable.h"
#include "engine/cpu/feedbackPass.h"

namespace fluxgrain {

namespace {

void setPhases(const PluginDef& def, PlugObj& obj, std::int64_t index) {
  if (index == 0) {
    obj.fPhaseA = obj.fPhaseB = 0.0;
  } else {
    setPhasesAfterFrames(obj, def.fProfile, index);
  }
}

void takePlace(const PluginDef& def, PlugObj& obj, const FramePlace& place) {
  switch (place.fFollows) {
    case FrameFollows::kNext:
      break;
    case FrameFollows::kAgain:
      // The last frame's feedback and phases back, so that the step makes that frame again.
      std::swap(obj.fFeedback, obj.fLastOutput);
      obj.fPhaseA = obj.fPhasesBefore[0];
      obj.fPhaseB = obj.fPhasesBefore[1];
      break;
    case FrameFollows::kAfter:
      // Advances fCount - 1 times because stepFrame advances once more: fCount 3 gives two here
      // plus one there, and fCount 1 or less adds none.
      for (std::int64_t k = 1; k < place.fCount; ++k) advancePhases(obj, def.fProfile);
      break;
    case FrameFollows::kAfresh:
      startAfresh(def, obj, place.fIndex);
      break;
    case FrameFollows::kRephased:
      setPhases(def, obj, place.fIndex);
      break;
  }
}

}  // namespace

void startAfresh(const PluginDef& def, PlugObj& obj, std::int64_t index) {
  // The history is cleared only when both buffers exist; the phases are set either way.
  if (obj.fFeedback != nullptr && obj.fLastOutput != nullptr) {
    const std::size_t bytes = std::size_t(bytesPerPixel(obj.fBitDepth)) *
                              std::size_t(obj.fWidth) * std::size_t(obj.fHeight);
    std::memset(obj.fFeedback, 0, bytes);
    std::memset(obj.fLastOutput, 0, bytes);
  }
  setPhases(def, obj, index);
}

FrameStep stepFrame(const PluginDef& def, PlugObj& obj, const FramePlace& place) {
  const EngineProfile& profile = def.fProfile;
  takePlace(def, obj, place);
  obj.fPhasesBefore[0] = obj.fPhaseA;
  obj.fPhasesBefore[1] = obj.fPhaseB;
  std::swap(obj.fFeedback, obj.fLastOutput);
  advancePhases(obj, profile);
  return {computeWarpQuad(obj, profile), blendWeight(obj, profile),
          profile.fOrbit ? angleMultiplier(obj, profile) : 0};
}

}  // namespace fluxgrain
