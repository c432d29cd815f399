// The CPU's part of every frame, whichever walk then runs the pass (a CPU kernel or the GPU): the
// parameters limited, the feedback history traded for the last output, the animation moved on,
// and the constants of this frame's pass.
#pragma once

#include <cstdint>

#include "engine/motion.h"
#include "shell/plugin.h"

namespace fluxgrain {

struct FrameStep {
  WarpQuad fQuad;
  std::int32_t fWeight;  // c, the weight (out of 256) of the feedback pixel
  std::int32_t fAngMul;  // the angle-code multiplier; 0 in the seven-parameter plug-ins
};

// Limits the parameters to [0, 1], makes the last output this frame's feedback (a swap of
// obj.fFeedback and obj.fLastOutput, not a copy), advances the phases and computes the frame's
// quad, blend weight and angle-code multiplier.
FrameStep stepFrame(const PluginDef& def, PlugObj& obj);

}  // namespace fluxgrain
